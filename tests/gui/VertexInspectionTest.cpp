// Asking the drawing in the window: the vertex under the pointer in the message pane, the
// selection and its highlight over the drawing, Edit > Find vertex and View > Graph information.
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "GuiTestSupport.h"
#include "PrintTestSupport.h"
#include "app/FindVertexDlg.h"
#include "app/GraphInfoDlg.h"
#include "core/GraphDrawingPlan.h"
#include "core/Incidence.h"
#include "core/WorkerPool.h"
#include "doc/QuorimapDoc.h"
#include "draw/GraphImage.h"
#include "draw/VertexHighlight.h"
#include "framework/CommandUI.h"
#include "framework/PrintPreview.h"
#include "res/ResourceIds.h"
#include "view/QuorimapView.h"

using namespace res;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ViewTransform)

namespace {

// Seven vertices, numbered as in the file (1-based):
//   1 (0, 0)        lists 2 3          joined to 2, 3, 5          3 neighbours
//   2 (0.25, -3.5)  lists 1 1 2 9      a repeat, itself, 9 > n    1
//   3 (10, 10)      lists nothing      listed by 1 and 4          2
//   4 (10, 10)      lists 3            on 3, listed by 7          2
//   5 (0.1, 0.001)  lists 1                                       1
//   6 (1/3, 5)      isolated                                      0
//   7 (5, -2)       lists 4                                       1
const QByteArray kInspect = "% inspection\n7 10\n"
                            "0 0 2 3\n"
                            "0.25 -3.5 1 1 2 9\n"
                            "10 10\n"
                            "10 10 3\n"
                            "0.1 0.001 1\n"
                            "0.333333333333333314829616256247 5\n"
                            "5 -2 4\n";
// The same file with one vertex fewer and one more.
const QByteArray kInspectSix = "6 10\n0 0 2 3\n0.25 -3.5 1\n10 10\n10 10 3\n0.1 0.001 1\n"
                               "0.5 5\n";
const QByteArray kInspectEight = "8 10\n0 0 2 3\n0.25 -3.5 1\n10 10\n10 10 3\n0.1 0.001 1\n"
                                 "0.5 5\n5 -2 4\n9 9 7\n";
// A star around vertex 1 in the middle of a wide box, its rim close by; vertex 6 far away
// and alone; 7 and 8 at opposite corners, joined to each other.
const QByteArray kStar = "8 10\n50 50 2 3 4 5\n51 50\n49 50\n50 51.5\n50 49\n"
                         "90 10\n0 0 8\n100 100\n";

// The dot of each vertex as the drawing places it, and whether it is drawn.
struct Dots {
    drawing::DrawingPlan plan;
    Dots(const GraphModel& graph, QSize size, const ViewTransform& view) {
        plan.Prepare(graph, {size.width(), size.height()}, DrawControl{view}, 1);
    }
    drawing::Point At(int32_t v) const { return plan.PositionAt(v); }
    // A plain search: the nearest drawn dot within 4 pixels, the lower number on a tie.
    int32_t Nearest(QPointF p, bool* tie = nullptr) const {
        int32_t best = -1;
        double bestD = 16.0;
        for (int32_t v = 0; v < plan.Count(); ++v) {
            const drawing::Point d = At(v);
            if (!plan.DotShows(d))
                continue;
            const double dd = (d.x - p.x()) * (d.x - p.x()) + (d.y - p.y()) * (d.y - p.y());
            if (dd <= bestD && best >= 0 && dd == bestD && tie &&
                (At(best).x != d.x || At(best).y != d.y))
                *tie = true;
            if (dd < bestD || (dd == bestD && best < 0)) {
                best = v;
                bestD = dd;
            }
        }
        return best;
    }
};

// Every thread of the shared pool held in a batch of the test's own until the end, so that a
// count started meanwhile waits at its first batch: the pool runs one batch at a time.
class HeldPool {
public:
    HeldPool()
        : m_holder([this] {
              WorkerPool::Shared().Run(WorkerPool::Shared().Threads(), [this](int64_t) {
                  std::unique_lock lock(m_mutex);
                  m_started = true;
                  m_changed.notify_all();
                  m_changed.wait(lock, [this] { return m_released; });
              });
          }) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_started; });
    }
    ~HeldPool() {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
        m_holder.join();
    }
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started = false;
    bool m_released = false;
    std::thread m_holder;
};

// How every count of the graph-information dialog ended: with figures or without, and whether
// its flag was raised then.
class CountRecorder {
public:
    struct Outcome {
        bool counted = false;
        bool cancelled = false;
    };
    CountRecorder() {
        CGraphInfoDlg::SetCountHook(
            [this](const CGraphInfoDlg::CountWork& count, const std::atomic<bool>& cancel) {
                {
                    std::lock_guard lock(m_mutex);
                    ++m_started;
                }
                auto figures = count();
                std::lock_guard lock(m_mutex);
                m_ended.push_back({figures.has_value(), cancel.load()});
                return figures;
            });
    }
    ~CountRecorder() { CGraphInfoDlg::SetCountHook({}); }
    CountRecorder(const CountRecorder&) = delete;
    CountRecorder& operator=(const CountRecorder&) = delete;

    int Started() {
        std::lock_guard lock(m_mutex);
        return m_started;
    }
    std::vector<Outcome> Ended() {
        std::lock_guard lock(m_mutex);
        return m_ended;
    }

private:
    std::mutex m_mutex;
    int m_started = 0;
    std::vector<Outcome> m_ended;
};

// The pixels alone, at ratio 1, to compare with an image drawn for them.
QImage Plain(const QImage& image) {
    QImage plain = image.convertToFormat(QImage::Format_RGB32);
    plain.setDevicePixelRatio(1.0);
    return plain;
}

// The graph-information dialog of a view, shown and counting while the test holds the pool:
// the count has begun once counts.Started() is 1, and goes on once `held` is reset.
struct HeldCount {
    HeldCount(CQuorimapView* view, QWidget* parent) : dialog(view, parent) { dialog.show(); }
    ~HeldCount() { held.reset(); } // before the dialog waits for its count
    HeldCount(const HeldCount&) = delete;
    HeldCount& operator=(const HeldCount&) = delete;

    CountRecorder counts;
    std::optional<HeldPool> held{std::in_place};
    CGraphInfoDlg dialog;
};

// A ring large enough for the count's first pass to go to the pool, and small enough (under
// 4 MiB) to be read on one thread.
const QByteArray& BigRing() {
    static const QByteArray ring = RingLayout(50000);
    return ring;
}

} // namespace

class VertexInspectionTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pickingMatchesAPlainSearch_data();
    void pickingMatchesAPlainSearch();
    void statusText_data();
    void statusText();
    void menuPromptsStillWin();
    void highlightIsTheDrawingsOwn_data();
    void highlightIsTheDrawingsOwn();
    void selectingDrawsNoNewDrawing();
    void clicksAndEscape();
    void reloadKeepsTheSelectionIfTheVertexIsThere_data();
    void reloadKeepsTheSelectionIfTheVertexIsThere();
    void printingAndPreviewShowNoSelection();
    void findCentresAndSelects_data();
    void findCentresAndSelects();
    void findAndInfoGreyedWithoutAGraph();
    void graphInformation();
    void graphInformationCountsAgainForANewGraph();
    void graphInformationStopsCountingWhenClosed_data();
    void graphInformationStopsCountingWhenClosed();
    void graphInformationDropsTheCountOfTheOldGraph();

private:
    CMainFrame* frame() const { return Frame(*m_app); }
    CQuorimapView* view() const { return static_cast<CQuorimapView*>(frame()->GetActiveView()); }
    std::shared_ptr<const GraphModel> graph() const { return view()->GetDocument()->Graph(); }
    void start(const QByteArray& layout) {
        m_folder->Write("g.layout", layout);
        m_app = StartApp({"g.layout"});
        QVERIFY(m_app->m_pMainWnd);
        frame()->resize(800, 600);
        QVERIFY(QTest::qWaitForWindowExposed(frame()));
        QApplication::setActiveWindow(frame());
        view()->setFocus();
        settle();
    }
    // Everything in the background done: the index, the listings, the drawing, the overlay.
    void settle() {
        QTRY_VERIFY(view()->IndexReady());
        QTRY_VERIFY(!view()->Inspecting() && !view()->IsDrawing());
        QTRY_VERIFY(view()->SelectedVertex() < 0 || view()->ShowsOverlay());
    }
    qreal ratio() const { return view()->devicePixelRatioF(); }
    // A client-area point in device pixels as the widget's own position, in logical pixels.
    QPointF widgetPoint(QPointF device) const {
        return device / ratio() + QPointF(view()->contentsRect().topLeft());
    }
    QPointF devicePoint(QPointF widget) const {
        return (widget - QPointF(view()->contentsRect().topLeft())) * ratio();
    }
    QPointF pointOf(int32_t v) const {
        const Dots dots(*graph(), view()->DeviceClientSize(), view()->GetViewTransform());
        return widgetPoint(QPointF(dots.At(v).x, dots.At(v).y));
    }
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, view()->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view(), &e);
    }
    void moveTo(QPointF at) { mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
    void click(QPointF at) {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    // The client area as the window shows it, in device pixels (the ratio is whole).
    QImage shown() const {
        const QRect client(view()->contentsRect().topLeft() * ratio(), view()->DeviceClientSize());
        return Plain(view()->grab().toImage().copy(client));
    }
    // The drawing as a whole new image, and with the selection's highlight drawn into it.
    QImage drawing(int32_t selected) const {
        const GraphModel& g = *graph();
        QImage image(view()->DeviceClientSize(), QImage::Format_RGB32);
        image.fill(view()->palette().color(QPalette::Base));
        const DrawControl control{view()->GetViewTransform()};
        QFont font = view()->font(); // labels keep their logical size
        if (ratio() != 1.0)
            font.setPixelSize(qRound(QFontInfo(font).pixelSize() * ratio()));
        DrawGraphImage(g, view()->Options(), image, font, control);
        if (selected >= 0) {
            const auto listers = VerticesListing(g, selected, WorkerPool::Shared(), nullptr);
            DrawVertexHighlight(g, drawing::FindBoundingBox(g, WorkerPool::Shared(), 1), selected,
                                *listers, image, control);
        }
        return image;
    }
    bool enabled(int id) {
        CommandUI ui(id);
        frame()->Router().Update(ui);
        return ui.IsEnabled();
    }
    // Runs the command, answering its modal dialog with `answer` once it shows.
    template <typename Dialog> void withDialog(int id, std::function<void(Dialog&)> answer) {
        bool answered = false;
        QTimer::singleShot(0, frame(), [&] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            answer(*dialog);
            answered = true;
            if (dialog->isVisible()) // a failed check above must not leave it waiting
                dialog->reject();
        });
        QVERIFY(frame()->OnCommand(id));
        QVERIFY(answered);
    }

    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<CQuorimapApp> m_app;
};

void VertexInspectionTest::init() {
    m_folder = std::make_unique<TestFolder>();
}

void VertexInspectionTest::cleanup() {
    View::SetPaintJobHook({});
    m_app.reset();
    m_folder.reset();
}

// Every point within five pixels of every dot, through the view's own pointer events, against
// a search over all dots: under the fitted view, far zoomed in, after a pan, and with dots just
// off the view.
void VertexInspectionTest::pickingMatchesAPlainSearch_data() {
    QTest::addColumn<double>("zoom"); // about vertex 1's dot
    QTest::addColumn<QPointF>("pan");
    QTest::addColumn<bool>("offLeft"); // then vertex 1's dot two pixels left of the view
    QTest::newRow("fitted") << 1.0 << QPointF() << false;
    QTest::newRow("panned at the fitted scale") << 1.0 << QPointF(37, -23) << false;
    QTest::newRow("zoomed in, panned") << 3.0 << QPointF(-91, 55) << false;
    QTest::newRow("far in") << 1048576.0 << QPointF() << false;
    QTest::newRow("a dot just off the view") << 8.0 << QPointF() << true;
}

void VertexInspectionTest::pickingMatchesAPlainSearch() {
    QFETCH(double, zoom);
    QFETCH(QPointF, pan);
    QFETCH(bool, offLeft);
    start(kInspect);
    const auto dotOf = [this](int32_t v) { // where it truly lies, before truncation
        const Dots dots(*graph(), view()->DeviceClientSize(), view()->GetViewTransform());
        return QPointF(dots.plan.RealX(v), dots.plan.RealY(v));
    };
    view()->ZoomAbout(zoom, dotOf(0));
    view()->PanBy(pan);
    if (offLeft)
        view()->PanBy({-dotOf(0).x() - 2, 0});
    settle();
    const QSize size = view()->DeviceClientSize();
    const Dots dots(*graph(), size, view()->GetViewTransform());
    const QRect client(QPoint(), size);
    int probed = 0, hits = 0;
    bool tie = false;
    for (int32_t v = 0; v < dots.plan.Count(); ++v) {
        for (int dy = -5; dy <= 5; ++dy) {
            for (int dx = -5; dx <= 5; ++dx) {
                const QPoint p(dots.At(v).x + dx, dots.At(v).y + dy); // device pixels
                if (!client.contains(p))
                    continue;
                moveTo(widgetPoint(p));
                const int32_t want = dots.Nearest(p, &tie);
                QVERIFY2(view()->HoveredVertex() == want,
                         qPrintable(u"at %1,%2: %3, not %4"_s.arg(p.x())
                                        .arg(p.y())
                                        .arg(view()->HoveredVertex())
                                        .arg(want)));
                ++probed;
                hits += want >= 0;
            }
        }
    }
    QVERIFY(probed > 0);
    QVERIFY(hits > 0 && hits < probed); // both sides of the radius were met
    if (zoom == 1.0 && ratio() == 1.0)
        QVERIFY(tie); // 1 and 5 lie a few pixels apart: somewhere between them they tie
    if (offLeft)
        QVERIFY(!dots.plan.DotShows(dots.At(0)));
}

void VertexInspectionTest::statusText_data() {
    QTest::addColumn<int>("vertex"); // 0-based; the pointer goes to its dot
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<QString>("text");
    QTest::newRow("on 1") << 0 << QPoint() << u"顶点 1  (0, 0)  邻点 3"_s;
    QTest::newRow("on 2: a repeat, itself and 9 count no more")
        << 1 << QPoint() << u"顶点 2  (0.25, -3.5)  邻点 1"_s;
    QTest::newRow("coincident 3 and 4: the lower")
        << 3 << QPoint() << u"顶点 3  (10, 10)  邻点 2"_s;
    QTest::newRow("5, the shortest text of 0.001")
        << 4 << QPoint() << u"顶点 5  (0.1, 0.001)  邻点 1"_s;
    QTest::newRow("6, a third in 16 digits")
        << 5 << QPoint() << u"顶点 6  (0.3333333333333333, 5)  邻点 0"_s;
    QTest::newRow("4 pixels above 6")
        << 5 << QPoint(0, -4) << u"顶点 6  (0.3333333333333333, 5)  邻点 0"_s;
    QTest::newRow("4 pixels left of 6")
        << 5 << QPoint(-4, 0) << u"顶点 6  (0.3333333333333333, 5)  邻点 0"_s;
    QTest::newRow("5 pixels above 6") << 5 << QPoint(0, -5) << u"就绪"_s;
    QTest::newRow("3 and 3 off 6 is beyond 4") << 5 << QPoint(3, 3) << u"就绪"_s;
    QTest::newRow("on 7") << 6 << QPoint() << u"顶点 7  (5, -2)  邻点 1"_s;
}

void VertexInspectionTest::statusText() {
    QFETCH(int, vertex);
    QFETCH(QPoint, offset);
    QFETCH(QString, text);
    start(kInspect);
    moveTo(pointOf(vertex) + QPointF(offset) / ratio());
    // Named at once; its neighbours counted once the pointer has rested on it.
    QCOMPARE(frame()->MessageText(), text.section(u"  邻点"_s, 0, 0));
    QTRY_COMPARE(frame()->MessageText(), text);
    // Away from every vertex, the idle text again; with a selection, the selected vertex.
    moveTo(widgetPoint({2, 2}));
    QCOMPARE(frame()->MessageText(), u"就绪"_s);
    view()->SelectVertex(6);
    QTRY_COMPARE(frame()->MessageText(), u"顶点 7  (5, -2)  邻点 1"_s);
    moveTo(pointOf(vertex) + QPointF(offset) / ratio());
    QTRY_COMPARE(frame()->MessageText(), text == u"就绪"_s ? u"顶点 7  (5, -2)  邻点 1"_s : text);
}

void VertexInspectionTest::menuPromptsStillWin() {
    start(kInspect);
    moveTo(pointOf(0));
    QTRY_COMPARE(frame()->MessageText(), u"顶点 1  (0, 0)  邻点 3"_s);
    QMenu* menu = FindMenu(frame(), "文件(&F)");
    OpenMenu(menu);
    menu->setActiveAction(frame()->GetAction(ID_FILE_NEW));
    QCOMPARE(frame()->MessageText(), u"建立新文档"_s);
    // A vertex found meanwhile does not take the pane from the menu.
    view()->SelectVertex(6);
    QCOMPARE(frame()->MessageText(), u"建立新文档"_s);
    CloseMenu(menu);
    QTRY_COMPARE(frame()->MessageText(), u"顶点 1  (0, 0)  邻点 3"_s);
}

// What the window shows is the same highlight drawn into a whole new drawing, pixel for
// pixel, after every change of what the drawing is made with.
void VertexInspectionTest::highlightIsTheDrawingsOwn_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("vertex");
    for (const char* change : {"none", "zoom", "pan", "zoom far", "resize", "colours", "labels"}) {
        QTest::addRow("%s, vertex 1", change) << change << 0;
        QTest::addRow("%s, vertex 4", change) << change << 3;
    }
}

void VertexInspectionTest::highlightIsTheDrawingsOwn() {
    QFETCH(QString, change);
    QFETCH(int, vertex);
    start(kInspect);
    click(pointOf(vertex));
    QCOMPARE(view()->SelectedVertex(), vertex == 3 ? 2 : vertex); // 3 lies on 4
    const int32_t selected = view()->SelectedVertex();
    settle();
    if (change == "zoom") {
        view()->OnZoomIn();
    } else if (change == "pan") {
        view()->OnZoomIn();
        view()->PanBy({-40, 25});
    } else if (change == "zoom far") {
        // About where it truly lies, before truncation, so that it stays in the view.
        const Dots dots(*graph(), view()->DeviceClientSize(), view()->GetViewTransform());
        view()->ZoomAbout(4096, {dots.plan.RealX(selected), dots.plan.RealY(selected)});
    } else if (change == "resize") {
        frame()->resize(700, 650);
        QTRY_VERIFY(view()->DeviceClientSize() != QSize());
    } else if (change == "colours") {
        view()->OnDisplayOption(ID_VERTEX_BLACK);
        view()->OnDisplayOption(ID_EDGE_RED);
    } else if (change == "labels") {
        view()->OnDisplayOption(ID_SHOW_LABELS);
    }
    shown();
    settle();
    QVERIFY(view()->ShowsOverlay());
    const QImage want = drawing(selected);
    QCOMPARE(shown(), want);
    // Not the plain drawing: the highlight shows, orange, on the selected dot.
    QVERIFY(want != drawing(-1));
    const QPoint at = devicePoint(pointOf(selected)).toPoint();
    if (QRect(QPoint(), want.size()).contains(at))
        QCOMPARE(shown().pixel(at), qRgb(255, 128, 0));
}

// Showing or clearing a selection puts a highlight over the last drawing: the graph is not
// drawn again.
void VertexInspectionTest::selectingDrawsNoNewDrawing() {
    start(kInspect);
    std::atomic<int> jobs = 0;
    View::SetPaintJobHook([&jobs](PaintJob job) {
        ++jobs;
        return job;
    });
    view()->Invalidate();
    shown();
    settle();
    QCOMPARE(jobs.load(), 1);
    const QImage plain = shown();
    click(pointOf(0));
    settle();
    QVERIFY(shown() != plain);
    click(widgetPoint({2, 2}));
    QCOMPARE(view()->SelectedVertex(), -1);
    QCOMPARE(shown(), plain);
    QCOMPARE(jobs.load(), 1);
}

void VertexInspectionTest::clicksAndEscape() {
    start(kInspect);
    const QImage plain = shown();
    click(pointOf(6));
    QCOMPARE(view()->SelectedVertex(), 6);
    // Escape clears, and so does a click on nothing.
    QTest::keyClick(view(), Qt::Key_Escape);
    QCOMPARE(view()->SelectedVertex(), -1);
    click(pointOf(6));
    click(pointOf(6) + QPoint(6, 6));
    QCOMPARE(view()->SelectedVertex(), -1);
    settle();
    QCOMPARE(shown(), plain);
    // A press that moves a pixel or two before its release is a click, and pans nothing; it
    // picks where the button comes up, within the radius of the dot here.
    const QPointF at = pointOf(1);
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, at + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, at + QPoint(1, -1), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at + QPoint(1, -1), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(view()->SelectedVertex(), 1);
    QVERIFY(view()->GetViewTransform().IsFitted());
    QCOMPARE(frame()->windowTitle(), u"g.layout - "_s);
    // A drag beyond the drag distance pans and leaves the selection as it was.
    const int far = QApplication::startDragDistance() + 20;
    mouse(QEvent::MouseButtonPress, pointOf(0), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, pointOf(0) + QPoint(far, 0), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, pointOf(0) + QPoint(far, 0), Qt::LeftButton, Qt::NoButton);
    QVERIFY(!view()->GetViewTransform().IsFitted());
    QCOMPARE(view()->GetViewTransform().offsetX, far * view()->devicePixelRatioF());
    QCOMPARE(view()->SelectedVertex(), 1);
}

void VertexInspectionTest::reloadKeepsTheSelectionIfTheVertexIsThere_data() {
    QTest::addColumn<QByteArray>("next");
    QTest::addColumn<int>("selected");
    QTest::newRow("one vertex more") << kInspectEight << 6;
    QTest::newRow("one vertex fewer") << kInspectSix << -1;
}

void VertexInspectionTest::reloadKeepsTheSelectionIfTheVertexIsThere() {
    QFETCH(QByteArray, next);
    QFETCH(int, selected);
    start(kInspect);
    view()->SelectVertex(6);
    view()->OnZoomIn();
    settle();
    m_folder->Write("g.layout", next);
    QVERIFY(frame()->OnCommand(ID_FILE_RELOAD));
    QCOMPARE(view()->SelectedVertex(), selected);
    settle();
    QCOMPARE(view()->ShowsOverlay(), selected >= 0);
    QCOMPARE(shown(), drawing(selected));
    // A graph of its own starts without a selection.
    view()->SelectVertex(0);
    QVERIFY(frame()->OnCommand(ID_FILE_NEW));
    QCOMPARE(view()->SelectedVertex(), -1);
}

void VertexInspectionTest::printingAndPreviewShowNoSelection() {
    start(kStar);
    const QString pdf = m_folder->dir.filePath("p.pdf");
    const auto printed = [&] {
        QFile::remove(pdf);
        m_app->GetPrinting().SetPrinter(printtest::PdfPrinter(pdf));
        [&] { QVERIFY(frame()->OnCommand(ID_FILE_PRINT_DIRECT)); }();
        return printtest::Rasterise(pdf, m_folder->dir.path());
    };
    const auto previewed = [&] {
        [&] { QVERIFY(frame()->OnCommand(ID_FILE_PRINT_PREVIEW)); }();
        const QImage page = view()->GetPrintPreview()
                                ? Plain(view()->GetPrintPreview()->grab().toImage())
                                : QImage();
        view()->ClosePrintPreview();
        return page;
    };
    const QImage page = printed();
    const QImage preview = previewed();
    QVERIFY(!page.isNull() && !preview.isNull());
    view()->SelectVertex(0);
    settle();
    QVERIFY(view()->ShowsOverlay());
    QCOMPARE(printed(), page);
    QCOMPARE(previewed(), preview);
    // The preview is gone, and the window shows its highlight again.
    settle();
    QCOMPARE(shown(), drawing(0));
}

void VertexInspectionTest::findCentresAndSelects_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("vertex");
    QTest::addColumn<QString>("kind");
    QTest::newRow("a star's middle") << "1" << 0 << "neighbours";
    QTest::newRow("a rim vertex") << "4" << 3 << "neighbours";
    QTest::newRow("an isolated vertex") << "6" << 5 << "isolated";
    QTest::newRow("neighbours across the whole graph") << "7" << 6 << "fitted";
}

void VertexInspectionTest::findCentresAndSelects() {
    QFETCH(QString, number);
    QFETCH(int, vertex);
    QFETCH(QString, kind);
    start(kStar);
    withDialog<CFindVertexDlg>(ID_EDIT_FIND_VERTEX, [&](CFindVertexDlg& dialog) {
        QTest::keyClicks(dialog.findChild<QLineEdit*>("number"), number);
        dialog.findChild<QPushButton*>("ok")->click();
    });
    QCOMPARE(view()->SelectedVertex(), vertex);
    settle();
    const ViewTransform t = view()->GetViewTransform();
    if (kind == "fitted") {
        QVERIFY(t.IsFitted());
        return;
    }
    const QSize size = view()->DeviceClientSize();
    const Dots dots(*graph(), size, t);
    // On the middle of the view, to the pixel.
    const QPointF middle(size.width() / 2.0, size.height() / 2.0);
    QVERIFY(std::abs(dots.plan.RealX(vertex) - middle.x()) < 1e-6);
    QVERIFY(std::abs(dots.plan.RealY(vertex) - middle.y()) < 1e-6);
    if (kind == "isolated") {
        QCOMPARE(t.scale, CQuorimapView::kFindCloseZoom);
        return;
    }
    // The neighbours within the middle half of the view, the farthest on its edge.
    double reachX = 0, reachY = 0;
    for (int32_t k = 0; k < dots.plan.Count(); ++k) {
        const bool joined = vertex == 0 ? (k >= 1 && k <= 4) : k == 0;
        if (!joined)
            continue;
        reachX = std::max(reachX, std::abs(dots.plan.RealX(k) - middle.x()) / size.width());
        reachY = std::max(reachY, std::abs(dots.plan.RealY(k) - middle.y()) / size.height());
    }
    QVERIFY2(std::abs(std::max(reachX, reachY) - 0.25) < 1e-9,
             qPrintable(u"%1 %2"_s.arg(reachX).arg(reachY)));
    QVERIFY(t.scale > 1.0);
}

void VertexInspectionTest::findAndInfoGreyedWithoutAGraph() {
    start(kStar);
    QVERIFY(enabled(ID_EDIT_FIND_VERTEX));
    QVERIFY(enabled(ID_VIEW_GRAPH_INFO));
    QVERIFY(frame()->OnCommand(ID_FILE_NEW));
    QVERIFY(!enabled(ID_EDIT_FIND_VERTEX));
    QVERIFY(!enabled(ID_VIEW_GRAPH_INFO));
    // The four standard items of the menu stay greyed.
    for (int id : {ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE})
        QVERIFY(!enabled(id));
}

void VertexInspectionTest::graphInformation() {
    start(kInspect);
    withDialog<CGraphInfoDlg>(ID_VIEW_GRAPH_INFO, [&](CGraphInfoDlg& dialog) {
        QTRY_VERIFY(!dialog.Counting());
        QCOMPARE(dialog.Value(u"文件"_s), m_folder->dir.filePath("g.layout"));
        QCOMPARE(dialog.Value(u"文件大小"_s), u"%1 字节"_s.arg(kInspect.size()));
        // Worked out by hand from the list above.
        QCOMPARE(dialog.Value(u"顶点数"_s), u"7"_s);
        QCOMPARE(dialog.Value(u"列出的邻点条目"_s), u"9"_s);
        QCOMPARE(dialog.Value(u"边（不同顶点的无序对）"_s), u"5"_s); // 1-2 1-3 1-5 3-4 4-7
        QCOMPARE(dialog.Value(u"单向条目"_s), u"4"_s);               // 1>3 4>3 5>1 7>4
        QCOMPARE(dialog.Value(u"自环条目"_s), u"1"_s);
        QCOMPARE(dialog.Value(u"重复条目"_s), u"1"_s);
        QCOMPARE(dialog.Value(u"超出 1..n 的编号"_s), u"1"_s);
        QCOMPARE(dialog.Value(u"孤立顶点"_s), u"1"_s);
        QCOMPARE(dialog.Value(u"x 坐标范围"_s), u"0 到 10"_s);
        QCOMPARE(dialog.Value(u"y 坐标范围"_s), u"-3.5 到 10"_s);
        QCOMPARE(dialog.Value(u"度（最小 / 平均 / 最大）"_s), u"0 / 1.4285714285714286 / 3"_s);
        // All of it can be copied.
        dialog.findChild<QPushButton*>("copy")->click();
        QCOMPARE(QApplication::clipboard()->text(), dialog.Text());
        QVERIFY(dialog.Text().contains(u"顶点数\t7\n"_s));
        const auto* value = dialog.findChild<QLabel*>("value2");
        QVERIFY(value->textInteractionFlags() & Qt::TextSelectableByMouse);
        dialog.findChild<QPushButton*>("close")->click();
    });
}

void VertexInspectionTest::graphInformationCountsAgainForANewGraph() {
    start(kInspect);
    withDialog<CGraphInfoDlg>(ID_VIEW_GRAPH_INFO, [&](CGraphInfoDlg& dialog) {
        QTRY_VERIFY(!dialog.Counting());
        QCOMPARE(dialog.Value(u"顶点数"_s), u"7"_s);
        m_folder->Write("g.layout", kStar);
        QVERIFY(view()->GetDocument()->Reload(CQuorimapDoc::ErrorReport::MessagePane));
        QTRY_VERIFY(!dialog.Counting());
        QCOMPARE(dialog.Value(u"顶点数"_s), u"8"_s);
        QCOMPARE(dialog.Value(u"文件大小"_s), u"%1 字节"_s.arg(kStar.size()));
        dialog.reject();
    });
}

void VertexInspectionTest::graphInformationStopsCountingWhenClosed_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("the close button") << u"button"_s;
    QTest::newRow("Escape") << u"escape"_s;
    QTest::newRow("the window's close") << u"close"_s;
    // Its key, which the window manager answers with WM_DELETE_WINDOW: on an X server alone.
    QTest::newRow("the window manager's close") << u"wm"_s;
}

// Closed while it counts, the dialog stops the count, which gives nothing, and shows nothing
// more: the close comes while the count waits for the pool, which the test holds till then.
void VertexInspectionTest::graphInformationStopsCountingWhenClosed() {
    QFETCH(QString, how);
    const QString xdotool = QStandardPaths::findExecutable(u"xdotool"_s);
    if (how == u"wm"_s && QGuiApplication::platformName() != u"xcb"_s) {
        QVERIFY(!qEnvironmentVariableIsSet("QUORIMAP_EXPECT_X11"));
        QSKIP("needs an X server with a window manager");
    }
    start(BigRing());
    if (WorkerPool::Shared().Threads() < 2)
        QSKIP("needs a worker pool of two threads at least");
    HeldCount count(view(), frame());
    CGraphInfoDlg& dialog = count.dialog;
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_COMPARE(count.counts.Started(), 1);
    QVERIFY(dialog.Counting());
    QCOMPARE(dialog.cursor().shape(), Qt::BusyCursor);
    if (how == u"button"_s)
        dialog.findChild<QPushButton*>("close")->click();
    else if (how == u"escape"_s)
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else if (how == u"close"_s)
        QVERIFY(dialog.close());
    else {
        QVERIFY(!xdotool.isEmpty());
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QCOMPARE(QProcess::execute(xdotool, {u"key"_s, u"alt+F4"_s}), 0);
        QTRY_VERIFY(!dialog.isVisible());
    }
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.Counting());
    QCOMPARE(dialog.cursor().shape(), Qt::ArrowCursor);
    count.held.reset();
    QTRY_COMPARE(count.counts.Ended().size(), std::size_t{1});
    QVERIFY2(!count.counts.Ended()[0].counted, "the count went on to the end");
    QVERIFY(count.counts.Ended()[0].cancelled);
    QTest::qWait(100); // what the count handed back, had it been delivered
    QCOMPARE(dialog.Value(u"顶点数"_s), u"正在计算…"_s);
    QCOMPARE(dialog.Value(u"度（最小 / 平均 / 最大）"_s), u"正在计算…"_s);
}

// A new graph while the old one is counted: the old count stops and gives nothing, the new
// graph's figures show.
void VertexInspectionTest::graphInformationDropsTheCountOfTheOldGraph() {
    start(BigRing());
    if (WorkerPool::Shared().Threads() < 2)
        QSKIP("needs a worker pool of two threads at least");
    HeldCount count(view(), frame());
    CGraphInfoDlg& dialog = count.dialog;
    QTRY_COMPARE(count.counts.Started(), 1);
    m_folder->Write("g.layout", kStar);
    QVERIFY(view()->GetDocument()->Reload(CQuorimapDoc::ErrorReport::MessagePane));
    count.held.reset();
    QTRY_COMPARE(count.counts.Ended().size(), std::size_t{2});
    QVERIFY2(!count.counts.Ended()[0].counted, "the old graph's count went on to the end");
    QVERIFY(count.counts.Ended()[0].cancelled);
    QVERIFY(count.counts.Ended()[1].counted);
    QTRY_VERIFY(!dialog.Counting());
    QCOMPARE(dialog.Value(u"顶点数"_s), u"8"_s);
    QCOMPARE(dialog.Value(u"文件大小"_s), u"%1 字节"_s.arg(kStar.size()));
    dialog.reject();
    QCOMPARE(count.counts.Started(), 2);
}

QTEST_MAIN(VertexInspectionTest)
#include "VertexInspectionTest.moc"
