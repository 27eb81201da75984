#include "framework/View.h"

#include <QPaintEvent>
#include <QPainter>

#include "framework/Document.h"
#include "framework/FrameWindow.h"
#include "framework/PainterSurface.h"

View::View() {
    // We clear the background ourselves, in the window colour of the system (white).
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

View::~View() {
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

FrameWindow* View::GetParentFrame() const {
    return qobject_cast<FrameWindow*>(window());
}

SurfaceSize View::ClientSize() const {
    return {width(), height()};
}

void View::OnInitialUpdate() {
    OnUpdate(nullptr, 0);
}

void View::OnUpdate(View*, int) {
    Invalidate(true);
}

void View::Invalidate(bool) {
    // Every paint fills the client area before drawing, so erasing is always done.
    update();
}

void View::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    PainterSurface surface(painter, ClientSize());
    OnDraw(surface);
}
