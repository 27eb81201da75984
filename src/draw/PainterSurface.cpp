#include "draw/PainterSurface.h"

#include <exception>

#include <QFontMetrics>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <algorithm>
#include <cmath>

#include "core/LineClip.h"

namespace {

// Coordinates beyond this are far outside any device; Qt's fixed-point paths are not meant for
// them, so such items are clipped (lines) or dropped (dots, text) before they reach QPainter.
constexpr int32_t kSafeCoord = 1 << 22;
constexpr std::size_t kLineBatch = 8192;
constexpr int32_t kMaxSpanEllipse = 1 << 16;

bool IsSafe(int32_t v) {
    return v >= -kSafeCoord && v <= kSafeCoord;
}

QPen CosmeticPen(const QColor& color) {
    QPen pen(color);
    pen.setWidth(1);
    pen.setCosmetic(true);
    pen.setStyle(Qt::SolidLine);
    // Qt's flat cap drops the right-most pixel whatever the direction, and not alike in
    // batches and single calls; the square cap draws both end pixels every time.
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

} // namespace

PainterSurface::PainterSurface(QPainter& painter, SurfaceSize clientSize)
    : m_painter(painter), m_clientSize(clientSize) {
    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setBrush(Qt::white);
    m_painter.setBackground(Qt::white);
    m_painter.setBackgroundMode(Qt::TransparentMode);
    m_lines.reserve(kLineBatch);
    // The SVG engine writes an element and a style group per call: dots and lines go in as
    // one path per batch. (For PDF that makes a larger, slower file.)
    const QPaintEngine* engine = m_painter.paintEngine();
    m_svgDevice = engine != nullptr && engine->type() == QPaintEngine::SVG;
}

PainterSurface::~PainterSurface() {
    // While an exception (memory ran short) unwinds the drawing, the page and its painter are
    // abandoned: flushing or restoring would have the engine write again, which could throw
    // once more and end the process.
    if (std::uncaught_exceptions() != 0)
        return;
    Flush();
    m_painter.restore();
}

void PainterSurface::Flush() {
    FlushPending();
}

void PainterSurface::MakePenCurrent(const Pen& pen) {
    FlushPending();
    m_pen = pen;
    // The default pen, the one in use before any SelectPen, draws black.
    m_penColor = pen.isDefault ? QColor(Qt::black) : QColor(pen.color.r, pen.color.g, pen.color.b);
    m_penApplied = false;
}

Pen PainterSurface::SelectPen(const Pen& pen) {
    Pen previous = m_pen;
    MakePenCurrent(pen);
    return previous;
}

void PainterSurface::RestorePen(const Pen& previous) {
    MakePenCurrent(previous);
}

void PainterSurface::ApplyDrawingPen() {
    if (!m_penApplied) {
        m_painter.setPen(CosmeticPen(m_penColor));
        m_penApplied = true;
    }
}

void PainterSurface::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    FlushLines();
    if (!IsSafe(x1) || !IsSafe(y1) || !IsSafe(x2) || !IsSafe(y2)) {
        return;
    }
    const int32_t left = std::min(x1, x2);
    const int32_t top = std::min(y1, y2);
    const int32_t w = std::max(x1, x2) - left; // the box's right and bottom edges are exclusive
    const int32_t h = std::max(y1, y2) - top;
    if (w < 2 || h < 2) {
        return; // no room for an outline
    }
    if (w == 2 && h == 2) {
        // The outline of a 2x2 box is all four pixels, as the span ellipse would set them.
        if (m_svgDevice) {
            m_dots.emplace_back(left, top, 2, 2);
            if (m_dots.size() >= kLineBatch) {
                FlushDots();
            }
        } else {
            m_painter.fillRect(left, top, 2, 2, m_penColor);
        }
        return;
    }
    FlushDots();
    if (w > kMaxSpanEllipse || h > kMaxSpanEllipse) {
        // Far beyond any dot: Qt's own curve is close enough.
        ApplyDrawingPen();
        m_painter.drawEllipse(QRectF(left + 0.5, top + 0.5, w - 1.0, h - 1.0));
        return;
    }
    DrawSpanEllipse(left, top, w, h);
}

// Qt's cosmetic curves stray a pixel outside the box for many sizes, so the ellipse is laid
// out in pixels here: row j of the box covers the pixels whose centres lie within the
// ellipse's half-width at the row's point nearest the centre (at least the middle pixel or
// two). A covered pixel with an uncovered 4-neighbour is outline, the rest is interior.
void PainterSurface::DrawSpanEllipse(int32_t left, int32_t top, int32_t w, int32_t h) {
    const double cx = w * 0.5;
    const double cy = h * 0.5;
    m_rowStarts.resize(static_cast<std::size_t>(h));
    for (int32_t j = 0; j < (h + 1) / 2; ++j) {
        const double nearest = std::min(cy, double(j) + 1.0);
        const double dy = (nearest - cy) / cy;
        const double half = std::max(0.5, cx * std::sqrt(std::max(0.0, 1.0 - dy * dy)));
        const auto start = static_cast<int32_t>(std::ceil(cx - half - 0.5));
        m_rowStarts[static_cast<std::size_t>(j)] = std::clamp(start, 0, (w - 1) / 2);
        m_rowStarts[static_cast<std::size_t>(h - 1 - j)] = m_rowStarts[static_cast<std::size_t>(j)];
    }
    const QColor white(Qt::white);
    for (int32_t j = 0; j < h; ++j) {
        const int32_t start = m_rowStarts[static_cast<std::size_t>(j)];
        const int32_t end = w - 1 - start; // inclusive, mirrored
        int32_t runEnd = end;              // the left outline run is [start, runEnd]
        if (j > 0 && j < h - 1) {
            const int32_t inner = std::max(m_rowStarts[static_cast<std::size_t>(j - 1)],
                                           m_rowStarts[static_cast<std::size_t>(j + 1)]);
            runEnd = std::min(end, std::max(start, inner - 1));
        }
        const int32_t y = top + j;
        if (runEnd >= end - (runEnd - start)) {
            m_painter.fillRect(left + start, y, end - start + 1, 1, m_penColor);
            continue;
        }
        const int32_t runLength = runEnd - start + 1;
        m_painter.fillRect(left + start, y, runLength, 1, m_penColor);
        m_painter.fillRect(left + end - runLength + 1, y, runLength, 1, m_penColor);
        m_painter.fillRect(left + runEnd + 1, y, end - runLength - runEnd, 1, white);
    }
}

void PainterSurface::TextOut(int32_t x, int32_t y, std::string_view text) {
    FlushPending();
    if (!IsSafe(x) || !IsSafe(y) || text.empty()) {
        return;
    }
    if (!m_haveFontMetrics) {
        const QFontMetrics metrics = m_painter.fontMetrics();
        m_fontAscent = metrics.ascent();
        m_fontHeight = metrics.height();
        m_haveFontMetrics = true;
    }
    const QString str = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const int advance = m_painter.fontMetrics().horizontalAdvance(str);
    m_painter.fillRect(x, y, advance, m_fontHeight, Qt::white);
    m_painter.setPen(Qt::black);
    m_penApplied = false;
    m_painter.drawText(QPoint(x, y + m_fontAscent), str);
}

void PainterSurface::MoveTo(int32_t x, int32_t y) {
    m_curX = x;
    m_curY = y;
}

void PainterSurface::LineTo(int32_t x, int32_t y) {
    FlushDots();
    const int32_t x1 = m_curX;
    const int32_t y1 = m_curY;
    m_curX = x;
    m_curY = y;
    if (IsSafe(x1) && IsSafe(y1) && IsSafe(x) && IsSafe(y)) {
        m_lines.emplace_back(x1, y1, x, y);
        if (m_lines.size() >= kLineBatch) {
            FlushPending();
        }
        return;
    }
    DrawClippedLine(x1, y1, x, y);
}

void PainterSurface::FlushLines() {
    if (m_lines.empty()) {
        return;
    }
    ApplyDrawingPen();
    if (m_svgDevice) {
        // One path element for the batch instead of an element (and a style group) per line.
        QPainterPath path;
        path.reserve(static_cast<int>(2 * m_lines.size()));
        for (const QLine& line : m_lines) {
            path.moveTo(line.p1());
            path.lineTo(line.p2());
        }
        m_painter.strokePath(path, m_painter.pen());
    } else {
        m_painter.drawLines(m_lines.data(), static_cast<int>(m_lines.size()));
    }
    m_lines.clear();
}

void PainterSurface::FlushDots() {
    if (m_dots.empty()) {
        return;
    }
    QPainterPath path;
    path.reserve(static_cast<int>(5 * m_dots.size()));
    for (const QRect& dot : m_dots) {
        path.addRect(dot);
    }
    m_painter.fillPath(path, m_penColor);
    m_dots.clear();
}

void PainterSurface::FlushPending() {
    FlushDots();
    FlushLines();
}

// Clips a line with far-away ends to the safe square; the visible part keeps its slope up to
// rounding of the new ends, which stay real: QPainter takes them as they are.
void PainterSurface::DrawClippedLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const double lim = kSafeCoord;
    const double px = x1, py = y1;
    const double dx = double(x2) - px, dy = double(y2) - py;
    double t0 = 0.0, t1 = 1.0;
    if (!ClipSegment(px, py, dx, dy, -lim, -lim, lim, lim, t0, t1)) {
        return;
    }
    FlushPending();
    ApplyDrawingPen();
    m_painter.drawLine(QLineF(px + t0 * dx, py + t0 * dy, px + t1 * dx, py + t1 * dy));
}
