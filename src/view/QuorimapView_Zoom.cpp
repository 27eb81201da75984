// The view's zoom and pan: the wheel, a drag with the left button, the arrow keys and the three
// zoom commands, all turned into one ViewTransform on top of the fitted drawing.
#include "view/QuorimapView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/ZoomedView.h"
#include "doc/QuorimapDoc.h"
#include "framework/CommandUI.h"
#include "framework/FrameWindow.h"

namespace {

// The percentage in at most four significant digits: whole up to 9999%, then in the counting
// units a Chinese reader reads at a glance, 万 (10^4) and 亿 (10^8): "1.084万%", "16.78亿%".
QString ZoomText(double scale) {
    const double percent = scale * 100.0;
    if (std::round(percent) < 10000.0)
        return QStringLiteral("%1%").arg(std::round(percent), 0, 'f', 0);
    const bool wan = percent / 1e4 < 9999.5; // what would round to 10000万 is 1亿
    const double value = percent / (wan ? 1e4 : 1e8);
    return QStringLiteral("%1%2%").arg(QString::number(value, 'g', 4),
                                       wan ? QStringLiteral("万") : QStringLiteral("亿"));
}

} // namespace

QPointF CQuorimapView::DevicePoint(QPointF logical) const {
    return (logical - QPointF(contentsRect().topLeft())) * devicePixelRatioF();
}

QPointF CQuorimapView::DeviceCentre() const {
    const QSize size = DeviceClientSize();
    return {size.width() / 2.0, size.height() / 2.0};
}

ViewTransform CQuorimapView::Bounded(ViewTransform t) const {
    const QSize size = DeviceClientSize();
    return BoundedView(t, SurfaceSize{size.width(), size.height()});
}

void CQuorimapView::CentreOn(double x, double y, double factor) {
    const CQuorimapDoc* doc = GetDocument();
    if (!doc)
        return;
    m_dragFrom.reset();
    const QSize size = DeviceClientSize();
    ApplyTransform(
        ViewCentredOn(*doc->Graph(), SurfaceSize{size.width(), size.height()}, x, y, factor));
}

void CQuorimapView::ApplyTransform(const ViewTransform& t) {
    const ViewTransform bounded = Bounded(t);
    const ViewTransform& now = GetViewTransform();
    if (bounded.scale != now.scale || bounded.offsetX != now.offsetX ||
        bounded.offsetY != now.offsetY) {
        SetViewTransform(bounded);
        HoverUnderCursor(); // the drawing moved under the pointer
    }
    ShowZoomInTitle();
}

void CQuorimapView::ZoomAbout(double factor, QPointF device) {
    if (DrawsNothing())
        return; // nothing to zoom into, as the greyed commands say
    const ViewTransform& now = GetViewTransform();
    const double scale = std::clamp(now.scale * factor, 1.0, kMaxZoom);
    if (scale < 1.0 + kFittedZoomTolerance) {
        ApplyTransform({}); // zooming out ends at the fitted view, not at a panned one
        return;
    }
    // The point under `device` stays where it is.
    const double f = scale / now.scale;
    ApplyTransform({scale, (now.offsetX - device.x()) * f + device.x(),
                    (now.offsetY - device.y()) * f + device.y()});
}

void CQuorimapView::PanBy(QPointF device) {
    ViewTransform t = GetViewTransform();
    t.offsetX += device.x();
    t.offsetY += device.y();
    ApplyTransform(t);
}

void CQuorimapView::ResetZoom() {
    m_dragFrom.reset();
    ApplyTransform({});
}

void CQuorimapView::ShowZoomInTitle() {
    FrameWindow* frame = GetParentFrame();
    if (!frame)
        return;
    const ViewTransform& t = GetViewTransform();
    frame->SetTitleNote(t.IsFitted() ? QString() : QStringLiteral("(%1)").arg(ZoomText(t.scale)));
}

void CQuorimapView::resizeEvent(QResizeEvent* event) {
    View::resizeEvent(event);
    const QSize size = DeviceClientSize();
    const QSize old = std::exchange(m_lastDeviceSize, size);
    const ViewTransform& now = GetViewTransform();
    if (now.IsFitted() || old.isEmpty() || size.isEmpty() || old == size)
        return;
    // The fitted square follows the window; the drawing's point at the old centre goes to the
    // new centre, at the same zoom.
    const auto side = [](QSize s) { return 0.9 * std::min(s.width(), s.height()); };
    const double r = side(size) / side(old);
    const QPointF oldCentre(old.width() / 2.0, old.height() / 2.0);
    const QPointF newCentre(size.width() / 2.0, size.height() / 2.0);
    const QPointF fitted = (oldCentre - QPointF(now.offsetX, now.offsetY)) / now.scale;
    const QPointF moved = (fitted - oldCentre) * r + newCentre;
    ApplyTransform(
        {now.scale, newCentre.x() - moved.x() * now.scale, newCentre.y() - moved.y() * now.scale});
}

void CQuorimapView::OnZoomIn() {
    ZoomAbout(kZoomStep, DeviceCentre());
}

void CQuorimapView::OnZoomOut() {
    ZoomAbout(1.0 / kZoomStep, DeviceCentre());
}

void CQuorimapView::OnZoomFit() {
    ResetZoom();
}

void CQuorimapView::OnUpdateZoomIn(CommandUI& ui) {
    ui.Enable(!DrawsNothing() && GetViewTransform().scale < kMaxZoom);
}

void CQuorimapView::OnUpdateZoomOutOrFit(CommandUI& ui) {
    ui.Enable(!GetViewTransform().IsFitted());
}

void CQuorimapView::OnInitialUpdate() {
    ResetZoom(); // New and every open start fitted
    OnGraphReplaced(CQuorimapDoc::kHintNewGraph);
    View::OnInitialUpdate();
}

void CQuorimapView::OnUpdate(View* pSender, int hint) {
    // The same file read again keeps its place, so that successive layouts can be compared.
    if (hint != CQuorimapDoc::kHintReloaded)
        ResetZoom();
    OnGraphReplaced(hint);
    View::OnUpdate(pSender, hint);
}

void CQuorimapView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        View::wheelEvent(event);
        return;
    }
    // 120 is one notch; finer wheels send parts of it.
    ZoomAbout(std::pow(kZoomStep, delta / 120.0), DevicePoint(event->position()));
    event->accept();
}

void CQuorimapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        View::mousePressEvent(event);
        return;
    }
    m_dragFrom = DevicePoint(event->position());
    m_pressAt = event->position();
    m_bPanning = false;
    m_dragStart = GetViewTransform();
    event->accept();
}

void CQuorimapView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragFrom || !(event->buttons() & Qt::LeftButton)) {
        if (contentsRect().contains(event->position().toPoint()))
            HoverAt(DevicePoint(event->position()));
        else
            HoverAt(std::nullopt);
        View::mouseMoveEvent(event);
        return;
    }
    // A hand that shakes while it clicks moves nothing: the pan starts beyond the platform's
    // drag distance, and then follows the pointer from where the button went down.
    if (!m_bPanning) {
        if ((event->position() - m_pressAt).manhattanLength() < QApplication::startDragDistance()) {
            event->accept();
            return;
        }
        m_bPanning = true;
    }
    const QPointF moved = DevicePoint(event->position()) - *m_dragFrom;
    ViewTransform t = m_dragStart;
    t.offsetX += moved.x();
    t.offsetY += moved.y();
    ApplyTransform(t);
    event->accept();
}

void CQuorimapView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_dragFrom) {
        View::mouseReleaseEvent(event);
        return;
    }
    m_dragFrom.reset();
    // A click: the pointer went no further than a few pixels and nothing was panned. It
    // selects what lies under the release, or clears the selection on nothing.
    const QPointF moved = event->position() - m_pressAt;
    if (!m_bPanning && std::fabs(moved.x()) <= kClickSlop && std::fabs(moved.y()) <= kClickSlop)
        SelectVertex(PickAt(DevicePoint(event->position())));
    m_bPanning = false;
    event->accept();
}

void CQuorimapView::leaveEvent(QEvent* event) {
    HoverAt(std::nullopt);
    View::leaveEvent(event);
}

void CQuorimapView::keyPressEvent(QKeyEvent* event) {
    // The arrows move the view over the drawing by a tenth of its size: the drawing moves the
    // other way.
    const QSize size = DeviceClientSize();
    // Whole pixels, so that the drawing moves as it is and nothing in it shifts by a fraction.
    const double dx = std::round(size.width() / 10.0), dy = std::round(size.height() / 10.0);
    if (event->modifiers() & ~Qt::KeypadModifier) {
        View::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        if (m_nSelected < 0) {
            View::keyPressEvent(event);
            return;
        }
        SelectVertex(-1);
        break;
    case Qt::Key_Left:
        PanBy({dx, 0});
        break;
    case Qt::Key_Right:
        PanBy({-dx, 0});
        break;
    case Qt::Key_Up:
        PanBy({0, dy});
        break;
    case Qt::Key_Down:
        PanBy({0, -dy});
        break;
    default:
        View::keyPressEvent(event);
        return;
    }
    event->accept();
}
