/*
 * Composes runs of decimal digits straight into 32-bit image memory from small glyph images kept
 * for each font, instead of asking QPainter to draw each number. For is the way in: under one lock
 * it finds a kept result or has Make run Measure, CutGlyphs, ProveNumbers and ProveBlend, in that
 * order, as each needs what the earlier ones stored. A false from one of them drops the whole
 * object, so a caller gets either proven images or null. Draw then paints the box and hands each
 * digit to ShadeGlyph, which clips it and blends it through Shade. The two proofs run this same
 * drawing code, so a change to it is tested against QPainter for each new font.
 */
#include "draw/DigitLabels.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numeric>
#include <string>
#include <tuple>

#include "draw/PainterSurface.h"

namespace {

// A background that no text colour or white box is: the proof sees every pixel drawn.
constexpr QRgb kBackground = 0xff12c477u;
// The margin gives ink that overhangs the pen or the box room to show up, so that CutGlyphs can
// measure it.
constexpr int kPad = 8; // around the text in the trial images

// Numbers drawn whole by QPainter in the proof, beyond every pair of digits.
const char* const kTrialNumbers[] = {"1234567890", "9876543210", "1111111111", "2147483647",
                                     "1000000",    "707",        "4444",       "38",
                                     "5555555",    "6969696",    "80808",      "123"};

// The resolution is copied because a font sized in points gets its pixel size from it; without it
// the trials would measure another size of text.
QImage TrialImage(const QImage& like, int w, int h, QRgb background) {
    QImage image(w, h, like.format());
    image.setDotsPerMeterX(like.dotsPerMeterX());
    image.setDotsPerMeterY(like.dotsPerMeterY());
    image.fill(background);
    return image;
}

// A v of 255 leaves a channel as it was and 0 makes it black. For d = 200 and v = 128: 25600 + 100
// + 128 = 25828, and shifted right by 8 that is 100.
inline uint32_t Shade(uint32_t pixel, uint32_t v) {
    // Each of red, green and blue d becomes (d * v + (d * v >> 8) + 128) >> 8, red and blue
    // side by side in one word; alpha stays as it is.
    uint32_t rb = (pixel & 0xff00ffu) * v;
    // Each half-word sum is at most 65025 + 254 + 128 = 65407, so blue never carries into red. The
    // inner mask removes red's low byte, which the shift moves down towards blue's half.
    rb = ((rb + ((rb >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    uint32_t g = ((pixel >> 8) & 0xffu) * v;
    g = ((g + (g >> 8) + 0x80u) >> 8) & 0xffu;
    return (pixel & 0xff000000u) | rb | g << 8;
}

} // namespace

std::shared_ptr<const DigitLabels> DigitLabels::For(const QFont& font, const QImage& like) {
    using Key = std::tuple<QString, int, int, int>;
    // Held while Make runs too, so two threads that want the same font never work it out twice;
    // the second waits and finds it in the map.
    static std::mutex mutex;
    static std::map<Key, std::shared_ptr<const DigitLabels>> known;
    const Key key{font.key(), like.dotsPerMeterX(), like.dotsPerMeterY(), int(like.format())};
    std::lock_guard lock(mutex);
    if (auto found = known.find(key); found != known.end()) {
        return found->second;
    }
    std::shared_ptr<const DigitLabels> made = Make(font, like);
    // A null is kept as well, so a font that failed its proof is not tried again at each call.
    known.emplace(key, made);
    return made;
}

std::shared_ptr<const DigitLabels> DigitLabels::Make(const QFont& font, const QImage& like) {
    // Shade and the box fill treat a pixel as one 32-bit word with alpha in the top byte, which
    // these two formats share.
    if (like.format() != QImage::Format_RGB32 &&
        like.format() != QImage::Format_ARGB32_Premultiplied) {
        return nullptr;
    }
    std::shared_ptr<DigitLabels> labels(new DigitLabels);
    Layout layout;
    if (!labels->Measure(font, like, layout) || !labels->CutGlyphs(font, like, layout) ||
        !labels->ProveNumbers(font, like, layout) || !labels->ProveBlend(font, like, layout)) {
        return nullptr;
    }
    return labels;
}

// The box's height and the digits' advances, which must be whole 1/64 pixels; the pen
// positions a number can reach are multiples of the advances' common fraction.
bool DigitLabels::Measure(const QFont& font, const QImage& like, Layout& layout) {
    {
        QImage probe = TrialImage(like, 1, 1, kBackground);
        QPainter painter(&probe);
        painter.setFont(font);
        const QFontMetrics metrics = painter.fontMetrics();
        const QFontMetricsF exact(painter.font(), &probe);
        m_height = metrics.height();
        layout.ascent = metrics.ascent();
        for (int d = 0; d < 10; ++d) {
            const qreal advance = exact.horizontalAdvance(QString(QChar('0' + d)));
            const qreal in64 = advance * 64.0;
            // Whole 64ths let Draw add up the pen in integers without drift: 7.125 pixels is 456
            // and passes, 7.1 gives 454.4 and fails. The negated comparison also turns away a NaN.
            if (!(in64 > 0.0) || in64 > 64.0 * 512 || in64 != std::floor(in64)) {
                return false;
            }
            m_advance64[d] = int32_t(in64);
            layout.widest = std::max(layout.widest, int(std::ceil(advance)));
        }
    }
    if (m_height <= 0 || m_height > 512 || layout.ascent < 0) {
        return false;
    }
    // The step always divides 64. If every advance is 456, the remainder is 8, so the step is 8
    // and there are 8 phases; with whole-pixel advances the remainder is 0, the step stays 64 and
    // one phase is enough.
    layout.step = 64;
    for (const int32_t a : m_advance64) {
        layout.step = std::gcd(layout.step, int(a % 64));
    }
    layout.glyphW = layout.widest * 3 + 2 * kPad;
    layout.glyphH = m_height + 2 * kPad;
    layout.phases = 64 / layout.step;
    return true;
}

// Each digit at each pen fraction, side by side in one image per digit, cut to its pixels.
bool DigitLabels::CutGlyphs(const QFont& font, const QImage& like, const Layout& layout) {
    for (int d = 0; d < 10; ++d) {
        // On white, black text leaves in each pixel exactly the factor v that Shade needs later.
        QImage image = TrialImage(like, layout.glyphW * layout.phases, layout.glyphH, 0xffffffffu);
        {
            QPainter painter(&image);
            painter.setFont(font);
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(Qt::black);
            for (int k = 0; k < layout.phases; ++k) {
                // Text is placed by its baseline, hence the ascent. With a step of 8, phase 3
                // starts 24/64 = 0.375 pixel into its cell's pen position.
                painter.drawText(QPointF(k * layout.glyphW + kPad + k * layout.step / 64.0,
                                         kPad + layout.ascent),
                                 QString(QChar('0' + d)));
            }
        }
        for (int k = 0; k < layout.phases; ++k) {
            const int cell = k * layout.glyphW;
            int left = layout.glyphW, right = -1, top = layout.glyphH, bottom = -1;
            for (int y = 0; y < layout.glyphH; ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y)) + cell;
                for (int x = 0; x < layout.glyphW; ++x) {
                    const uint32_t p = row[x] & 0xffffffu;
                    if (p == 0xffffffu) {
                        continue;
                    }
                    if ((p & 0xff) != ((p >> 8) & 0xff) || (p & 0xff) != (p >> 16)) {
                        return false; // sub-pixel text
                    }
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
            // Ink on the border may have been cut off or have run into the next phase's cell, so
            // its true extent is unknown.
            if (right >= 0 && (left == 0 || top == 0 || right == layout.glyphW - 1 ||
                               bottom == layout.glyphH - 1)) {
                return false; // reaches the edge of its part of the image
            }
            // Indexed by the fraction itself, not by k: a step of 8 fills slots 0, 8, 16 and so on
            // up to 56.
            Glyph& glyph = m_glyphs[d][k * layout.step];
            glyph.made = true;
            if (right < 0) {
                continue; // nothing to draw
            }
            // Either offset may be negative, for ink that starts left of the pen or above the box.
            glyph.dx = left - kPad;
            glyph.dy = top - kPad;
            glyph.w = right - left + 1;
            glyph.h = bottom - top + 1;
            glyph.shade.resize(std::size_t(glyph.w) * std::size_t(glyph.h));
            for (int y = 0; y < glyph.h; ++y) {
                const auto* row =
                    reinterpret_cast<const uint32_t*>(image.constScanLine(top + y)) + cell;
                for (int x = 0; x < glyph.w; ++x) {
                    glyph.shade[std::size_t(y) * std::size_t(glyph.w) + std::size_t(x)] =
                        uint8_t(row[left + x] & 0xff);
                }
            }
        }
    }
    return true;
}

// Every digit, every pair of digits and the longer numbers, drawn whole by QPainter, each in a
// part of one image, against the composed images.
bool DigitLabels::ProveNumbers(const QFont& font, const QImage& like, const Layout& layout) const {
    // Advances were measured one digit at a time, so kerning between two digits would go unnoticed
    // there; drawing every pair brings it out.
    std::vector<std::string> trials;
    for (int a = 0; a < 10; ++a) {
        trials.push_back(std::string(1, char('0' + a)));
        for (int b = 0; b < 10; ++b) {
            trials.push_back(std::string{char('0' + a), char('0' + b)});
        }
    }
    trials.insert(trials.end(), std::begin(kTrialNumbers), std::end(kTrialNumbers));
    // The longest trial has ten digits, so twelve of the widest leave room to spare.
    const int cellW = layout.widest * 12 + 2 * kPad;
    const int cellH = m_height + 2 * kPad;
    constexpr int kAcross = 10;
    // Rounded up: 10 single digits, 100 pairs and 12 longer numbers make 122 trials, which take 13
    // rows.
    const int down = int(trials.size() + kAcross - 1) / kAcross;
    QImage drawn = TrialImage(like, cellW * kAcross, cellH * down, kBackground);
    {
        QPainter painter(&drawn);
        painter.setFont(font);
        PainterSurface surface(painter, {drawn.width(), drawn.height()});
        for (std::size_t t = 0; t < trials.size(); ++t) {
            surface.TextOut(int(t % kAcross) * cellW + kPad, int(t / kAcross) * cellH + kPad,
                            trials[t]);
        }
    }
    QImage composed = TrialImage(like, drawn.width(), drawn.height(), kBackground);
    for (std::size_t t = 0; t < trials.size(); ++t) {
        Draw(composed.bits(), composed.bytesPerLine(), composed.width(), 0, composed.height(),
             int(t % kAcross) * cellW + kPad, int(t / kAcross) * cellH + kPad, trials[t]);
    }
    return drawn == composed;
}

// The blend itself, over colours where a rounding one off in any channel shows (over the
// white box every rounding gives the same pixels): every digit at every pen fraction drawn
// by QPainter straight onto a background of every channel value, against its image shaded
// onto the same.
bool DigitLabels::ProveBlend(const QFont& font, const QImage& like, const Layout& layout) const {
    QImage bare = TrialImage(like, layout.glyphW * layout.phases, layout.glyphH * 10, kBackground);
    for (int y = 0; y < bare.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(bare.scanLine(y));
        for (int x = 0; x < bare.width(); ++x) {
            // The multipliers are odd, so each channel runs through all 256 values in any 256
            // neighbouring pixels of a row. At x = 10, y = 2 red is 392 & 255 = 136.
            row[x] = 0xff000000u | uint32_t((x * 37 + y * 11) & 255) << 16 |
                     uint32_t((x * 17 + y * 59) & 255) << 8 | uint32_t((x * 5 + y * 101) & 255);
        }
    }
    // Copied before the text goes on, so both images start from the same colours.
    QImage shaded = bare;
    {
        QPainter painter(&bare);
        painter.setFont(font);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::black);
        for (int d = 0; d < 10; ++d) {
            for (int k = 0; k < layout.phases; ++k) {
                painter.drawText(QPointF(k * layout.glyphW + kPad + k * layout.step / 64.0,
                                         d * layout.glyphH + kPad + layout.ascent),
                                 QString(QChar('0' + d)));
            }
        }
    }
    for (int d = 0; d < 10; ++d) {
        for (int k = 0; k < layout.phases; ++k) {
            ShadeGlyph(shaded.bits(), shaded.bytesPerLine(), shaded.width(), 0, shaded.height(),
                       m_glyphs[d][k * layout.step], k * layout.glyphW + kPad,
                       d * layout.glyphH + kPad);
        }
    }
    return bare == shaded;
}

// Takes only the characters 0 to 9, as each one indexes the table. The sum is rounded once, at the
// end: three digits of 456 give 1368, plus 32 is 1400, which is 21 pixels. Empty text gives 0.
int32_t DigitLabels::Advance(std::string_view digits) const {
    int64_t sum = 0;
    for (const char c : digits) {
        sum += m_advance64[c - '0'];
    }
    return int32_t((sum + 32) >> 6);
}

// x and y may lie outside the image, but rowLo and rowHi must lie within it, as rows are clipped
// to them alone. Nothing outside those rows is written and the object is not changed, so separate
// bands can be drawn at the same time.
void DigitLabels::Draw(uint8_t* bits, int64_t stride, int32_t width, int32_t rowLo, int32_t rowHi,
                       int64_t x, int64_t y, std::string_view digits) const {
    // The white box.
    {
        const int64_t top = std::max<int64_t>(y, rowLo);
        const int64_t bottom = std::min<int64_t>(y + m_height, rowHi);
        const int64_t left = std::max<int64_t>(x, 0);
        const int64_t right = std::min<int64_t>(x + Advance(digits), width);
        // The left < right test matters when the box lies wholly off one side: std::fill must not
        // get a reversed range.
        for (int64_t r = top; r < bottom && left < right; ++r) {
            std::fill(reinterpret_cast<uint32_t*>(bits + r * stride) + left,
                      reinterpret_cast<uint32_t*>(bits + r * stride) + right, 0xffffffffu);
        }
    }
    // The glyphs over it, in order.
    int64_t pen = 0;
    for (const char c : digits) {
        const int d = c - '0';
        // The pen's low six bits choose the image and the rest is whole pixels: a pen of 912 means
        // 14 pixels and slot 16. Every sum of advances is a multiple of the step, so the slot is
        // one that CutGlyphs filled.
        const Glyph& glyph = m_glyphs[d][pen & 63];
        // A glyph that starts beyond the right edge ends the number: the pen only moves right.
        if (x + (pen >> 6) + glyph.dx >= width) {
            return;
        }
        ShadeGlyph(bits, stride, width, rowLo, rowHi, glyph, x + (pen >> 6), y);
        pen += m_advance64[d];
    }
}

void DigitLabels::ShadeGlyph(uint8_t* bits, int64_t stride, int32_t width, int32_t rowLo,
                             int32_t rowHi, const Glyph& glyph, int64_t x, int64_t y) {
    const int64_t gx = x + glyph.dx;
    const int64_t gy = y + glyph.dy;
    const int64_t top = std::max<int64_t>(gy, rowLo);
    const int64_t bottom = std::min<int64_t>(gy + glyph.h, rowHi);
    const int64_t left = std::max<int64_t>(gx, 0);
    const int64_t right = std::min<int64_t>(gx + glyph.w, width);
    for (int64_t r = top; r < bottom && left < right; ++r) {
        auto* row = reinterpret_cast<uint32_t*>(bits + r * stride);
        // Shifted back by gx so that the image column indexes it directly: with gx = 100, w = 5
        // and the glyph's third row, column 100 reads entry 10. An empty glyph has no height, so
        // the loop never gets here.
        const uint8_t* shade = glyph.shade.data() + (r - gy) * glyph.w - gx;
        for (int64_t col = left; col < right; ++col) {
            const uint32_t v = shade[col];
            if (v != 255) {
                row[col] = Shade(row[col], v);
            }
        }
    }
}
