#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <memory>

#include "core/DrawSurface.h"
#include "draw/DigitLabels.h"
#include "draw/PainterSurface.h"

// A DrawSurface that draws straight into a 32-bit QImage (RGB32 or ARGB32_Premultiplied, device
// pixel ratio 1). Lines and the 2x2 dots, which make up nearly all of a large graph, are written
// as pixels by our own code; they come out exactly as PainterSurface draws them, which hands them
// to Qt's aliased cosmetic square-cap path:
//   - integer points lie on pixel corners; both end pixels are drawn, a zero-length line is one
//     pixel;
//   - along the major axis (x unless |dy| > |dx|) every pixel from the first end to the last is
//     drawn; the minor coordinate is stepped in 16.16 fixed point with the slope truncated toward
//     zero, sampled at the pixel's centre when it grows and at the pixel's near edge when it
//     shrinks;
//   - a line reaching beyond one pixel outside the image is first clipped to that margin in
//     doubles and its new ends cut to 1/64 pixel.
// Numbers in a font set with SetFont, past the first DigitLabels::kWorthFrom texts, are composed
// from digit images where that is proven to give QPainter's pixels (see DigitLabels).
// Everything else (other text, larger ellipses, other image formats, lines with ends beyond 2^22)
// goes through a PainterSurface on a QPainter over the same image, opened on first use and kept
// in order with the pixels written here. The image holds every pixel once the surface is gone;
// it must not be copied, read or painted on by anyone else while the surface lives.
class RasterSurface final : public DrawSurface {
public:
    explicit RasterSurface(QImage& image);
    RasterSurface(QImage& image, SurfaceSize clientSize);
    ~RasterSurface() override;
    RasterSurface(const RasterSurface&) = delete;
    RasterSurface& operator=(const RasterSurface&) = delete;

    SurfaceSize ClientSize() const override { return m_clientSize; }
    Pen SelectPen(const Pen& pen) override;
    void RestorePen(const Pen& previous) override;
    void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void TextOut(int32_t x, int32_t y, std::string_view text) override;
    void MoveTo(int32_t x, int32_t y) override;
    void LineTo(int32_t x, int32_t y) override;

    // Whether lines and dots are written directly (false: all goes through QPainter).
    bool HasFastPath() const { return m_pBits != nullptr; }
    // The font for text, as a widget's painter would have it (the application's by default).
    // Takes effect before the first text or large ellipse.
    void SetFont(const QFont& font);

private:
    // Short lines and dots wait here a little while their pixels' cache lines are fetched;
    // every pending write has the current pen's colour, so their order does not matter.
    struct PendingPixels {
        uint32_t* p[4];
    };
    static constexpr uint32_t kPending = 16;

    void Defer(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d);
    void FlushPending();
    PainterSurface& Fallback();
    void PlotClipped(int32_t x, int32_t y);
    void DrawLineFallback(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

    QImage& m_image;
    SurfaceSize m_clientSize;
    uint8_t* m_pBits = nullptr; // null when the image does not suit the fast path
    int64_t m_stride = 0;       // bytes per row
    int32_t m_width = 0;
    int32_t m_height = 0;
    Pen m_pen;
    uint32_t m_pixel = 0xff000000; // the current pen as a pixel value
    int32_t m_curX = 0;
    int32_t m_curY = 0;
    QFont m_font;
    bool m_hasFont = false;
    std::shared_ptr<const DigitLabels> m_pDigits; // numbers without QPainter, when proven exact
    bool m_digitsKnown = false;
    int64_t m_nTexts = 0;
    PendingPixels m_pending[kPending];
    uint32_t m_nextPending = 0;
    uint32_t m_sink = 0; // where empty entries write
    std::unique_ptr<QPainter> m_pPainter;
    std::unique_ptr<PainterSurface> m_pFallback;
    bool m_fallbackPenStale = false;
};
