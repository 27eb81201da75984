// The main window on a real X server with a window manager, driven by XTest input (xdotool):
// the keyboard focus after the toolbar is floated, the start-up warning over the maximised
// window, and dialogs that fit the screen at every scale factor.
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>
#include <optional>

#include "GuiTestSupport.h"
#include "res/ResourceIds.h"

using namespace res;

namespace {

// Runs xdotool and lets the program handle what it sends while it runs.
bool Xdo(const QStringList& args) {
    static const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (tool.isEmpty())
        return false;
    QProcess xdo;
    xdo.start(tool, args);
    if (!xdo.waitForStarted(5000))
        return false;
    QElapsedTimer clock;
    clock.start();
    while (xdo.state() != QProcess::NotRunning && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        xdo.waitForFinished(5);
    }
    QCoreApplication::processEvents();
    return xdo.exitStatus() == QProcess::NormalExit && xdo.exitCode() == 0;
}

// A logical global point as the X server's pixel.
QStringList At(QPoint global, const QWidget& on) {
    const QPointF device = QPointF(global) * on.devicePixelRatioF();
    return {QString::number(qRound(device.x())), QString::number(qRound(device.y()))};
}

// Calls `look` for the first modal window of type T while a modal loop runs it, then again
// after the window manager has had time to place it; `look` closes it on the second call.
template <typename T> void WhenModal(const std::function<void(T&, bool settled)>& look) {
    auto* poll = new QTimer;
    auto seen = std::make_shared<bool>(false);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, seen, look] {
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible())
            return;
        if (!*seen) {
            *seen = true;
            look(*w, false);
            poll->setInterval(400); // room for the window manager's frame and placement
            return;
        }
        poll->stop();
        look(*w, true);
        poll->deleteLater();
    });
    poll->start(10);
}

} // namespace

class WindowSystemTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void floatedToolbarLeavesTheKeysWithTheWindow();
    void startupWarningOverTheMaximisedWindow();
    void openDialogFitsTheScreen();

private:
    CMainFrame* frame() const { return Frame(*m_app); }
    void Start(const QStringList& args);
    ViewTransform transform() const { return frame()->GetActiveView()->GetViewTransform(); }

    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<CQuorimapApp> m_app;
};

void WindowSystemTest::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
             "xdotool sends the XTest input; scripts/setup.sh installs it");
}

void WindowSystemTest::init() {
    m_folder = std::make_unique<TestFolder>();
    m_folder->Write("sq.layout", kSquare);
    m_folder->Write("bad.layout", kMalformed);
}

void WindowSystemTest::cleanup() {
    m_app.reset();
    m_folder.reset();
}

void WindowSystemTest::Start(const QStringList& args) {
    m_app = StartApp(args);
    QVERIFY(m_app->m_pMainWnd);
    QVERIFY(QTest::qWaitForWindowExposed(frame()));
    QTRY_VERIFY_WITH_TIMEOUT(frame()->isActiveWindow(), 5000);
    QTRY_COMPARE(QApplication::focusWidget(), frame()->GetActiveView());
}

// Dragged off by its gripper, the toolbar floats in a window of its own; the keyboard stays
// with the main window, where the arrow keys pan, as after docking it.
void WindowSystemTest::floatedToolbarLeavesTheKeysWithTheWindow() {
    Start({"sq.layout"});
    const auto pans = [&] {
        const ViewTransform before = transform();
        if (!Xdo({"key", "Right"}))
            return false;
        QTest::qWait(50);
        return transform().offsetX != before.offsetX;
    };
    QVERIFY(pans()); // a real key pans before the float

    ToolBar& bar = frame()->m_wndToolBar;
    const QPoint grip = bar.mapToGlobal(QPoint(4, bar.height() / 2));
    QVERIFY(!qobject_cast<QToolButton*>(bar.childAt(bar.mapFromGlobal(grip))));
    const QPoint drop = grip + QPoint(300, 250);
    QStringList drag = QStringList{"mousemove"} + At(grip, bar) + QStringList{"mousedown", "1"};
    for (int step = 1; step <= 10; ++step) {
        drag += QStringList{"mousemove"} + At(grip + (drop - grip) * step / 10, bar);
        drag += QStringList{"sleep", "0.03"};
    }
    drag += QStringList{"mouseup", "1"};
    QVERIFY(Xdo(drag));
    QTRY_VERIFY(bar.isFloating() && bar.isVisible());
    QTest::qWait(500); // whatever the window manager does with the new window, it has done
    QCOMPARE(QApplication::activeWindow(), frame());
    QVERIFY(pans());
}

// A malformed file named on the command line: the warning shows over the maximised window,
// centred on it, not over a small window that grows once the box is gone.
void WindowSystemTest::startupWarningOverTheMaximisedWindow() {
    QWidget* parentWhenShown = nullptr;
    bool maximisedWhenShown = false;
    QRect settledFrame, settledBox;
    QRect area;
    WhenModal<QMessageBox>([&](QMessageBox& box, bool settled) {
        QWidget* parent = box.parentWidget();
        if (!settled) {
            parentWhenShown = parent;
            maximisedWhenShown = parent && parent->isVisible() && parent->isMaximized();
            return;
        }
        if (parent) {
            settledFrame = parent->frameGeometry();
            area = parent->screen()->availableGeometry();
        }
        settledBox = box.frameGeometry();
        box.button(QMessageBox::Ok)->click();
    });
    m_app = StartApp({"bad.layout"});
    QVERIFY(m_app->m_pMainWnd);
    QVERIFY(parentWhenShown == m_app->m_pMainWnd);
    QVERIFY(maximisedWhenShown);
    // The frame covers the screen's free area while the box is up, and the box sits on it,
    // about its middle.
    QVERIFY2(settledFrame.width() >= area.width() - 2 && settledFrame.height() >= area.height() - 2,
             qPrintable(QStringLiteral("%1x%2 in %3x%4")
                            .arg(settledFrame.width())
                            .arg(settledFrame.height())
                            .arg(area.width())
                            .arg(area.height())));
    QVERIFY(settledFrame.contains(settledBox));
    const QPoint off = settledBox.center() - settledFrame.center();
    QVERIFY2(std::abs(off.x()) <= settledFrame.width() / 5 &&
                 std::abs(off.y()) <= settledFrame.height() / 5,
             qPrintable(QStringLiteral("box %1 px off the centre").arg(off.manhattanLength())));
}

// File > Open: the whole dialog, its title bar and its buttons inside the screen's free area,
// also where the scale factor makes the screen small.
void WindowSystemTest::openDialogFitsTheScreen() {
    Start({"sq.layout"});
    QRect dialogFrame, area;
    QList<QRect> buttons;
    WhenModal<QFileDialog>([&](QFileDialog& dlg, bool settled) {
        if (!settled)
            return;
        dialogFrame = dlg.frameGeometry();
        area = dlg.screen()->availableGeometry();
        for (QPushButton* b : dlg.findChildren<QPushButton*>()) {
            if (b->isVisible())
                buttons.append(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()));
        }
        dlg.reject();
    });
    QVERIFY(Xdo({"key", "ctrl+o"}));
    QTRY_VERIFY_WITH_TIMEOUT(!dialogFrame.isNull(), 10000);
    const auto text = [](QRect r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    QVERIFY2(area.contains(dialogFrame),
             qPrintable(QStringLiteral("%1 in %2").arg(text(dialogFrame), text(area))));
    QVERIFY(buttons.size() >= 2); // open and cancel
    for (const QRect& b : buttons)
        QVERIFY2(area.contains(b), qPrintable(text(b)));
}

QTEST_MAIN(WindowSystemTest)
#include "WindowSystemTest.moc"
