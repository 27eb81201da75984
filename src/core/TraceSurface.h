#pragma once

#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/DrawSurface.h"

// A DrawSurface that records what is drawn as text, one operation a line:
//   pen R G B            SelectPen made a pen current (RestorePen is not recorded)
//   ellipse X1 Y1 X2 Y2
//   text X Y LABEL
//   line X1 Y1 X2 Y2     a LineTo from the current point
// It keeps the lines in memory, writes them to a stream as they come, or only counts.
class TraceSurface final : public DrawSurface {
public:
    enum class Mode { Record, Stream, Count };

    // Records into Lines().
    explicit TraceSurface(SurfaceSize clientSize = {1000, 1000});
    // Writes every line to `out` (not owned) and keeps none; Finish() pushes out the rest.
    TraceSurface(SurfaceSize clientSize, std::FILE* out);
    TraceSurface(SurfaceSize clientSize, std::ostream& out);
    ~TraceSurface() override;
    TraceSurface(const TraceSurface&) = delete;
    TraceSurface& operator=(const TraceSurface&) = delete;

    // Only counts the operations (benchmarks, huge graphs).
    static TraceSurface Counting(SurfaceSize clientSize);

    SurfaceSize ClientSize() const override { return m_clientSize; }
    Pen SelectPen(const Pen& pen) override;
    void RestorePen(const Pen& previous) override;
    void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void TextOut(int32_t x, int32_t y, std::string_view text) override;
    void MoveTo(int32_t x, int32_t y) override;
    void LineTo(int32_t x, int32_t y) override;

    const std::vector<std::string>& Lines() const { return m_lines; }
    const Pen& CurrentPen() const { return m_pen; }
    uint64_t PenCount() const { return m_nPens; }
    uint64_t EllipseCount() const { return m_nEllipses; }
    uint64_t TextCount() const { return m_nTexts; }
    uint64_t LineCount() const { return m_nLines; }
    uint64_t RestoreCount() const { return m_nRestores; }
    // Streams: writes out what is buffered; false if any write failed.
    bool Finish();

private:
    TraceSurface(SurfaceSize clientSize, Mode mode, std::FILE* out, std::ostream* stream);
    void Emit(const char* data, std::size_t size);

    SurfaceSize m_clientSize;
    Mode m_mode = Mode::Record;
    std::FILE* m_out = nullptr;
    std::ostream* m_stream = nullptr;
    std::vector<std::string> m_lines;
    std::string m_buffer; // pending output of a stream
    bool m_writeFailed = false;
    Pen m_pen;
    int32_t m_curX = 0;
    int32_t m_curY = 0;
    uint64_t m_nPens = 0;
    uint64_t m_nEllipses = 0;
    uint64_t m_nTexts = 0;
    uint64_t m_nLines = 0;
    uint64_t m_nRestores = 0;
};
