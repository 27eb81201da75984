#include "framework/PainterSurface.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>

namespace {

// Coordinates beyond this are far outside any device; Qt's fixed-point paths are not meant for
// them, so such items are clipped (lines) or dropped (dots, text) before they reach QPainter.
constexpr int32_t kSafeCoord = 1 << 22;
constexpr std::size_t kLineBatch = 8192;

bool IsSafe(int32_t v) {
    return v >= -kSafeCoord && v <= kSafeCoord;
}

QPen CosmeticPen(const QColor& color) {
    QPen pen(color);
    pen.setWidth(1);
    pen.setCosmetic(true);
    pen.setStyle(Qt::SolidLine);
    // A flat cap leaves the end point out, as a device context's LineTo does.
    pen.setCapStyle(Qt::FlatCap);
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
}

PainterSurface::~PainterSurface() {
    Flush();
    m_painter.restore();
}

void PainterSurface::Flush() {
    FlushLines();
}

void PainterSurface::MakePenCurrent(const Pen& pen) {
    FlushLines();
    m_pen = pen;
    // The surface's own pen is black, like a fresh device context's.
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
        return; // an empty box: a device context draws nothing either
    }
    if (w == 2 && h == 2 && !m_generalEllipsesOnly) {
        // The outline of a 2x2 box covers all four pixels; no ellipse path needed.
        m_painter.fillRect(left, top, 2, 2, m_penColor);
        return;
    }
    ApplyDrawingPen();
    m_painter.drawEllipse(QRect(left, top, w - 1, h - 1));
}

void PainterSurface::TextOut(int32_t x, int32_t y, std::string_view text) {
    FlushLines();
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
    const int32_t x1 = m_curX;
    const int32_t y1 = m_curY;
    m_curX = x;
    m_curY = y;
    if (IsSafe(x1) && IsSafe(y1) && IsSafe(x) && IsSafe(y)) {
        m_lines.emplace_back(x1, y1, x, y);
        if (m_lines.size() >= kLineBatch) {
            FlushLines();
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
    m_painter.drawLines(m_lines.data(), static_cast<int>(m_lines.size()));
    m_lines.clear();
}

// Clips a line with far-away ends to the safe square (Liang-Barsky in doubles); the visible
// part keeps its slope up to rounding of the new ends.
void PainterSurface::DrawClippedLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const double lim = kSafeCoord;
    const double px = x1, py = y1;
    const double dx = double(x2) - px, dy = double(y2) - py;
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {px + lim, lim - px, py + lim, lim - py};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) {
                return;
            }
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 > t1) {
            return;
        }
    }
    FlushLines();
    ApplyDrawingPen();
    m_painter.drawLine(QLineF(px + t0 * dx, py + t0 * dy, px + t1 * dx, py + t1 * dy));
}
