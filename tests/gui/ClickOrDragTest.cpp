// A click on the view against a short drag, as the window system delivers them: the pointer
// moved and the buttons pressed through XTest (xdotool), under a window manager. A widget-level
// event says nothing of what a user's hand does.
#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "GuiTestSupport.h"
#include "core/GraphDrawingPlan.h"
#include "doc/QuorimapDoc.h"
#include "view/QuorimapView.h"

using namespace Qt::StringLiterals;

namespace {

// Four vertices far apart, none joined.
const QByteArray kFour = "4 0\n0 0\n10 0\n0 10\n10 10\n";

// Runs xdotool with `args`; false when it fails.
bool XTest(const QStringList& args) {
    const QString tool = QStandardPaths::findExecutable(u"xdotool"_s);
    if (tool.isEmpty())
        return false;
    return QProcess::execute(tool, args) == 0;
}

} // namespace

class ClickOrDragTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void gestures_data();
    void gestures();
    void escapeFromTheKeyboardClears();

private:
    CMainFrame* frame() const { return Frame(*m_app); }
    CQuorimapView* view() const { return static_cast<CQuorimapView*>(frame()->GetActiveView()); }
    // Vertex v's dot on the screen.
    QPoint screenPoint(int32_t v) const {
        drawing::DrawingPlan plan;
        const QSize size = view()->DeviceClientSize();
        plan.Prepare(*view()->GetDocument()->Graph(), {size.width(), size.height()},
                     DrawControl{view()->GetViewTransform()}, 1);
        const drawing::Point p = plan.PositionAt(v);
        const QPointF logical = QPointF(p.x, p.y) / view()->devicePixelRatioF();
        return view()->mapToGlobal(logical.toPoint() + view()->contentsRect().topLeft());
    }
    static QStringList At(QPoint p) {
        return {u"mousemove"_s, QString::number(p.x()), QString::number(p.y())};
    }
    // The pointer on vertex v's dot, and the view told of it. Under load a press sent soon after
    // the window came up sometimes reached no widget at all; once the view has seen the
    // pointer there, it does.
    void pointAt(int32_t v) {
        QVERIFY(XTest(At(screenPoint(v))));
        QTRY_COMPARE(view()->HoveredVertex(), v);
    }
    // Every event the gesture made has arrived once the pointer's last move, to vertex 4's dot,
    // shows in the view.
    void drain() { pointAt(3); }

    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<CQuorimapApp> m_app;
};

void ClickOrDragTest::initTestCase() {
    if (QGuiApplication::platformName() != u"xcb"_s)
        QSKIP("needs an X server: runs as ClickOrDragTest.xvfb");
    QVERIFY2(!QStandardPaths::findExecutable(u"xdotool"_s).isEmpty(),
             "xdotool not found; scripts/setup.sh installs it");
}

void ClickOrDragTest::init() {
    m_folder = std::make_unique<TestFolder>();
    m_folder->Write("four.layout", kFour);
    m_app = StartApp({"four.layout"});
    QVERIFY(m_app->m_pMainWnd);
    QVERIFY(QTest::qWaitForWindowExposed(frame()));
    frame()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame()));
    // The window manager maximises the window after it shows: the dots are where they stay
    // once its place has been still for a while.
    QTRY_VERIFY(frame()->isMaximized());
    // Still means the same place on the screen for 200 ms, within a time limit on a loaded
    // machine: the window manager may move the frame as well as size it.
    const auto placeOnScreen = [this] {
        return QRect(view()->mapToGlobal(QPoint(0, 0)), view()->size());
    };
    QDeadlineTimer settled(20000);
    for (QRect last; last != placeOnScreen() || view()->IsDrawing();) {
        QVERIFY2(!settled.hasExpired(), "the window did not come to rest within 20 s");
        last = placeOnScreen();
        QTest::qWait(200);
    }
    QTRY_VERIFY(view()->IndexReady() && !view()->IsDrawing());
    QVERIFY(view()->GetViewTransform().IsFitted());
}

void ClickOrDragTest::cleanup() {
    m_app.reset();
    m_folder.reset();
}

void ClickOrDragTest::gestures_data() {
    QTest::addColumn<QList<QPoint>>("moves"); // with the button down, from vertex 1's dot
    QTest::addColumn<bool>("selects");        // vertex 1
    QTest::addColumn<bool>("pans");
    const int far = QApplication::startDragDistance() + 20;
    QTest::newRow("a click") << QList<QPoint>{} << true << false;
    QTest::newRow("a click that moves a pixel") << QList<QPoint>{{1, 0}} << true << false;
    QTest::newRow("a click that wanders three pixels")
        << QList<QPoint>{{1, 1}, {3, -2}, {2, 3}} << true << false;
    QTest::newRow("four pixels: no click, and short of a pan")
        << QList<QPoint>{{4, 0}} << false << (4 >= QApplication::startDragDistance());
    QTest::newRow("a drag") << QList<QPoint>{{5, 2}, {far, 5}} << false << true;
}

void ClickOrDragTest::gestures() {
    QFETCH(QList<QPoint>, moves);
    QFETCH(bool, selects);
    QFETCH(bool, pans);
    pointAt(0);
    const QPoint from = screenPoint(0);
    QStringList args = At(from);
    args << u"mousedown"_s << u"1"_s;
    for (const QPoint& d : moves)
        args << u"sleep"_s << u"0.05"_s << At(from + d);
    args << u"sleep"_s << u"0.05"_s << u"mouseup"_s << u"1"_s;
    QVERIFY(XTest(args));
    if (pans) // the dots move: the marker's place is known once they have
        QTRY_VERIFY(!view()->GetViewTransform().IsFitted());
    drain();
    QCOMPARE(view()->SelectedVertex(), selects ? 0 : -1);
    QCOMPARE(!view()->GetViewTransform().IsFitted(), pans);
    // Nothing panned: no zoom note in the title.
    if (!pans)
        QCOMPARE(frame()->windowTitle(), u"four.layout - "_s);
}

void ClickOrDragTest::escapeFromTheKeyboardClears() {
    pointAt(1);
    QVERIFY(XTest(At(screenPoint(1)) << u"click"_s << u"1"_s));
    drain();
    QCOMPARE(view()->SelectedVertex(), 1);
    QVERIFY(XTest({u"key"_s, u"Escape"_s}));
    QTRY_COMPARE(view()->SelectedVertex(), -1);
}

QTEST_MAIN(ClickOrDragTest)
#include "ClickOrDragTest.moc"
