#include "framework/KeyLockState.h"

#include <QGuiApplication>

#include <array>

#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
// After Qt: Xlib defines macros (Bool, Status, None) that clash with Qt's own names.
#include <X11/XKBlib.h>
#endif

namespace {

#if QT_CONFIG(xcb)
// Indicators are found by name: servers and keymaps number them differently. Two round trips:
// the indicators' names, then their lit bits.
KeyLockState ReadIndicators(Display* pDisplay) {
    KeyLockState state;
    XkbDescPtr pKeyboard = XkbAllocKeyboard();
    if (!pKeyboard)
        return state;
    unsigned lit = 0;
    if (XkbGetNames(pDisplay, XkbIndicatorNamesMask, pKeyboard) == Success &&
        XkbGetIndicatorState(pDisplay, XkbUseCoreKbd, &lit) == Success) {
        // Xlib keeps interned atoms on the client side: no further round trips.
        const std::array<Atom, 3> names = {XInternAtom(pDisplay, "Caps Lock", False),
                                           XInternAtom(pDisplay, "Num Lock", False),
                                           XInternAtom(pDisplay, "Scroll Lock", False)};
        std::array<bool*, 3> keys = {&state.caps, &state.num, &state.scroll};
        for (int bit = 0; bit < XkbNumIndicators; ++bit)
            for (size_t k = 0; k < names.size(); ++k)
                if (pKeyboard->names->indicators[bit] == names[k])
                    *keys[k] = (lit & (1u << bit)) != 0;
        state.known = true;
    }
    XkbFreeKeyboard(pKeyboard, 0, True);
    return state;
}
#endif

} // namespace

KeyLockState QueryKeyLockState() {
#if QT_CONFIG(xcb)
    auto* pX11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* pDisplay = pX11 ? pX11->display() : nullptr;
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (pDisplay && XkbQueryExtension(pDisplay, &opcode, &event, &error, &major, &minor))
        return ReadIndicators(pDisplay);
#endif
    return {};
}
