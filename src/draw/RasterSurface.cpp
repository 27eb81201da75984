#include "draw/RasterSurface.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// Ends beyond this go to QPainter through PainterSurface, which clips them first; within it
// Qt takes the integer points as they are, and so do we.
constexpr int32_t kFastCoordLimit = 1 << 22;

bool WithinFastLimit(int32_t v) {
    return v >= -kFastCoordLimit && v <= kFastCoordLimit;
}

uint32_t PixelOf(const Pen& pen) {
    if (pen.isDefault) {
        return 0xff000000u; // the surface's own pen is black
    }
    return 0xff000000u | uint32_t(pen.color.r) << 16 | uint32_t(pen.color.g) << 8 |
           uint32_t(pen.color.b);
}

// The minor-axis step per major pixel in 16.16, truncated toward zero; |minor| <= major.
// Short lines look their step up instead of dividing.
constexpr int32_t kStepTableMajors = 32;

struct StepTable {
    int32_t steps[kStepTableMajors][2 * kStepTableMajors + 1] = {};
    constexpr StepTable() {
        for (int32_t major = 1; major < kStepTableMajors; ++major) {
            for (int32_t minor = -major; minor <= major; ++minor) {
                steps[major][minor + kStepTableMajors] = minor * 65536 / major;
            }
        }
    }
};

constexpr StepTable kSteps;

inline int64_t SlopeStep(int64_t minor, int64_t major) {
    if (major < kStepTableMajors) {
        return kSteps.steps[major][minor + kStepTableMajors]; // major 0 has minor 0: step 0
    }
    if (major <= 32767) {
        return int32_t(minor) * 65536 / int32_t(major); // fits: |minor| <= major
    }
    return minor * 65536 / major;
}

// The 16.16 minor coordinate of the first pixel of a line from integer points: the centre
// sample when the line grows, the near edge when it shrinks (with the square cap's half pixel
// taken back).
inline int64_t FirstMinor(int32_t minorStart, int64_t step) {
    const int64_t start = int64_t(minorStart) * 65536;
    return step >= 0 ? start + step - (step >> 1) : start;
}

} // namespace

RasterSurface::RasterSurface(QImage& image)
    : RasterSurface(image, SurfaceSize{image.width(), image.height()}) {}

RasterSurface::RasterSurface(QImage& image, SurfaceSize clientSize)
    : m_image(image), m_clientSize(clientSize) {
    const QImage::Format format = image.format();
    const bool suits =
        (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied) &&
        image.devicePixelRatio() == 1.0 && !image.isNull();
    for (PendingPixels& entry : m_pending) {
        entry = {{&m_sink, &m_sink, &m_sink, &m_sink}};
    }
    if (suits) {
        m_pBits = image.bits(); // detaches now, so a painter opened later writes the same pixels
        m_stride = image.bytesPerLine();
        m_width = image.width();
        m_height = image.height();
    }
}

RasterSurface::~RasterSurface() {
    FlushPending();
    m_pFallback.reset(); // draws what it holds and restores the painter
    m_pPainter.reset();
}

inline void RasterSurface::Defer(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d) {
    // The first and third pixel lie on the rows of the two ends (a dot's two rows).
    __builtin_prefetch(a, 1);
    __builtin_prefetch(c, 1);
    // The oldest entry's lines have had kPending calls' time to arrive.
    PendingPixels& entry = m_pending[m_nextPending];
    const uint32_t pixel = m_pixel;
    *entry.p[0] = pixel;
    *entry.p[1] = pixel;
    *entry.p[2] = pixel;
    *entry.p[3] = pixel;
    entry = {{a, b, c, d}};
    m_nextPending = (m_nextPending + 1) % kPending;
}

void RasterSurface::FlushPending() {
    for (PendingPixels& entry : m_pending) {
        for (uint32_t* p : entry.p) {
            *p = m_pixel;
        }
        entry = {{&m_sink, &m_sink, &m_sink, &m_sink}};
    }
}

PainterSurface& RasterSurface::Fallback() {
    FlushPending(); // QPainter comes after every pixel drawn so far
    if (!m_pFallback) {
        m_pPainter = std::make_unique<QPainter>(&m_image);
        if (m_hasFont) {
            m_pPainter->setFont(m_font);
        }
        m_pFallback = std::make_unique<PainterSurface>(*m_pPainter, m_clientSize);
        m_fallbackPenStale = true;
    }
    if (m_fallbackPenStale) {
        m_pFallback->SelectPen(m_pen);
        m_fallbackPenStale = false;
    }
    return *m_pFallback;
}

void RasterSurface::SetFont(const QFont& font) {
    m_font = font;
    m_hasFont = true;
}

Pen RasterSurface::SelectPen(const Pen& pen) {
    FlushPending(); // in the old pen's colour
    const Pen previous = m_pen;
    m_pen = pen;
    m_pixel = PixelOf(pen);
    m_fallbackPenStale = true;
    return previous;
}

void RasterSurface::RestorePen(const Pen& previous) {
    SelectPen(previous);
    if (m_pFallback) {
        Fallback().Flush();
    }
}

void RasterSurface::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const int64_t w = std::abs(int64_t(x2) - x1);
    const int64_t h = std::abs(int64_t(y2) - y1);
    if (w == 2 && h == 2 && HasFastPath()) {
        // A dot: the outline of a 2x2 box covers all four pixels of the box.
        const int32_t left = std::min(x1, x2);
        const int32_t top = std::min(y1, y2);
        if (left >= 0 && top >= 0 && left < m_width - 1 && top < m_height - 1) {
            auto* row = reinterpret_cast<uint32_t*>(m_pBits + int64_t(top) * m_stride) + left;
            auto* next = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(row) + m_stride);
            Defer(row, row + 1, next, next + 1);
            return;
        }
        PlotClipped(left, top);
        PlotClipped(left + 1, top);
        PlotClipped(left, top + 1);
        PlotClipped(left + 1, top + 1);
        return;
    }
    if (w < 2 || h < 2 || m_image.isNull()) {
        return; // no room for an outline
    }
    Fallback().Ellipse(x1, y1, x2, y2);
}

void RasterSurface::TextOut(int32_t x, int32_t y, std::string_view text) {
    if (!m_image.isNull()) {
        Fallback().TextOut(x, y, text);
    }
}

void RasterSurface::MoveTo(int32_t x, int32_t y) {
    m_curX = x;
    m_curY = y;
}

void RasterSurface::LineTo(int32_t x, int32_t y) {
    const int32_t x1 = m_curX;
    const int32_t y1 = m_curY;
    m_curX = x;
    m_curY = y;
    const auto w = uint32_t(m_width);
    const auto h = uint32_t(m_height);
    if (uint32_t(x1) < w && uint32_t(x) < w && uint32_t(y1) < h && uint32_t(y) < h) {
        // Both ends inside (and so every pixel between): no test per pixel.
        const int32_t dx = x - x1;
        const int32_t dy = y - y1;
        const int32_t adx = dx < 0 ? -dx : dx;
        const int32_t ady = dy < 0 ? -dy : dy;
        const auto pixel = m_pixel;
        if (adx <= 2 && ady <= 2) {
            // Most lines of a large graph: the two end pixels and, two steps long, the one
            // between, whose minor coordinate is the lower of the ends' when they differ by one.
            // Written without branches on the direction, which no predictor guesses.
            const bool two = (adx | ady) >= 2;
            const int32_t mx = two ? (x1 + x) >> 1 : x1;
            const int32_t my = two ? (y1 + y) >> 1 : y1;
            uint8_t* const bits = m_pBits;
            const int64_t stride = m_stride;
            uint32_t* const a = reinterpret_cast<uint32_t*>(bits + y1 * stride) + x1;
            uint32_t* const m = reinterpret_cast<uint32_t*>(bits + my * stride) + mx;
            uint32_t* const b = reinterpret_cast<uint32_t*>(bits + y * stride) + x;
            Defer(a, m, b, b);
            return;
        }
        if (adx >= ady) {
            int32_t xa = x1, ya = y1, xb = x;
            int32_t minor = dy;
            if (dx < 0) {
                xa = x, ya = y, xb = x1;
                minor = -dy;
            }
            const int64_t step = SlopeStep(minor, adx);
            int64_t yf = FirstMinor(ya, step);
            uint8_t* const bits = m_pBits;
            const int64_t stride = m_stride;
            for (int32_t px = xa; px <= xb; ++px) {
                reinterpret_cast<uint32_t*>(bits + (yf >> 16) * stride)[px] = pixel;
                yf += step;
            }
        } else {
            int32_t ya = y1, xa = x1, yb = y;
            int32_t minor = dx;
            if (dy < 0) {
                ya = y, xa = x, yb = y1;
                minor = -dx;
            }
            const int64_t step = SlopeStep(minor, ady);
            int64_t xf = FirstMinor(xa, step);
            uint8_t* row = m_pBits + int64_t(ya) * m_stride;
            for (int32_t py = ya; py <= yb; ++py) {
                reinterpret_cast<uint32_t*>(row)[xf >> 16] = pixel;
                xf += step;
                row += m_stride;
            }
        }
        return;
    }
    if (!HasFastPath()) {
        DrawLineFallback(x1, y1, x, y);
        return;
    }
    // Within one pixel around the image nothing is clipped; pixels outside are dropped.
    const auto wm = uint32_t(m_width) + 3;
    const auto hm = uint32_t(m_height) + 3;
    if (uint32_t(x1) + 1 < wm && uint32_t(x) + 1 < wm && uint32_t(y1) + 1 < hm &&
        uint32_t(y) + 1 < hm) {
        DrawLineWithinMargin(x1, y1, x, y);
    } else if (WithinFastLimit(x1) && WithinFastLimit(y1) && WithinFastLimit(x) &&
               WithinFastLimit(y)) {
        DrawLineClipped(x1, y1, x, y);
    } else {
        DrawLineFallback(x1, y1, x, y);
    }
}

void RasterSurface::PlotClipped(int32_t x, int32_t y) {
    if (uint32_t(x) < uint32_t(m_width) && uint32_t(y) < uint32_t(m_height)) {
        reinterpret_cast<uint32_t*>(m_pBits + int64_t(y) * m_stride)[x] = m_pixel;
    }
}

void RasterSurface::DrawLineWithinMargin(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const int32_t dx = x2 - x1;
    const int32_t dy = y2 - y1;
    const bool yMajor = std::abs(dx) < std::abs(dy);
    int32_t majorA = yMajor ? y1 : x1, minorA = yMajor ? x1 : y1;
    int32_t majorB = yMajor ? y2 : x2, minorB = yMajor ? x2 : y2;
    if (majorA > majorB) {
        std::swap(majorA, majorB);
        std::swap(minorA, minorB);
    }
    const int64_t step = SlopeStep(minorB - minorA, majorB - majorA);
    int64_t minor = FirstMinor(minorA, step);
    for (int32_t major = majorA; major <= majorB; ++major) {
        const auto m = int32_t(minor >> 16);
        yMajor ? PlotClipped(m, major) : PlotClipped(major, m);
        minor += step;
    }
}

// As Qt's cosmetic stroker does it: the line is cut, in doubles, to the image grown by one
// pixel on every side, its ends are truncated to 1/64 pixel, and it is stepped in fixed point
// from there with the square cap's half pixel at both ends.
void RasterSurface::DrawLineClipped(int32_t ix1, int32_t iy1, int32_t ix2, int32_t iy2) {
    double x1 = ix1, y1 = iy1, x2 = ix2, y2 = iy2;
    const double xmin = -1.0, ymin = -1.0;
    const double xmax = double(m_width) + 1.0, ymax = double(m_height) + 1.0;
    if (x1 < xmin) {
        if (x2 <= xmin) {
            return;
        }
        y1 += (y2 - y1) / (x2 - x1) * (xmin - x1);
        x1 = xmin;
    } else if (x1 > xmax) {
        if (x2 >= xmax) {
            return;
        }
        y1 += (y2 - y1) / (x2 - x1) * (xmax - x1);
        x1 = xmax;
    }
    if (x2 < xmin) {
        y2 += (y2 - y1) / (x2 - x1) * (xmin - x2);
        x2 = xmin;
    } else if (x2 > xmax) {
        y2 += (y2 - y1) / (x2 - x1) * (xmax - x2);
        x2 = xmax;
    }
    if (y1 < ymin) {
        if (y2 <= ymin) {
            return;
        }
        x1 += (x2 - x1) / (y2 - y1) * (ymin - y1);
        y1 = ymin;
    } else if (y1 > ymax) {
        if (y2 >= ymax) {
            return;
        }
        x1 += (x2 - x1) / (y2 - y1) * (ymax - y1);
        y1 = ymax;
    }
    if (y2 < ymin) {
        x2 += (x2 - x1) / (y2 - y1) * (ymin - y2);
        y2 = ymin;
    } else if (y2 > ymax) {
        x2 += (x2 - x1) / (y2 - y1) * (ymax - y2);
        y2 = ymax;
    }
    // 26.6 fixed point, truncated toward zero.
    int64_t ax = int64_t(x1 * 64.0), ay = int64_t(y1 * 64.0);
    int64_t bx = int64_t(x2 * 64.0), by = int64_t(y2 * 64.0);
    const bool yMajor = std::llabs(bx - ax) < std::llabs(by - ay);
    if (yMajor) {
        std::swap(ax, ay);
        std::swap(bx, by);
    }
    if (ax > bx) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    const int64_t dMajor = bx - ax;
    if (dMajor == 0) {
        return;
    }
    const int64_t step = (by - ay) * 65536 / dMajor;
    int64_t minor = ay * 1024 - (step >> 1); // 26.6 to 16.16, back half a pixel for the cap
    ax -= 32;
    bx += 32;
    const int64_t first = (ax + 32) >> 6;
    const int64_t end = (bx + 32) >> 6;
    minor += ((first * 64 - ax + (step < 0 ? 0 : 32)) * step) >> 6;
    for (int64_t major = first; major < end; ++major) {
        const auto m = int32_t(minor >> 16);
        yMajor ? PlotClipped(m, int32_t(major)) : PlotClipped(int32_t(major), m);
        minor += step;
    }
}

void RasterSurface::DrawLineFallback(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (m_image.isNull()) {
        return;
    }
    PainterSurface& fallback = Fallback();
    fallback.MoveTo(x1, y1);
    fallback.LineTo(x2, y2);
    if (HasFastPath()) {
        fallback.Flush(); // before any pixel of ours that follows
    }
}
