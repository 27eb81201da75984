#pragma once

#include <QColor>
#include <QLine>
#include <QPen>
#include <QRect>
#include <cstdint>
#include <vector>

#include "core/DrawSurface.h"

class QPainter;

// A DrawSurface over a QPainter, with the screen's pixel rules so that print, preview and
// window agree: 1-px solid pens, a white brush, the painter's font with black text on an opaque
// white box. Ellipses cover their box without its right and bottom edge; a line covers both of
// its end pixels. Lines are collected and handed to QPainter::drawLines in batches, in order
// with the other operations (on SVG output dots and lines go in as one path per batch). The
// painter's state is saved on construction and restored on destruction. It serves printers,
// PDF, SVG, the print preview and what RasterSurface leaves to QPainter.
class PainterSurface final : public DrawSurface {
public:
    PainterSurface(QPainter& painter, SurfaceSize clientSize);
    ~PainterSurface() override;
    PainterSurface(const PainterSurface&) = delete;
    PainterSurface& operator=(const PainterSurface&) = delete;

    SurfaceSize ClientSize() const override { return m_clientSize; }
    Pen SelectPen(const Pen& pen) override;
    void RestorePen(const Pen& previous) override;
    void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void TextOut(int32_t x, int32_t y, std::string_view text) override;
    void MoveTo(int32_t x, int32_t y) override;
    void LineTo(int32_t x, int32_t y) override;

    // Draws everything collected so far.
    void Flush();

private:
    void MakePenCurrent(const Pen& pen);
    void ApplyDrawingPen();
    void FlushLines();
    void FlushDots();
    void FlushPending();
    void DrawSpanEllipse(int32_t left, int32_t top, int32_t w, int32_t h);
    void DrawClippedLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

    QPainter& m_painter;
    SurfaceSize m_clientSize;
    Pen m_pen; // as the drawing sees it
    QColor m_penColor = Qt::black;
    bool m_penApplied = false; // the painter holds m_pen (not the text pen)
    int32_t m_curX = 0;
    int32_t m_curY = 0;
    std::vector<QLine> m_lines;
    bool m_svgDevice = false; // dots and lines go in as one path per batch
    std::vector<QRect> m_dots;
    std::vector<int32_t> m_rowStarts; // per row of an ellipse's box, its first covered column
    int m_fontAscent = 0;
    int m_fontHeight = 0;
    bool m_haveFontMetrics = false;
};
