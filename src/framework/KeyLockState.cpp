#include "framework/KeyLockState.h"

#include <QGuiApplication>

#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
// After Qt: Xlib defines macros (Bool, Status, None) that clash with Qt's own names.
#include <X11/XKBlib.h>
#endif

namespace {

#if QT_CONFIG(xcb)
// Indicators are looked up by name: servers and keymaps number them differently.
bool IndicatorOn(Display* pDisplay, const char* pszName) {
    const Atom name = XInternAtom(pDisplay, pszName, True);
    if (name == 0) // no client or keymap ever defined this indicator
        return false;
    Bool bOn = False;
    int index = 0;
    if (!XkbGetNamedIndicator(pDisplay, name, &index, &bOn, nullptr, nullptr))
        return false;
    return bOn != False;
}
#endif

} // namespace

KeyLockState QueryKeyLockState() {
    KeyLockState state;
#if QT_CONFIG(xcb)
    auto* pX11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* pDisplay = pX11 ? pX11->display() : nullptr;
    if (!pDisplay)
        return state;
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(pDisplay, &opcode, &event, &error, &major, &minor))
        return state;
    state.known = true;
    state.caps = IndicatorOn(pDisplay, "Caps Lock");
    state.num = IndicatorOn(pDisplay, "Num Lock");
    state.scroll = IndicatorOn(pDisplay, "Scroll Lock");
#endif
    return state;
}
