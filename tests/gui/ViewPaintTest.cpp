// The window's drawing on the view's worker thread: at rest its pixels are those of the
// synchronous path, a slow drawing keeps the last finished image, newer requests and new
// documents cancel the running one, an empty document's background shown without an image, a
// failure for want of memory is reported once, the sunken edge, and drawing at device pixels on
// high-density screens (run with QT_SCALE_FACTOR).
#include <QFontInfo>
#include <QFrame>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "GuiTestSupport.h"
#include "doc/QuorimapDoc.h"
#include "draw/RasterSurface.h"
#include "framework/DocTemplate.h"
#include "res/ResourceIds.h"
#include "view/QuorimapView.h"

using namespace res;

namespace {

QString Sample(const char* name) {
    return qEnvironmentVariable("QUORIMAP_SAMPLES") + QLatin1Char('/') + QLatin1String(name);
}

// Random coordinates, each vertex joined to a few random others and listed at both ends:
// long lines that cross every row band.
QByteArray RandomLayout(int n, int degree, quint32 seed) {
    QRandomGenerator rng(seed);
    QList<QList<int>> adj(n);
    for (int i = 0; i < n; ++i) {
        for (int d = 0; d < degree; ++d) {
            const int j = int(rng.bounded(n));
            if (j != i) {
                adj[i].append(j);
                adj[j].append(i);
            }
        }
    }
    qsizetype ends = 0;
    for (const QList<int>& a : adj)
        ends += a.size();
    QByteArray text = QByteArray::number(n) + ' ' + QByteArray::number(ends / 2) + '\n';
    for (int i = 0; i < n; ++i) {
        text += QByteArray::number(rng.bounded(100000) / 7.0, 'f', 3) + ' ' +
                QByteArray::number(rng.bounded(100000) / 3.0, 'f', 3);
        for (int j : adj[i])
            text += ' ' + QByteArray::number(j + 1);
        text += '\n';
    }
    return text;
}

// Holds every job made while it lives at its start until opened; a job cancelled meanwhile
// ends there, with `scribble` after filling its image with magenta.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    std::atomic<bool> scribble{false};
    std::atomic<int> started{0};
    std::atomic<int> cancelled{0};
    std::atomic<int> finished{0};

    Gate() {
        View::SetPaintJobHook([this](PaintJob job) {
            return [this, job = std::move(job)](QImage& image, const DrawControl& control) {
                ++started;
                {
                    std::unique_lock lock(mutex);
                    while (!open && !control.Cancelled())
                        cv.wait_for(lock, std::chrono::milliseconds(1));
                }
                if (control.Cancelled()) {
                    if (scribble)
                        image.fill(Qt::magenta);
                    ++cancelled;
                    return DrawStatus::Cancelled;
                }
                const DrawStatus status = job(image, control);
                ++finished;
                return status;
            };
        });
    }
    ~Gate() {
        Open();
        View::SetPaintJobHook({});
    }
    void Open() {
        std::lock_guard lock(mutex);
        open = true;
        cv.notify_all();
    }
};

} // namespace

class ViewPaintTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void atRestMatchesSynchronous_data();
    void atRestMatchesSynchronous();
    void quickDrawingShowsAtOnce();
    void slowDrawingKeepsTheLastImage();
    void slowDrawingsDoNotHoldUpTheNextPaint_data();
    void slowDrawingsDoNotHoldUpTheNextPaint();
    void newerRequestCancelsTheRunningOne();
    void cancelledDrawingIsNeverShown_data();
    void cancelledDrawingIsNeverShown();
    void openAndNewStopTheDrawingFirst_data();
    void openAndNewStopTheDrawingFirst();
    void closingWhileDrawing();
    void backgroundAloneHoldsNoImage_data();
    void backgroundAloneHoldsNoImage();
    void outOfMemoryIsReportedOnce();
    void sunkenEdgeAroundTheClientArea();
    void linesAreOneDevicePixel();
    void windowImageAfterResizes();
    void prefaultKeepsThePixels();
    void matchesTheRenderTool_data();
    void matchesTheRenderTool();

private:
    CQuorimapView* view() const {
        return static_cast<CQuorimapView*>(Frame(*m_app)->GetActiveView());
    }
    void Open(const QString& path);
    void SetClientSize(QSize size);
    void SetOptions(int vertex, int edge, bool labels);
    QImage Settled();
    QImage Shown() const;
    QImage Expected() const;

    qreal m_ratio = 1.0;
    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<CQuorimapApp> m_app;
};

void ViewPaintTest::initTestCase() {
    // The scaled runs say which ratio they asked for, so that none passes at ratio 1 unseen.
    m_ratio = qEnvironmentVariableIsSet("QUORIMAP_EXPECT_RATIO")
                  ? qEnvironmentVariable("QUORIMAP_EXPECT_RATIO").toDouble()
                  : 1.0;
}

void ViewPaintTest::init() {
    m_folder = std::make_unique<TestFolder>();
    m_folder->Write("tri.layout", kTriangle);
    m_app = StartApp({"tri.layout"});
    QVERIFY(m_app->m_pMainWnd);
    Frame(*m_app)->showNormal();
    SetClientSize({500, 400});
    QCOMPARE(view()->devicePixelRatioF(), m_ratio);
}

void ViewPaintTest::cleanup() {
    View::SetPaintJobHook({});
    View::SetSyncWait(-1);
    m_app.reset();
    m_folder.reset();
}

void ViewPaintTest::Open(const QString& path) {
    FileDialogStub dialog;
    dialog.answers = {path};
    QVERIFY(Frame(*m_app)->OnCommand(ID_FILE_OPEN));
}

void ViewPaintTest::SetClientSize(QSize size) {
    CMainFrame* frame = Frame(*m_app);
    frame->resize(frame->size() + size - view()->contentsRect().size());
    QTRY_COMPARE(view()->contentsRect().size(), size);
}

void ViewPaintTest::SetOptions(int vertex, int edge, bool labels) {
    static constexpr int kVertex[] = {ID_VERTEX_BLACK, ID_VERTEX_RED, ID_VERTEX_BLUE};
    static constexpr int kEdge[] = {ID_EDGE_BLACK, ID_EDGE_RED, ID_EDGE_BLUE};
    Frame(*m_app)->OnCommand(kVertex[vertex]);
    Frame(*m_app)->OnCommand(kEdge[edge]);
    if (view()->m_bShowLabels != labels)
        Frame(*m_app)->OnCommand(ID_SHOW_LABELS);
}

// The client area as the window shows it, in device pixels.
QImage ViewPaintTest::Shown() const {
    const QImage whole = view()->grab().toImage();
    const QRect client = view()->contentsRect();
    QImage shown = whole.copy(QRect(client.topLeft() * m_ratio, view()->DeviceClientSize()))
                       .convertToFormat(QImage::Format_RGB32);
    shown.setDevicePixelRatio(1.0);
    return shown;
}

// The window once every drawing has finished.
QImage ViewPaintTest::Settled() {
    Shown(); // a paint asks for the drawing of the present state
    if (!QTest::qWaitFor([&] { return !view()->IsDrawing(); }, 20000))
        return {};
    return Shown();
}

// The synchronous path: OnDraw on a raster surface of the whole client area in device pixels,
// labels in the view's font at their logical size.
QImage ViewPaintTest::Expected() const {
    const QSize device = view()->DeviceClientSize();
    QImage image(device, QImage::Format_RGB32);
    image.fill(view()->palette().color(QPalette::Base));
    QFont font = view()->font();
    if (m_ratio != 1.0)
        font.setPixelSize(qRound(QFontInfo(font).pixelSize() * m_ratio));
    RasterSurface surface(image, {device.width(), device.height()});
    surface.SetFont(font);
    view()->OnDraw(surface);
    return image;
}

void ViewPaintTest::atRestMatchesSynchronous_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("vertex");
    QTest::addColumn<int>("edge");
    QTest::addColumn<bool>("labels");
    // Every display option on the mesh, at a height that leaves a part of a row band.
    for (int v = 0; v < 3; ++v) {
        for (int e = 0; e < 3; ++e) {
            for (bool labels : {false, true}) {
                QTest::addRow("mesh v%d e%d%s", v, e, labels ? " labels" : "")
                    << "mesh.layout" << QSize(1000, 701) << v << e << labels;
            }
        }
    }
    const QSize sizes[] = {{640, 37}, {333, 211}, {1001, 701}};
    for (const char* file :
         {"square.layout", "wheel-crlf.layout", "grid.layout", "mesh.layout", "random.layout"}) {
        for (QSize s : sizes) {
            QTest::addRow("%s %dx%d", file, s.width(), s.height()) << file << s << 1 << 2 << false;
            QTest::addRow("%s %dx%d black, red, labels", file, s.width(), s.height())
                << file << s << 0 << 1 << true;
        }
    }
}

void ViewPaintTest::atRestMatchesSynchronous() {
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(int, vertex);
    QFETCH(int, edge);
    QFETCH(bool, labels);
    Open(file == "random.layout" ? m_folder->Write(file, RandomLayout(30000, 3, 7))
                                 : Sample(file.toLatin1()));
    QVERIFY(view()->GetDocument()->Graph()->IsLoaded());
    SetClientSize(size);
    SetOptions(vertex, edge, labels);
    const QImage shown = Settled();
    QVERIFY(!shown.isNull());
    QCOMPARE(shown, Expected());
}

void ViewPaintTest::quickDrawingShowsAtOnce() {
    // The first paint after a change shows the new drawing: no blank or stale frame. The
    // machine may be loaded (or sanitized), so the frame's wait is stretched.
    View::SetSyncWait(5000);
    QCOMPARE(Settled(), Expected());
    for (int id : {ID_SHOW_LABELS, ID_EDGE_BLACK, ID_VERTEX_BLUE, ID_SHOW_LABELS}) {
        Frame(*m_app)->OnCommand(id);
        QCOMPARE(Shown(), Expected());
    }
    SetClientSize({420, 310});
    QCOMPARE(Shown(), Expected());
}

void ViewPaintTest::slowDrawingKeepsTheLastImage() {
    const QImage before = Settled();
    QCOMPARE(before, Expected());
    Gate gate;
    Frame(*m_app)->OnCommand(ID_EDGE_BLACK);
    // Held at the gate, the new drawing is not ready: the old one stays.
    QCOMPARE(Shown(), before);
    QVERIFY(view()->IsDrawing());
    // A larger window: the old image at its place, the newly exposed area blank.
    SetClientSize({560, 450});
    const QImage during = Shown();
    QCOMPARE(during.copy(QRect(QPoint(0, 0), before.size())), before);
    QImage blank(during.size(), QImage::Format_RGB32);
    blank.fill(view()->palette().color(QPalette::Base));
    for (int y = 0; y < during.height(); ++y) {
        for (int x = 0; x < during.width(); ++x) {
            if (x >= before.width() || y >= before.height())
                QCOMPARE(during.pixel(x, y), blank.pixel(x, y));
        }
    }
    // A long drawing shows the busy cursor over the view until it ends.
    QTRY_VERIFY(view()->testAttribute(Qt::WA_SetCursor));
    QCOMPARE(view()->cursor().shape(), Qt::BusyCursor);
    gate.Open();
    QTRY_VERIFY(!view()->IsDrawing());
    QTRY_VERIFY(!view()->testAttribute(Qt::WA_SetCursor));
    QCOMPARE(Shown(), Expected());
    QVERIFY(Shown() != during);
}

void ViewPaintTest::slowDrawingsDoNotHoldUpTheNextPaint_data() {
    QTest::addColumn<int>("command"); // 0: a larger window
    QTest::newRow("an option") << int(ID_EDGE_BLACK);
    QTest::newRow("labels") << int(ID_SHOW_LABELS);
    QTest::newRow("a resize") << 0;
}

void ViewPaintTest::slowDrawingsDoNotHoldUpTheNextPaint() {
    // After a drawing that took longer than a paint waits, the next change shows the last
    // drawing at once instead of waiting for the new one, however quick that one would be.
    // Each drawing marks its corner pixel.
    QFETCH(int, command);
    std::atomic<int> delayMs = 100;
    SlowDrawingsMarkTheirCorner(delayMs);
    view()->Invalidate();
    const QImage before = Settled();
    QCOMPARE(before.pixel(0, 0), qRgb(255, 0, 0));

    delayMs = 0;
    if (command != 0)
        Frame(*m_app)->OnCommand(command);
    else
        SetClientSize({560, 450});
    const QImage shown = Shown();
    QCOMPARE(shown.copy(QRect(QPoint(0, 0), before.size())), before);
    QImage expected = Settled();
    QCOMPARE(expected.pixel(0, 0), qRgb(255, 0, 0));
    View::SetPaintJobHook({});
    expected.setPixel(0, 0, Expected().pixel(0, 0));
    QCOMPARE(expected, Expected());
}

void ViewPaintTest::newerRequestCancelsTheRunningOne() {
    Settled();
    Gate gate;
    Frame(*m_app)->OnCommand(ID_EDGE_BLACK);
    Shown();
    QTRY_COMPARE(gate.started.load(), 1);
    Frame(*m_app)->OnCommand(ID_EDGE_RED); // before any paint: the running job stops
    // Waited for without the event loop, whose paint would ask for the next drawing already.
    for (int i = 0; i < 5000 && gate.cancelled.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QCOMPARE(gate.cancelled.load(), 1);
    QCOMPARE(gate.started.load(), 1);
    SetClientSize({450, 380}); // and a resize stops the next one
    QTRY_COMPARE(gate.started.load(), 2);
    SetClientSize({451, 381});
    QTRY_COMPARE(gate.cancelled.load(), 2);
    Shown();
    QTRY_COMPARE(gate.started.load(), 3);
    gate.Open();
    QCOMPARE(Settled(), Expected());
    QCOMPARE(gate.finished.load(), 1);
    QCOMPARE(view()->m_nEdgeColor, 1);
}

void ViewPaintTest::cancelledDrawingIsNeverShown_data() {
    QTest::addColumn<int>("command"); // what cancels the running drawing; 0: a resize
    QTest::newRow("an option") << int(ID_EDGE_RED);
    QTest::newRow("labels") << int(ID_SHOW_LABELS);
    QTest::newRow("a resize") << 0;
}

void ViewPaintTest::cancelledDrawingIsNeverShown() {
    // A drawing cancelled by a newer change scribbles over its image before it gives up; the
    // window keeps showing the last finished drawing until the newer one is done.
    QFETCH(int, command);
    const QImage before = Settled();
    Gate gate;
    gate.scribble = true;
    Frame(*m_app)->OnCommand(ID_EDGE_BLACK);
    Shown();
    QTRY_COMPARE(gate.started.load(), 1);
    if (command != 0)
        Frame(*m_app)->OnCommand(command);
    else
        SetClientSize({450, 380});
    QTRY_COMPARE(gate.cancelled.load(), 1);
    QTRY_COMPARE(gate.started.load(), 2); // the newer one, held
    QTest::qWait(50);                     // time for a result to come back and be painted
    const QImage during = Shown();
    QCOMPARE(during.copy(QRect(QPoint(0, 0), before.size()).intersected(during.rect())),
             before.copy(QRect(QPoint(0, 0), during.size()).intersected(before.rect())));
    for (int y = 0; y < during.height(); ++y) {
        for (int x = 0; x < during.width(); ++x) {
            if (during.pixel(x, y) == QColor(Qt::magenta).rgb())
                QFAIL(qPrintable(
                    QStringLiteral("a cancelled drawing shows at %1, %2").arg(x).arg(y)));
        }
    }
    gate.Open();
    QCOMPARE(Settled(), Expected());
}

void ViewPaintTest::openAndNewStopTheDrawingFirst_data() {
    QTest::addColumn<int>("command");
    QTest::newRow("open") << ID_FILE_OPEN;
    QTest::newRow("open a bad file") << -ID_FILE_OPEN;
    QTest::newRow("new") << ID_FILE_NEW;
}

void ViewPaintTest::openAndNewStopTheDrawingFirst() {
    QFETCH(int, command);
    MessageRecorder messages;
    Open(m_folder->Write("random.layout", RandomLayout(20000, 3, 11)));
    Settled();
    Gate gate;
    Frame(*m_app)->OnCommand(ID_SHOW_LABELS);
    Shown();
    QTRY_COMPARE(gate.started.load(), 1);
    // The drawing reads the graph the document is about to replace: it must have stopped
    // before the graph goes (the thread sanitizer sees any overlap).
    if (command == ID_FILE_NEW)
        QVERIFY(Frame(*m_app)->OnCommand(ID_FILE_NEW));
    else
        Open(command > 0 ? Sample("mesh.layout") : m_folder->Write("bad.layout", kMalformed));
    QCOMPARE(gate.cancelled.load(), command == ID_FILE_NEW || command > 0 ? 1 : 0);
    gate.Open();
    QCOMPARE(Settled(), Expected());
    QCOMPARE(messages.boxes.size(), command > 0 || command == ID_FILE_NEW ? 0 : 1);
}

void ViewPaintTest::closingWhileDrawing() {
    Open(m_folder->Write("random.layout", RandomLayout(20000, 3, 5)));
    Settled();
    Gate gate;
    Frame(*m_app)->OnCommand(ID_SHOW_LABELS);
    Shown();
    QTRY_COMPARE(gate.started.load(), 1);
    Frame(*m_app)->close();
    m_app.reset(); // waits for the worker, which gives up at once
    QCOMPARE(gate.cancelled.load(), 1);
}

void ViewPaintTest::backgroundAloneHoldsNoImage_data() {
    QTest::addColumn<bool>("startEmpty");
    QTest::addColumn<bool>("thenOpen");
    QTest::addRow("started without a file") << true << false;
    QTest::addRow("after File New") << false << false;
    QTest::addRow("while the opened file draws") << true << true;
}

// An empty document shows the background without a drawing and keeps no image of it, so
// that the first drawing of an opened graph is made beside nothing but the window.
void ViewPaintTest::backgroundAloneHoldsNoImage() {
    QFETCH(bool, startEmpty);
    QFETCH(bool, thenOpen);
    if (startEmpty) {
        m_app.reset();
        m_app = StartApp({});
        QVERIFY(m_app->m_pMainWnd);
        Frame(*m_app)->showNormal();
        SetClientSize({500, 400});
    } else {
        QCOMPARE(Settled(), Expected());
        QVERIFY(view()->HoldsImage());
    }
    Gate gate;
    if (!startEmpty)
        QVERIFY(Frame(*m_app)->OnCommand(ID_FILE_NEW));
    QImage background(view()->DeviceClientSize(), QImage::Format_RGB32);
    background.fill(view()->palette().color(QPalette::Base));
    QCOMPARE(Expected(), background);
    // The paint itself shows the background: no drawing is asked for.
    QCOMPARE(Shown(), background);
    QVERIFY(!view()->IsDrawing());
    QVERIFY(!view()->HoldsImage());
    // Nor at another size, or with other options.
    SetClientSize({450, 350});
    Frame(*m_app)->OnCommand(ID_SHOW_LABELS);
    background = background.copy(QRect(QPoint(), view()->DeviceClientSize()));
    QCOMPARE(Shown(), background);
    QVERIFY(!view()->IsDrawing());
    QVERIFY(!view()->HoldsImage());
    QCOMPARE(gate.started.load(), 0);
    if (!thenOpen)
        return;

    Open(m_folder->Write("square.layout", kSquare));
    QCOMPARE(Shown(), background);
    QTRY_COMPARE(gate.started.load(), 1);
    QVERIFY(view()->IsDrawing());
    QVERIFY(!view()->HoldsImage());
    QCOMPARE(Shown(), background);
    gate.Open();
    const QImage drawn = Settled();
    QCOMPARE(drawn, Expected());
    QVERIFY(drawn != background);
    QVERIFY(view()->HoldsImage());
}

void ViewPaintTest::outOfMemoryIsReportedOnce() {
    MessageRecorder messages;
    const QImage before = Settled();
    std::atomic<int> failures{0};
    View::SetPaintJobHook([&failures](PaintJob) {
        return [&failures](QImage&, const DrawControl&) {
            ++failures;
            return DrawStatus::OutOfMemory;
        };
    });
    Frame(*m_app)->OnCommand(ID_SHOW_LABELS);
    Shown();
    QTRY_COMPARE(messages.boxes.size(), 1);
    QCOMPARE(messages.boxes[0].text, QStringLiteral("内存不足，无法画出整个图形。"));
    QCOMPARE(messages.boxes[0].caption, QStringLiteral("Quorimap"));
    // The window keeps its graph and its last image, and the same drawing is not retried.
    QCOMPARE(Shown(), before);
    QTest::qWait(50);
    QCOMPARE(failures.load(), 1);
    QCOMPARE(view()->GetDocument()->Graph()->VertexCount(), 3);
    // Failing again while the failure stands gives no second message.
    SetClientSize({450, 350});
    Shown();
    QTRY_COMPARE(failures.load(), 2);
    QTest::qWait(50);
    QCOMPARE(messages.boxes.size(), 1);
    QVERIFY(!view()->IsDrawing());

    // Memory back: the drawing shows again, and a later failure is reported anew.
    View::SetPaintJobHook({});
    view()->Invalidate();
    QCOMPARE(Settled(), Expected());
    QCOMPARE(messages.boxes.size(), 1);
    View::SetPaintJobHook([](PaintJob) {
        return [](QImage&, const DrawControl&) { return DrawStatus::OutOfMemory; };
    });
    Frame(*m_app)->OnCommand(ID_SHOW_LABELS);
    Shown();
    QTRY_COMPARE(messages.boxes.size(), 2);
}

void ViewPaintTest::sunkenEdgeAroundTheClientArea() {
    View* v = view();
    QCOMPARE(v->frameShape(), QFrame::WinPanel);
    QCOMPARE(v->frameShadow(), QFrame::Sunken);
    QCOMPARE(v->contentsRect(), v->rect().adjusted(2, 2, -2, -2));
    QCOMPARE(v->ClientSize().width, v->width() - 4);
    QCOMPARE(v->ClientSize().height, v->height() - 4);
    // The edge is shaded like a panel pressed in: dark above and left, light below and right,
    // two lines of one logical pixel each, whatever the ratio. And at ratio 1 it is exactly
    // the frame Qt draws for that style.
    Settled();
    const QImage whole = v->grab().toImage();
    const QPalette& p = v->palette();
    const int w = v->width(), h = v->height();
    // The device pixel at the middle of logical pixel (x, y).
    const auto at = [&](int x, int y) {
        return whole.pixel(int((x + 0.5) * m_ratio), int((y + 0.5) * m_ratio));
    };
    QCOMPARE(at(w / 2, 0), p.color(QPalette::Dark).rgb());
    QCOMPARE(at(0, h / 2), p.color(QPalette::Dark).rgb());
    QCOMPARE(at(w / 2, 1), p.color(QPalette::Shadow).rgb());
    QCOMPARE(at(1, h / 2), p.color(QPalette::Shadow).rgb());
    QCOMPARE(at(w / 2, h - 1), p.color(QPalette::Light).rgb());
    QCOMPARE(at(w - 1, h / 2), p.color(QPalette::Light).rgb());
    QCOMPARE(at(w / 2, h - 2), p.color(QPalette::Midlight).rgb());
    QCOMPARE(at(w - 2, h / 2), p.color(QPalette::Midlight).rgb());
    if (m_ratio == 1.0) {
        QFrame plain;
        plain.setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
        plain.setPalette(p);
        plain.resize(v->size());
        QImage frame = plain.grab().toImage();
        QPainter(&frame).fillRect(plain.contentsRect(), Qt::white);
        QImage ours = whole;
        QPainter(&ours).fillRect(v->contentsRect(), Qt::white);
        QCOMPARE(ours, frame);
    }
    // The drawing is fitted to the area inside: the triangle's first vertex, at the corner of
    // the square (184, 34 of a 1000 x 700 client area at ratio 1), has its red dot 2 logical
    // pixels further in.
    SetClientSize({1000, 700});
    Settled();
    const QSize device = v->DeviceClientSize();
    const double side = qMin(device.width(), device.height()) * 0.9;
    const QPoint dot(int((device.width() - side) * 0.5) - 1,
                     int((device.height() - side) * 0.5) - 1);
    const QImage shot = v->grab().toImage();
    QCOMPARE(QColor(shot.pixel(dot + QPoint(2, 2) * m_ratio)), QColor(Qt::red));
    QCOMPARE(QColor(shot.pixel(dot + QPoint(1, 1) * m_ratio)), QColor(Qt::white));
}

void ViewPaintTest::windowImageAfterResizes() {
    // Grown and shrunk in turn: each resize gives the window a new image, which the paint
    // faults in before it draws there.
    Open(Sample("mesh.layout"));
    for (QSize size :
         {QSize(700, 500), QSize(1001, 701), QSize(333, 211), QSize(900, 650), QSize(899, 651)}) {
        SetClientSize(size);
        Frame(*m_app)->repaint();
        const QImage shown = Settled();
        QVERIFY(!shown.isNull());
        QCOMPARE(shown, Expected());
    }
}

void ViewPaintTest::prefaultKeepsThePixels() {
#if defined(__linux__)
    // Pixels in fresh memory that nothing has touched yet, as a new shared-memory image's.
    const int width = 2000, height = 1200;
    const size_t bytes = size_t(width) * height * 4;
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    QVERIFY(memory != MAP_FAILED);
    const auto unmap = qScopeGuard([&] { munmap(memory, bytes); });
    QImage image(static_cast<uchar*>(memory), width, height, width * 4, QImage::Format_RGB32);
    const auto page = static_cast<qsizetype>(sysconf(_SC_PAGESIZE));
    // Rows written here and there; the rest never touched.
    const int written[] = {0, 1, 599, 1199};
    for (int y : written) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = qRgb(x % 256, y % 256, 7);
    }
    const auto bits = reinterpret_cast<uintptr_t>(image.constBits());
    const uintptr_t first = (bits + page - 1) & ~uintptr_t(page - 1);
    const uintptr_t end = (bits + image.sizeInBytes()) & ~uintptr_t(page - 1);
    const auto resident = [&] {
        std::vector<unsigned char> in((end - first) / page);
        if (mincore(reinterpret_cast<void*>(first), end - first, in.data()) != 0)
            return qsizetype(-1);
        return qsizetype(
            std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; }));
    };
    const qsizetype pages = qsizetype((end - first) / page);
    const qsizetype before = resident();
    QVERIFY(before >= 0 && before < pages / 2);
    if (!View::PrefaultImage(image))
        QSKIP("no call to fault pages in on this system");
    QCOMPARE(resident(), pages);
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const bool mine = std::find(std::begin(written), std::end(written), y) != std::end(written);
        for (int x = 0; x < image.width(); ++x) {
            const QRgb want = mine ? qRgb(x % 256, y % 256, 7) : 0;
            if (row[x] != want)
                QFAIL(qPrintable(QString("pixel %1,%2 changed").arg(x).arg(y)));
        }
    }
#else
    QSKIP("Linux only");
#endif
}

void ViewPaintTest::linesAreOneDevicePixel() {
    // The square sample's top edge is a horizontal line from (0, 0) to (1, 0): one device
    // pixel thick at any ratio, and the square covers the same part of the window.
    Open(Sample("square.layout"));
    SetClientSize({400, 400});
    const QImage shown = Settled();
    QCOMPARE(shown.size(), QSize(400, 400) * m_ratio);
    const int column = shown.width() / 2;
    QList<int> rows;
    for (int y = 0; y < shown.height() / 4; ++y) {
        if (QColor(shown.pixel(column, y)) == QColor(Qt::blue))
            rows.append(y);
    }
    QCOMPARE(rows.size(), 1);
    // At ratio 1 the square starts 20 pixels in (S = 360); at any ratio it starts 20 logical
    // pixels in, up to the truncation of the device offset.
    QVERIFY(qAbs(rows[0] / m_ratio - 20.0) < 1.0);
}

void ViewPaintTest::matchesTheRenderTool_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("options");
    QTest::newRow("square") << "square.layout" << QStringList{};
    QTest::newRow("mesh, black, red")
        << "mesh.layout" << QStringList{"--vertex-color", "black", "--edge-color", "red"};
    QTest::newRow("grid, blue, blue")
        << "grid.layout" << QStringList{"--vertex-color", "blue", "--edge-color", "blue"};
}

void ViewPaintTest::matchesTheRenderTool() {
    // The window's image is what the renderer makes of the client area in device pixels.
    QFETCH(QString, file);
    QFETCH(QStringList, options);
    Open(Sample(file.toLatin1()));
    SetClientSize({501, 377});
    const QStringList colours = options;
    for (qsizetype i = 0; i + 1 < colours.size(); i += 2) {
        const int c = colours[i + 1] == "black" ? 0 : colours[i + 1] == "red" ? 1 : 2;
        if (colours[i] == "--vertex-color")
            view()->m_nVertexColor = c;
        else
            view()->m_nEdgeColor = c;
    }
    view()->Invalidate();
    const QImage shown = Settled();
    const QSize device = view()->DeviceClientSize();
    const QString png = m_folder->dir.filePath("render.png");
    QProcess render;
    render.start(
        QUORIMAP_RENDER_TOOL,
        QStringList{"--size", QString("%1x%2").arg(device.width()).arg(device.height()), "-o", png}
            << options << Sample(file.toLatin1()));
    QVERIFY(render.waitForFinished(60000));
    QCOMPARE(render.exitCode(), 0);
    QCOMPARE(shown, QImage(png).convertToFormat(QImage::Format_RGB32));
}

QTEST_MAIN(ViewPaintTest)
#include "ViewPaintTest.moc"
