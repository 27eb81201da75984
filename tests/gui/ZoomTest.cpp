// Zoom and pan on the view: the wheel, the keys, a drag, the three commands and their greying,
// the zoom in the title, and which document changes keep the place and which fit again.
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

#include "GuiTestSupport.h"
#include "PrintTestSupport.h"
#include "doc/QuorimapDoc.h"
#include "framework/CommandUI.h"
#include "framework/PrintPreview.h"
#include "res/ResourceIds.h"
#include "view/QuorimapView.h"

using namespace res;

Q_DECLARE_METATYPE(ViewTransform)

namespace {

bool Same(const ViewTransform& a, const ViewTransform& b) {
    const auto near = [](double x, double y) {
        return std::abs(x - y) <= 1e-9 * (1 + std::abs(y));
    };
    return near(a.scale, b.scale) && near(a.offsetX, b.offsetX) && near(a.offsetY, b.offsetY);
}

QString Text(const ViewTransform& t) {
    return QStringLiteral("{%1, %2, %3}")
        .arg(t.scale, 0, 'g', 17)
        .arg(t.offsetX, 0, 'g', 17)
        .arg(t.offsetY, 0, 'g', 17);
}

// Where the fitted drawing's point `fitted` (device pixels) is shown under t.
QPointF Shown(const ViewTransform& t, QPointF fitted) {
    return {fitted.x() * t.scale + t.offsetX, fitted.y() * t.scale + t.offsetY};
}
QPointF FittedAt(const ViewTransform& t, QPointF shown) {
    return {(shown.x() - t.offsetX) / t.scale, (shown.y() - t.offsetY) / t.scale};
}

// Holds every drawing started from now on until it is cancelled or the gate opens.
struct Gate {
    std::atomic<bool> open = false;
    Gate() {
        View::SetPaintJobHook([this](PaintJob job) {
            return [this, job = std::move(job)](QImage& image, const DrawControl& control) {
                while (!open && !control.Cancelled())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return control.Cancelled() ? DrawStatus::Cancelled : job(image, control);
            };
        });
    }
    ~Gate() {
        open = true;
        View::SetPaintJobHook({});
    }
};

// The box around everything that is not white.
std::optional<QRect> InkBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                box |= QRect(x, y, 1, 1);
    return box.isNull() ? std::nullopt : std::optional(box);
}

} // namespace

class ZoomTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void wheelZoomsAboutThePointer_data();
    void wheelZoomsAboutThePointer();
    void keysZoomAboutTheCentre_data();
    void keysZoomAboutTheCentre();
    void zoomOutStopsAtTheFittedView();
    void zoomInGoesDeepAndStops();
    void greyingFollowsTheZoom();
    void keyWorksAfterTheMenuGreyedIt();
    void dragPans();
    void panKeepsTheCentreOnTheDrawing();
    void arrowKeysPanByATenth_data();
    void arrowKeysPanByATenth();
    void titleShowsTheZoom_data();
    void titleShowsTheZoom();
    void titleDuringPrintPreview();
    void zoomInGreyedWithoutAGraph();
    void resizeKeepsThePlaceInTheMiddle();
    void documentChanges_data();
    void documentChanges();
    void lastDrawingMovesUntilTheNewOneIsDone();
    void slowDrawingsDoNotHoldUpAPan();

private:
    CMainFrame* frame() const { return Frame(*m_app); }
    CQuorimapView* view() const { return static_cast<CQuorimapView*>(frame()->GetActiveView()); }
    ViewTransform transform() const { return view()->GetViewTransform(); }
    // A client-area point in device pixels, as the widget's own position.
    QPoint widgetPoint(QPointF device) const {
        return (device / view()->devicePixelRatioF()).toPoint() + view()->contentsRect().topLeft();
    }
    QPointF centre() const {
        const QSize s = view()->DeviceClientSize();
        return {s.width() / 2.0, s.height() / 2.0};
    }
    void wheel(QPoint at, int delta) {
        QWheelEvent e(at, view()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view(), &e);
    }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, view()->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view(), &e);
    }
    // The client area as the window shows it now.
    QImage shown() const {
        const QRect client = view()->contentsRect();
        return view()->grab().toImage().copy(client).convertToFormat(QImage::Format_RGB32);
    }
    bool enabled(int id) {
        CommandUI ui(id);
        frame()->Router().Update(ui);
        return ui.IsEnabled();
    }

    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<CQuorimapApp> m_app;
};

void ZoomTest::init() {
    m_folder = std::make_unique<TestFolder>();
    m_folder->Write("sq.layout", kSquare);
    m_folder->Write("tri.layout", kTriangle);
    m_app = StartApp({"sq.layout"});
    QVERIFY(m_app->m_pMainWnd);
    frame()->resize(800, 600);
    QVERIFY(QTest::qWaitForWindowExposed(frame()));
    QApplication::setActiveWindow(frame());
    view()->setFocus();
    QVERIFY(transform().IsFitted());
}

void ZoomTest::cleanup() {
    m_app.reset();
    m_folder.reset();
}

void ZoomTest::wheelZoomsAboutThePointer_data() {
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<double>("scale");
    QTest::newRow("one notch in") << QList<int>{120} << 1.25;
    QTest::newRow("two notches in") << QList<int>{120, 120} << 1.5625;
    QTest::newRow("half a notch") << QList<int>{60} << std::sqrt(1.25);
    QTest::newRow("in three, out one") << QList<int>{360, -120} << 1.5625;
    QTest::newRow("out at the fitted view") << QList<int>{-120} << 1.0;
    QTest::newRow("in and out again") << QList<int>{120, 120, -240} << 1.0;
}

void ZoomTest::wheelZoomsAboutThePointer() {
    QFETCH(QList<int>, deltas);
    QFETCH(double, scale);
    const QPointF at(150, 100);
    for (int delta : deltas) {
        const ViewTransform before = transform();
        const QPointF under = FittedAt(before, at);
        wheel(widgetPoint(at), delta);
        if (!transform().IsFitted()) {
            const QPointF shown = Shown(transform(), under);
            QVERIFY2(std::abs(shown.x() - at.x()) < 1e-6 && std::abs(shown.y() - at.y()) < 1e-6,
                     qPrintable(Text(transform())));
        }
    }
    QVERIFY2(std::abs(transform().scale - scale) < 1e-12, qPrintable(Text(transform())));
    if (scale == 1.0) // back at the fitted view, not at a panned one
        QVERIFY2(transform().IsFitted(), qPrintable(Text(transform())));
}

void ZoomTest::keysZoomAboutTheCentre_data() {
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<int>("steps"); // of 1.25 from two steps in; -2 is the fitted view
    QTest::newRow("Ctrl++") << (Qt::CTRL | Qt::Key_Plus) << 1;
    QTest::newRow("Ctrl+=") << (Qt::CTRL | Qt::Key_Equal) << 1;
    QTest::newRow("Ctrl+-") << (Qt::CTRL | Qt::Key_Minus) << -1;
    QTest::newRow("Ctrl+0") << (Qt::CTRL | Qt::Key_0) << -2;
}

void ZoomTest::keysZoomAboutTheCentre() {
    QFETCH(QKeyCombination, key);
    QFETCH(int, steps);
    // Off centre first, so that the centre's staying put is not the pan's doing.
    wheel(widgetPoint({100, 80}), 240);
    QTest::qWait(0); // the frame's idle pass, which brings the keys up to date
    const QPointF c = centre();
    const QPointF under = FittedAt(transform(), c);
    QTest::keyClick(frame(), key.key(), key.keyboardModifiers());
    QVERIFY2(std::abs(transform().scale - std::pow(1.25, 2 + steps)) < 1e-12,
             qPrintable(Text(transform())));
    if (steps == -2) {
        QVERIFY(transform().IsFitted());
    } else {
        const QPointF shown = Shown(transform(), under);
        QVERIFY(std::abs(shown.x() - c.x()) < 1e-6 && std::abs(shown.y() - c.y()) < 1e-6);
    }
}

void ZoomTest::zoomOutStopsAtTheFittedView() {
    wheel(widgetPoint({10, 10}), 120);
    view()->PanBy({-37, 12});
    for (int i = 0; i < 3; ++i)
        view()->OnZoomOut();
    QVERIFY2(transform().IsFitted(), qPrintable(Text(transform())));
    QVERIFY(!frame()->OnCommand(ID_VIEW_ZOOM_OUT)); // greyed now
}

void ZoomTest::zoomInGoesDeepAndStops() {
    int steps = 0;
    while (frame()->OnCommand(ID_VIEW_ZOOM_IN))
        QVERIFY(++steps < 200);
    QCOMPARE(transform().scale, CQuorimapView::kMaxZoom);
    QVERIFY(transform().scale >= std::ldexp(1.0, 20));
    QVERIFY(!enabled(ID_VIEW_ZOOM_IN));
    // Still about the centre at the deepest zoom.
    const QPointF c = centre();
    QVERIFY(std::abs(transform().offsetX - c.x() * (1 - transform().scale)) < 1e-3);
    QVERIFY(frame()->OnCommand(ID_VIEW_ZOOM_FIT));
    QVERIFY(transform().IsFitted());
}

void ZoomTest::greyingFollowsTheZoom() {
    QMenu* menu = FindMenu(frame(), "查看(&V)");
    const auto check = [&](bool zoomed) {
        OpenMenu(menu);
        QVERIFY(frame()->GetAction(ID_VIEW_ZOOM_IN)->isEnabled());
        QCOMPARE(frame()->GetAction(ID_VIEW_ZOOM_OUT)->isEnabled(), zoomed);
        QCOMPARE(frame()->GetAction(ID_VIEW_ZOOM_FIT)->isEnabled(), zoomed);
        CloseMenu(menu);
    };
    check(false);
    QVERIFY(frame()->OnCommand(ID_VIEW_ZOOM_IN));
    check(true);
    QVERIFY(frame()->OnCommand(ID_VIEW_ZOOM_FIT));
    check(false);
    view()->PanBy({5, 0}); // panned at the fitted scale: one can go back
    check(true);
}

// The menu greyed Ctrl+- at the fitted view; after the wheel zoomed in, the key works without
// the menu opening again.
void ZoomTest::keyWorksAfterTheMenuGreyedIt() {
    QMenu* menu = FindMenu(frame(), "查看(&V)");
    OpenMenu(menu);
    QVERIFY(!frame()->GetAction(ID_VIEW_ZOOM_OUT)->isEnabled());
    CloseMenu(menu);
    QTest::qWait(0);
    wheel(widgetPoint({40, 40}), 120);
    QTRY_VERIFY(frame()->GetAction(ID_VIEW_ZOOM_OUT)->isEnabled());
    QApplication::setActiveWindow(frame()); // the closed drop-down was the active window
    QTest::keyClick(frame(), Qt::Key_Minus, Qt::ControlModifier);
    QVERIFY(transform().IsFitted());
}

void ZoomTest::dragPans() {
    view()->OnZoomIn();
    const ViewTransform start = transform();
    const QPoint from = widgetPoint({200, 150});
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, from + QPoint(10, 5), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, from + QPoint(30, -20), Qt::NoButton, Qt::LeftButton);
    QVERIFY(Same(transform(), {start.scale, start.offsetX + 30, start.offsetY - 20}));
    mouse(QEvent::MouseButtonRelease, from + QPoint(30, -20), Qt::LeftButton, Qt::NoButton);
    // Moving without the button pans no more; nor does a drag with the right button.
    mouse(QEvent::MouseMove, from + QPoint(90, 90), Qt::NoButton, Qt::NoButton);
    mouse(QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton);
    mouse(QEvent::MouseMove, from + QPoint(50, 50), Qt::NoButton, Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, from + QPoint(50, 50), Qt::RightButton, Qt::NoButton);
    QVERIFY(Same(transform(), {start.scale, start.offsetX + 30, start.offsetY - 20}));
}

void ZoomTest::panKeepsTheCentreOnTheDrawing() {
    for (int i = 0; i < 3; ++i)
        view()->OnZoomIn();
    const QSize size = view()->DeviceClientSize();
    for (QPointF far : {QPointF(1e6, 0), QPointF(-1e6, 1e6), QPointF(0, -1e6)}) {
        view()->PanBy(far);
        // The window's centre lies on the zoomed client area: at its edge, at most.
        const QPointF under = FittedAt(transform(), centre());
        QVERIFY2(under.x() >= -1e-9 && under.x() <= size.width() + 1e-9 && under.y() >= -1e-9 &&
                     under.y() <= size.height() + 1e-9,
                 qPrintable(Text(transform())));
        QVERIFY(std::abs(under.x() - size.width() / 2.0) > size.width() / 2.0 - 1e-6 ||
                std::abs(under.y() - size.height() / 2.0) > size.height() / 2.0 - 1e-6);
    }
}

void ZoomTest::arrowKeysPanByATenth_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("dx"); // tenths of the width the drawing moves, in whole pixels
    QTest::addColumn<int>("dy");
    QTest::newRow("left") << int(Qt::Key_Left) << 1 << 0;
    QTest::newRow("right") << int(Qt::Key_Right) << -1 << 0;
    QTest::newRow("up") << int(Qt::Key_Up) << 0 << 1;
    QTest::newRow("down") << int(Qt::Key_Down) << 0 << -1;
}

void ZoomTest::arrowKeysPanByATenth() {
    QFETCH(int, key);
    QFETCH(int, dx);
    QFETCH(int, dy);
    view()->OnZoomIn();
    const ViewTransform start = transform();
    const QSize size = view()->DeviceClientSize();
    QTest::keyClick(view(), Qt::Key(key));
    QTest::keyClick(view(), Qt::Key(key));
    QVERIFY2(
        Same(transform(), {start.scale, start.offsetX + 2 * dx * std::round(size.width() / 10.0),
                           start.offsetY + 2 * dy * std::round(size.height() / 10.0)}),
        qPrintable(Text(transform())));
    // With a modifier the arrows are not ours.
    QTest::keyClick(view(), Qt::Key(key), Qt::ShiftModifier);
    QTest::keyClick(view(), Qt::Key(key), Qt::ControlModifier);
    QVERIFY(
        Same(transform(), {start.scale, start.offsetX + 2 * dx * std::round(size.width() / 10.0),
                           start.offsetY + 2 * dy * std::round(size.height() / 10.0)}));
}

void ZoomTest::titleShowsTheZoom_data() {
    QTest::addColumn<int>("steps"); // of 1.25; -1 zooms in as far as it goes
    QTest::addColumn<QString>("title");
    QTest::newRow("fitted") << 0 << "sq.layout - ";
    QTest::newRow("one step") << 1 << "sq.layout (125%) - ";
    QTest::newRow("two steps") << 2 << "sq.layout (156%) - ";
    QTest::newRow("four digits") << 20 << "sq.layout (8674%) - ";
    QTest::newRow("ten thousands") << 21 << "sq.layout (1.084万%) - ";
    QTest::newRow("hundred thousands") << 41 << "sq.layout (94.04万%) - ";
    QTest::newRow("last before 亿") << 61 << "sq.layout (8157万%) - ";
    QTest::newRow("hundred millions") << 62 << "sq.layout (1.02亿%) - ";
    QTest::newRow("deepest") << -1 << "sq.layout (16.78亿%) - ";
}

void ZoomTest::titleShowsTheZoom() {
    QFETCH(int, steps);
    QFETCH(QString, title);
    if (steps < 0) {
        while (frame()->OnCommand(ID_VIEW_ZOOM_IN)) {
        }
    }
    for (int i = 0; i < steps; ++i)
        QVERIFY(frame()->OnCommand(ID_VIEW_ZOOM_IN));
    QCOMPARE(frame()->windowTitle(), title);
    QVERIFY(frame()->windowTitle().size() <= QStringLiteral("sq.layout (99.99亿%) - ").size());
    QCOMPARE(frame()->OnCommand(ID_VIEW_ZOOM_FIT), steps != 0);
    QCOMPARE(frame()->windowTitle(), QStringLiteral("sq.layout - "));
    view()->PanBy({3, 4}); // panned at the fitted scale
    QCOMPARE(frame()->windowTitle(), QStringLiteral("sq.layout (100%) - "));
}

// The preview shows the fitted page, whatever the window's zoom; closed, the zoom is back.
void ZoomTest::titleDuringPrintPreview() {
    m_app->GetPrinting().SetPrinter(printtest::PdfPrinter(m_folder->dir.filePath("p.pdf")));
    view()->OnZoomIn();
    QCOMPARE(frame()->windowTitle(), QStringLiteral("sq.layout (125%) - "));
    QVERIFY(frame()->OnCommand(ID_FILE_PRINT_PREVIEW));
    QVERIFY(view()->GetPrintPreview());
    QCOMPARE(frame()->windowTitle(), QStringLiteral("sq.layout - "));
    view()->ClosePrintPreview();
    QCOMPARE(frame()->windowTitle(), QStringLiteral("sq.layout (125%) - "));
}

// Without a graph there is nothing to zoom into: the item and its keys do nothing, as the
// other two zoom items.
void ZoomTest::zoomInGreyedWithoutAGraph() {
    QVERIFY(frame()->OnCommand(ID_FILE_NEW));
    QVERIFY(view()->DrawsNothing());
    QTest::qWait(0); // the idle pass that brings the keys up to date
    QCOMPARE(QApplication::activeWindow(), frame());
    QTest::keyClick(frame(), Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(frame(), Qt::Key_Equal, Qt::ControlModifier);
    wheel(widgetPoint({40, 40}), 120);
    QVERIFY(!frame()->OnCommand(ID_VIEW_ZOOM_IN));
    QVERIFY(transform().IsFitted());
    QCOMPARE(frame()->windowTitle(), QStringLiteral("Quorimap - "));
    QMenu* menu = FindMenu(frame(), "查看(&V)");
    OpenMenu(menu);
    for (int id : {ID_VIEW_ZOOM_IN, ID_VIEW_ZOOM_OUT, ID_VIEW_ZOOM_FIT})
        QVERIFY(!frame()->GetAction(id)->isEnabled());
    CloseMenu(menu);
    // A graph again: the same key zooms in.
    FileDialogStub dialog;
    dialog.answers = QStringList{m_folder->dir.filePath("tri.layout")};
    QVERIFY(frame()->OnCommand(ID_FILE_OPEN));
    QVERIFY(!view()->DrawsNothing());
    QTRY_VERIFY(frame()->GetAction(ID_VIEW_ZOOM_IN)->isEnabled());
    QApplication::setActiveWindow(frame()); // the closed drop-down was the active window
    QTest::keyClick(frame(), Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(transform().scale, 1.25);
}

void ZoomTest::resizeKeepsThePlaceInTheMiddle() {
    // Where the window's centre falls on the fitted square, in parts of its side.
    const auto place = [this] {
        const QSize size = view()->DeviceClientSize();
        const double side = 0.9 * std::min(size.width(), size.height());
        const QPointF corner((size.width() - side) / 2, (size.height() - side) / 2);
        return (FittedAt(transform(), centre()) - corner) / side;
    };
    wheel(widgetPoint({60, 70}), 360);
    view()->PanBy({-15, 40});
    const QPointF before = place();
    const double scale = transform().scale;
    const QSize oldSize = view()->DeviceClientSize();
    frame()->resize(1000, 500);
    QTRY_VERIFY(view()->DeviceClientSize() != oldSize);
    QCOMPARE(transform().scale, scale);
    const QPointF after = place();
    QVERIFY2(std::abs(after.x() - before.x()) < 1e-9 && std::abs(after.y() - before.y()) < 1e-9,
             qPrintable(QStringLiteral("%1,%2 -> %3,%4")
                            .arg(before.x())
                            .arg(before.y())
                            .arg(after.x())
                            .arg(after.y())));
    // The fitted view stays fitted.
    QVERIFY(frame()->OnCommand(ID_VIEW_ZOOM_FIT));
    frame()->resize(700, 650);
    QVERIFY(transform().IsFitted());
}

void ZoomTest::documentChanges_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("keeps");
    QTest::newRow("reload") << ID_FILE_RELOAD << true;
    QTest::newRow("open") << ID_FILE_OPEN << false;
    QTest::newRow("new") << ID_FILE_NEW << false;
    QTest::newRow("recent file") << ID_FILE_MRU_FILE1 << false;
}

void ZoomTest::documentChanges() {
    QFETCH(int, command);
    QFETCH(bool, keeps);
    FileDialogStub dialog;
    dialog.answers = {m_folder->dir.filePath("tri.layout")};
    if (command == ID_FILE_MRU_FILE1) { // sq.layout is the document; make tri.layout the newest
        m_app->AddToRecentFileList(m_folder->dir.filePath("tri.layout"));
    }
    m_folder->Write("sq.layout", kTriangle); // what a reload reads
    view()->OnZoomIn();
    view()->PanBy({-20, 10});
    const ViewTransform zoomed = transform();
    const QString title = frame()->windowTitle();
    MessageRecorder messages;
    QVERIFY(frame()->OnCommand(command));
    QVERIFY2(messages.boxes.isEmpty(), qPrintable(messages.Texts().join('\n')));
    QCOMPARE(view()->GetDocument()->Graph()->VertexCount(), command == ID_FILE_NEW ? 0 : 3);
    if (keeps) {
        QVERIFY(Same(transform(), zoomed));
        QCOMPARE(frame()->windowTitle(), title);
    } else {
        QVERIFY2(transform().IsFitted(), qPrintable(Text(transform())));
        QVERIFY(!frame()->windowTitle().contains('%'));
    }
}

// While a drag or a zoom draws anew, the window shows the last drawing moved to where it now
// belongs, and blank where it has nothing.
void ZoomTest::lastDrawingMovesUntilTheNewOneIsDone() {
    shown();
    QTRY_VERIFY(!view()->IsDrawing());
    const QImage before = shown();
    const std::optional<QRect> ink = InkBox(before);
    QVERIFY(ink);
    Gate gate;

    view()->PanBy({30, 20});
    const QImage moved = shown();
    QVERIFY(view()->IsDrawing());
    QCOMPARE(moved.size(), before.size());
    for (int y = 0; y < moved.height(); ++y) {
        for (int x = 0; x < moved.width(); ++x) {
            const QRgb expected =
                x >= 30 && y >= 20 ? before.pixel(x - 30, y - 20) : qRgb(255, 255, 255);
            if (moved.pixel(x, y) != expected)
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
        }
    }

    // Twice the zoom about the client area's corner: the picture twice as large, from there.
    view()->ZoomAbout(2.0, {0, 0});
    const std::optional<QRect> zoomed = InkBox(shown());
    QVERIFY(zoomed);
    const QRect expected((ink->left() + 30) * 2, (ink->top() + 20) * 2, ink->width() * 2,
                         ink->height() * 2);
    QVERIFY2(std::abs(zoomed->left() - expected.left()) <= 2 &&
                 std::abs(zoomed->top() - expected.top()) <= 2 &&
                 std::abs(zoomed->right() - std::min(expected.right(), before.width() - 1)) <= 2 &&
                 std::abs(zoomed->bottom() - std::min(expected.bottom(), before.height() - 1)) <= 2,
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(zoomed->left())
                            .arg(zoomed->top())
                            .arg(zoomed->width())
                            .arg(zoomed->height())));
    gate.open = true;
    QTRY_VERIFY(!view()->IsDrawing());
}

// After a drawing that took longer than a paint waits, a pan shows the moved last drawing at
// once instead of waiting for the new one. Each drawing marks its corner pixel.
void ZoomTest::slowDrawingsDoNotHoldUpAPan() {
    std::atomic<int> delayMs = 100;
    SlowDrawingsMarkTheirCorner(delayMs);
    view()->Invalidate();
    shown();
    QTRY_VERIFY(!view()->IsDrawing());
    QCOMPARE(shown().pixel(0, 0), qRgb(255, 0, 0));

    delayMs = 0;
    view()->PanBy({30, 20});
    const QImage moved = shown();
    QCOMPARE(moved.pixel(0, 0), qRgb(255, 255, 255)); // nothing drawn there yet
    QCOMPARE(moved.pixel(30, 20), qRgb(255, 0, 0));   // the last drawing's corner
    QTRY_VERIFY(!view()->IsDrawing());
    QCOMPARE(shown().pixel(0, 0), qRgb(255, 0, 0));
    View::SetPaintJobHook({});
}

QTEST_MAIN(ZoomTest)
#include "ZoomTest.moc"
