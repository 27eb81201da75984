#include "draw/RasterSurface.h"

#include "raster/LineRaster.h"
#include "raster/PixelRows.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

uint32_t PenPixel(const Pen& pen) {
    return pen.isDefault ? PixelOf(Rgb{}) : PixelOf(pen.color); // the surface's own pen is black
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
    m_pDigits.reset();
    m_digitsKnown = false;
}

Pen RasterSurface::SelectPen(const Pen& pen) {
    FlushPending(); // in the old pen's colour
    const Pen previous = m_pen;
    m_pen = pen;
    m_pixel = PenPixel(pen);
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
    if (m_image.isNull()) {
        return;
    }
    if (HasFastPath() && m_hasFont && !text.empty() && ++m_nTexts > DigitLabels::kWorthFrom &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        if (!m_digitsKnown) {
            m_pDigits = DigitLabels::For(m_font, m_image);
            m_digitsKnown = true;
        }
        if (m_pDigits) {
            if (!raster::WithinFastLimit(x) || !raster::WithinFastLimit(y)) {
                return; // as PainterSurface drops it
            }
            FlushPending(); // the text covers what came before it
            m_pDigits->Draw(m_pBits, m_stride, m_width, 0, m_height, x, y, text);
            return;
        }
    }
    Fallback().TextOut(x, y, text);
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
        int32_t mx = 0;
        int32_t my = 0;
        if (raster::ShortLine(x1, y1, x, y, mx, my)) {
            // Most lines of a large graph: their pixels wait with the dots'.
            uint8_t* const bits = m_pBits;
            const int64_t stride = m_stride;
            uint32_t* const a = reinterpret_cast<uint32_t*>(bits + y1 * stride) + x1;
            uint32_t* const m = reinterpret_cast<uint32_t*>(bits + my * stride) + mx;
            uint32_t* const b = reinterpret_cast<uint32_t*>(bits + y * stride) + x;
            Defer(a, m, b, b);
            return;
        }
        const raster::LineSteps steps = raster::StepsBetween(x1, y1, x, y);
        raster::PlotRange(steps, steps.first, steps.end, m_pBits, m_stride, m_pixel);
        return;
    }
    if (!HasFastPath()) {
        DrawLineFallback(x1, y1, x, y);
        return;
    }
    raster::LineSteps steps;
    switch (raster::PrepareLine(x1, y1, x, y, m_width, m_height, steps)) {
    case raster::LineKind::Nothing:
        return;
    case raster::LineKind::Steps:
        raster::PlotSteps(steps, m_pBits, m_stride, m_width, 0, m_height, m_pixel);
        return;
    case raster::LineKind::Painter:
        DrawLineFallback(x1, y1, x, y);
        return;
    }
}

void RasterSurface::PlotClipped(int32_t x, int32_t y) {
    if (uint32_t(x) < uint32_t(m_width) && uint32_t(y) < uint32_t(m_height)) {
        reinterpret_cast<uint32_t*>(m_pBits + int64_t(y) * m_stride)[x] = m_pixel;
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
