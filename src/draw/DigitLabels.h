#pragma once

#include <QFont>
#include <QImage>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "raster/GraphPixels.h"

// The vertex numbers as PainterSurface::TextOut draws them on a QImage (an opaque white box the
// text's advance wide and the font's height tall, black text drawn over it), composed from one
// coverage image per digit and fractional pen position, blended onto the pixels beneath: each
// channel d becomes (d * v + (d * v >> 8) + 128) >> 8, where v is what the glyph's pixel shows
// over white. That is only done for a font where it is proven exact: gray (not sub-pixel) text,
// every pair of digits and a set of longer numbers drawn by QPainter over a coloured
// background, and every digit drawn straight onto that colour, give exactly the composed
// pixels. For other fonts For() gives null and the text goes through QPainter.
class DigitLabels final : public BandLabels {
public:
    // Working the images out costs about what QPainter takes for this many numbers, so fewer
    // go through QPainter.
    static constexpr int64_t kWorthFrom = 1024;

    // The digit images for `font` on images of `like`'s format and resolution; null when they
    // would not give QPainter's pixels. Worked out once per font and kept; thread-safe.
    static std::shared_ptr<const DigitLabels> For(const QFont& font, const QImage& like);

    int32_t Height() const override { return m_height; }
    // The box's width, as QFontMetrics::horizontalAdvance gives it.
    int32_t Advance(std::string_view digits) const;

    // Draws `digits` with the box's top-left corner at (x, y), only the pixels in rows
    // [rowLo, rowHi) and columns [0, width) of the 32-bit image at `bits`.
    void Draw(uint8_t* bits, int64_t stride, int32_t width, int32_t rowLo, int32_t rowHi, int64_t x,
              int64_t y, std::string_view digits) const override;

private:
    // One digit at one fractional pen position: what it shows over white, as a rectangle
    // placed relative to the pen's whole-pixel position and the box's top.
    struct Glyph {
        int32_t dx = 0, dy = 0, w = 0, h = 0;
        std::vector<uint8_t> shade;
        bool made = false;
    };

    // Where the digit images are drawn while they are worked out.
    struct Layout {
        int ascent = 0;
        int widest = 0; // the widest digit's advance, rounded up
        int step = 64;  // the pen positions' fraction, in 1/64 pixel
        int glyphW = 0, glyphH = 0;
        int phases = 1; // pen positions a digit is drawn at
    };

    DigitLabels() = default;
    static std::shared_ptr<const DigitLabels> Make(const QFont& font, const QImage& like);
    bool Measure(const QFont& font, const QImage& like, Layout& layout);
    bool CutGlyphs(const QFont& font, const QImage& like, const Layout& layout);
    bool ProveNumbers(const QFont& font, const QImage& like, const Layout& layout) const;
    bool ProveBlend(const QFont& font, const QImage& like, const Layout& layout) const;
    // Blends one glyph placed for the pen's whole-pixel position x and the box's top y onto the
    // pixels in rows [rowLo, rowHi) and columns [0, width).
    static void ShadeGlyph(uint8_t* bits, int64_t stride, int32_t width, int32_t rowLo,
                           int32_t rowHi, const Glyph& glyph, int64_t x, int64_t y);

    int32_t m_height = 0;
    int32_t m_advance64[10] = {}; // in 1/64 pixel
    Glyph m_glyphs[10][64];       // by digit and pen position's 1/64 fraction
};
