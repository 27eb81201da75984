#include "framework/KeyLockState.h"

#include <QGuiApplication>
#include <QtTest>

#include <QtGui/qguiapplication_platform.h>
// After Qt: Xlib's macros clash with Qt's names.
#include <X11/XKBlib.h>
#include <X11/keysym.h>

// Runs twice: on the offscreen platform, where nothing can be known, and on an X server
// (Xvfb), where the test locks and unlocks the keys itself.
class KeyLockStateTest final : public QObject {
    Q_OBJECT

private slots:
    void unknownWithoutAnXServer();
    void followsTheServersLocks_data();
    void followsTheServersLocks();

private:
    static Display* XDisplay();
};

Display* KeyLockStateTest::XDisplay() {
    auto* pX11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return pX11 ? pX11->display() : nullptr;
}

void KeyLockStateTest::unknownWithoutAnXServer() {
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QSKIP("runs on an X server");
    const KeyLockState state = QueryKeyLockState();
    QVERIFY(!state.known);
    QVERIFY(!state.caps);
    QVERIFY(!state.num);
    QVERIFY(!state.scroll);
}

void KeyLockStateTest::followsTheServersLocks_data() {
    // Caps and Num Lock are switched as the keys do, through their lock modifiers; Scroll
    // Lock has no modifier in the usual keymaps, so its indicator is set by name.
    QTest::addColumn<unsigned long>("keysym");
    QTest::addColumn<QByteArray>("indicator");
    QTest::addColumn<int>("which"); // 0 caps, 1 num, 2 scroll
    QTest::addRow("Caps Lock") << static_cast<unsigned long>(XK_Caps_Lock) << QByteArray() << 0;
    QTest::addRow("Num Lock") << static_cast<unsigned long>(XK_Num_Lock) << QByteArray() << 1;
    QTest::addRow("Scroll Lock") << 0ul << QByteArray("Scroll Lock") << 2;
}

void KeyLockStateTest::followsTheServersLocks() {
    Display* pDisplay = XDisplay();
    if (!pDisplay && qEnvironmentVariableIsSet("QUORIMAP_EXPECT_X11"))
        QFAIL("not on an X server");
    if (!pDisplay)
        QSKIP("needs an X server (xcb platform)");
    QFETCH(unsigned long, keysym);
    QFETCH(QByteArray, indicator);
    QFETCH(int, which);
    const unsigned mask = keysym ? XkbKeysymToModifiers(pDisplay, keysym) : 0;
    QVERIFY2(!keysym || mask != 0, "the keymap binds no modifier to the key");
    const auto set = [&](bool bOn) {
        if (keysym)
            XkbLockModifiers(pDisplay, XkbUseCoreKbd, mask, bOn ? mask : 0);
        else
            XkbSetNamedIndicator(pDisplay, XInternAtom(pDisplay, indicator.constData(), False),
                                 True, bOn, False, nullptr);
        XSync(pDisplay, False);
    };

    for (bool bOn : {true, false, true, false}) {
        set(bOn);
        const KeyLockState state = QueryKeyLockState();
        QVERIFY(state.known);
        // Exactly the one lock is lit: names, not bit positions, pick the indicators.
        QCOMPARE(state.caps, which == 0 && bOn);
        QCOMPARE(state.num, which == 1 && bOn);
        QCOMPARE(state.scroll, which == 2 && bOn);
    }
}

QTEST_MAIN(KeyLockStateTest)
#include "KeyLockStateTest.moc"
