#include "framework/View.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include "framework/Document.h"
#include "framework/FrameWindow.h"
#include "framework/RasterSurface.h"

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
    // The drawing goes into an image of the client area, lines and dots by our own pixel path,
    // and reaches the screen in one call. Printing and preview keep PainterSurface.
    const SurfaceSize size = ClientSize();
    QImage image(size.width, size.height, QImage::Format_RGB32);
    image.fill(palette().color(QPalette::Base));
    {
        RasterSurface surface(image, size);
        surface.SetFont(font());
        OnDraw(surface);
    }
    QPainter painter(this);
    painter.drawImage(event->rect(), image, event->rect());
}
