#include "framework/View.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <chrono>
#include <cstdio>

#include "framework/Document.h"
#include "framework/FrameWindow.h"
#include "draw/RasterSurface.h"

namespace {

// With QUORIMAP_LOG_FIRST_PAINT=1 the end of the first paint of the whole view goes to stderr as
// wall-clock microseconds, for bench/first-paint.sh. Off by default.
void LogFirstPaint() {
    static bool logged = false;
    if (logged)
        return;
    logged = true;
    if (qEnvironmentVariableIntValue("QUORIMAP_LOG_FIRST_PAINT") != 1)
        return;
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    std::fprintf(stderr, "quorimap: first paint done at %lld us\n", static_cast<long long>(us));
}

} // namespace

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
    if (event->rect().contains(rect()))
        LogFirstPaint();
}
