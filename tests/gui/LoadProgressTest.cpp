// A long read through File > Open: the progress bar with the file's name after half a second,
// repaints meanwhile, no menus, toolbar, keys or closing until the end, "就绪" afterwards.
// The clock is the test's own, so the file only needs to be big enough for a few progress
// calls of the reader (one every 4 MiB).
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <QElapsedTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include "GuiTestSupport.h"
#include "doc/QuorimapDoc.h"
#include "framework/LoadProgress.h"
#include "framework/View.h"
#include "res/ResourceIds.h"

using namespace res;

namespace {

// Whether a FIFO has a reader: a writer's open that does not wait fails without one.
bool SomeoneReads(const QByteArray& fifo) {
    const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno != ENXIO;
    ::close(fd);
    return true;
}

// What the window looked like at one call of the clock, i.e. at one progress call.
struct Moment {
    bool barShown = false;
    QString barParentMessage; // the message pane's text
    bool menusEnabled = true;
    bool toolbarsEnabled = true;
};

struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

} // namespace

class LoadProgressTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void longReadShowsProgressAndLocksCommands();
    void barShowsOnceHalfASecondHasPassed_data();
    void barShowsOnceHalfASecondHasPassed();
    void shortReadShowsNothing();
    void readFromTheRecentListKeepsItsMessage();
    void streamRead_data();
    void streamRead();
    void streamReadBeforeTheProgressShows_data();
    void streamReadBeforeTheProgressShows();
    void openReleasesTheOldGraph_data();
    void openReleasesTheOldGraph();
    void startupStreamIsReadOnceTheWindowShows();
    void longReadStopsAtOnce_data();
    void longReadStopsAtOnce();
    void readStopsThroughTheWindowSystem_data();
    void readStopsThroughTheWindowSystem();
    void failedReadPutsTheWindowBackBeforeTheMessage();
    void startupReadHasNoWindowToShowIn();

private:
    CMainFrame* frame() const { return Frame(*m_app); }
    int Vertices() const {
        return static_cast<CQuorimapDoc*>(frame()->GetActiveDocument())->Graph()->VertexCount();
    }
    QString MessagePane() const;
    bool ToolbarsEnabled() const;
    Moment Now() const;
    // Runs File > Open on `path` while the clock advances `stepMs` a call and `probe` looks
    // at the window at every call.
    void Open(const QString& path, int64_t stepMs, const std::function<void(int)>& probe);

    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<CQuorimapApp> m_app;
    QString m_bigPath;
};

void LoadProgressTest::init() {
    m_folder = std::make_unique<TestFolder>();
    m_folder->Write("tri.layout", kTriangle);
    static const QByteArray big = RingLayout(300000); // some 18 MB
    QVERIFY(big.size() > 16 << 20);
    m_bigPath = m_folder->Write("ring.layout", big);
    m_app = StartApp({"tri.layout"});
    QVERIFY(m_app->m_pMainWnd);
    QVERIFY(QTest::qWaitForWindowExposed(frame()));
    QApplication::setActiveWindow(frame());
}

void LoadProgressTest::cleanup() {
    LoadProgress::SetClock({});
    m_app.reset();
    m_folder.reset();
}

QString LoadProgressTest::MessagePane() const {
    return frame()->MessageText();
}

bool LoadProgressTest::ToolbarsEnabled() const {
    const QList<QToolBar*> bars = frame()->findChildren<QToolBar*>();
    return !bars.isEmpty() &&
           std::all_of(bars.begin(), bars.end(), [](QToolBar* b) { return b->isEnabled(); });
}

Moment LoadProgressTest::Now() const {
    Moment m;
    auto* bar = frame()->findChild<QProgressBar*>(QStringLiteral("LoadProgressBar"));
    m.barShown = bar && bar->isVisible() && frame()->statusBar()->isAncestorOf(bar);
    m.barParentMessage = MessagePane();
    m.menusEnabled = frame()->menuBar()->isEnabled();
    m.toolbarsEnabled = ToolbarsEnabled();
    return m;
}

void LoadProgressTest::Open(const QString& path, int64_t stepMs,
                            const std::function<void(int)>& probe) {
    int64_t now = 0;
    int calls = 0;
    LoadProgress::SetClock([&] {
        if (probe)
            probe(calls);
        ++calls;
        return now += stepMs;
    });
    FileDialogStub dialog;
    dialog.answers = {path};
    frame()->OnCommand(ID_FILE_OPEN);
    LoadProgress::SetClock({});
    QCOMPARE(dialog.filters.size(), 1); // nothing asked for the dialog again meanwhile
}

void LoadProgressTest::longReadShowsProgressAndLocksCommands() {
    PaintCounter counter;
    View* view = frame()->GetActiveView();
    view->installEventFilter(&counter);
    QList<Moment> moments;
    int paintsWhenShown = -1;
    int paintsLater = -1;
    bool timerFired = false, firedDuringRead = false;
    Open(m_bigPath, 300, [&](int) {
        moments.append(Now());
        if (!moments.last().barShown)
            return;
        if (paintsWhenShown >= 0) {
            paintsLater = counter.paints;
            firedDuringRead = firedDuringRead || timerFired;
            return;
        }
        // Keys and clicks go nowhere (the dialog stub counts any second Open).
        QTest::keyClick(frame(), Qt::Key_O, Qt::ControlModifier);
        QTest::mouseClick(frame()->menuBar(), Qt::LeftButton, {}, QPoint(10, 5));
        // The window keeps working: the event loop runs (a zero timer fires) and the view
        // repaints by the next call.
        paintsWhenShown = counter.paints;
        view->update();
        QTimer::singleShot(0, frame(), [&] { timerFired = true; });
    });
    // The first call starts the clock, call k is the k-th step (300·k ms on), and the probe
    // at call k + 1 sees the window after step k: the bar comes once more than 500 ms passed.
    QVERIFY(moments.size() >= 4);
    QVERIFY(!moments[1].barShown); // before any step
    QVERIFY(!moments[2].barShown); // after the step at 300 ms
    QVERIFY(moments[3].barShown);  // after the step at 600 ms
    for (const Moment& m : moments.mid(3)) {
        QVERIFY(m.barShown);
        QCOMPARE(m.barParentMessage, QStringLiteral("正在读取“ring.layout”…"));
        QVERIFY(!m.menusEnabled);
        QVERIFY(!m.toolbarsEnabled);
    }
    QVERIFY(paintsWhenShown >= 0);
    QVERIFY(paintsLater > paintsWhenShown);
    QVERIFY(firedDuringRead);
    QVERIFY(!QApplication::activePopupWidget()); // the click opened no menu
    // The end: the new graph, the bar gone, everything usable again, "就绪".
    QCOMPARE(Now().barShown, false);
    QCOMPARE(MessagePane(), QStringLiteral("就绪"));
    QVERIFY(frame()->menuBar()->isEnabled());
    QVERIFY(ToolbarsEnabled());
    QCOMPARE(Vertices(), 300000);
    QCOMPARE(frame()->windowTitle(), QStringLiteral("ring.layout - "));
}

void LoadProgressTest::readFromTheRecentListKeepsItsMessage() {
    // The entry is chosen from the File menu: the menu closes and, a moment later, puts the
    // idle text back, which must not overwrite the read's message.
    m_app->AddToRecentFileList(m_bigPath);
    QMenu* file = FindMenu(frame(), QStringLiteral("文件(&F)"));
    QVERIFY(file);
    OpenMenu(file);
    CloseMenu(file);
    QList<Moment> moments;
    int64_t now = 0;
    LoadProgress::SetClock([&] {
        moments.append(Now());
        return now += 300;
    });
    frame()->OnCommand(ID_FILE_MRU_FILE1);
    LoadProgress::SetClock({});
    QCOMPARE(Vertices(), 300000);
    int shown = 0;
    for (const Moment& m : moments) {
        if (!m.barShown)
            continue;
        ++shown;
        QCOMPARE(m.barParentMessage, QStringLiteral("正在读取“ring.layout”…"));
    }
    QVERIFY(shown >= 2);
    QCOMPARE(MessagePane(), QStringLiteral("就绪"));
}

void LoadProgressTest::streamRead_data() {
    QTest::addColumn<QString>("how"); // the writer writes, or the user gives up waiting
    QTest::newRow("a writer writes the graph") << QStringLiteral("writer");
    QTest::newRow("Esc while no writer comes") << QStringLiteral("esc");
    QTest::newRow("closing the window while no writer comes") << QStringLiteral("close");
}

void LoadProgressTest::streamRead() {
    QFETCH(QString, how);
    MessageRecorder messages;
    const QByteArray fifo = QFile::encodeName(m_folder->dir.filePath("pipe.layout"));
    QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
    std::thread writer;
    if (how == QLatin1String("writer")) {
        writer = std::thread([fifo] {
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            const int fd = ::open(fifo.constData(), O_WRONLY | O_CLOEXEC);
            if (fd >= 0) {
                [[maybe_unused]] const ssize_t n = ::write(fd, kSquare.constData(), kSquare.size());
                ::close(fd);
            }
        });
    } else {
        QTimer::singleShot(1200, frame(), [this, how] {
            if (how == QLatin1String("esc"))
                QTest::keyClick(frame(), Qt::Key_Escape);
            else
                frame()->close();
        });
    }
    QElapsedTimer clock;
    clock.start();
    FileDialogStub dialog;
    dialog.answers = {QFile::decodeName(fifo)};
    frame()->OnCommand(ID_FILE_OPEN);
    if (writer.joinable())
        writer.join();
    QVERIFY(clock.elapsed() < 20000);
    QCOMPARE(messages.boxes.size(), 0);
    if (how == QLatin1String("writer")) {
        // What the parser makes of the same bytes in a file.
        QCOMPARE(Vertices(), 4);
        QCOMPARE(frame()->windowTitle(), QStringLiteral("pipe.layout - "));
        return;
    }
    // Cancelled: the graph and the title as they were.
    QCOMPARE(Vertices(), 3);
    QCOMPARE(frame()->windowTitle(), QStringLiteral("tri.layout - "));
    QCOMPARE(MessagePane(), QStringLiteral("就绪"));
    if (how == QLatin1String("close"))
        QTRY_VERIFY(!frame()->isVisible()); // the close asked for meanwhile, honoured
    else
        QVERIFY(frame()->isVisible());
}

void LoadProgressTest::streamReadBeforeTheProgressShows_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("a writer writes the graph") << QStringLiteral("writer");
    QTest::newRow("Esc while no writer comes") << QStringLiteral("esc");
    QTest::newRow("closing the window while no writer comes") << QStringLiteral("close");
}

void LoadProgressTest::streamReadBeforeTheProgressShows() {
    // The window runs from the start of a read, not only once its progress shows: here the
    // clock stands still, so the progress never shows. A timer fires and the view repaints
    // while the read waits; then a writer comes, or the user gives up.
    QFETCH(QString, how);
    LoadProgress::SetClock([] { return int64_t{0}; });
    MessageRecorder messages;
    PaintCounter counter;
    frame()->GetActiveView()->installEventFilter(&counter);
    const QByteArray fifo = QFile::encodeName(m_folder->dir.filePath("pipe.layout"));
    QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
    std::atomic<bool> alive{false};
    std::atomic<bool> over{false};
    bool paintedDuringRead = false;
    bool closed = true;
    QTimer::singleShot(50, frame(), [&] {
        const int paints = counter.paints;
        frame()->GetActiveView()->update();
        QTimer::singleShot(100, frame(), [&, paints] {
            paintedDuringRead = counter.paints > paints;
            alive = true;
            if (how == QLatin1String("esc"))
                QTest::keyClick(frame(), Qt::Key_Escape);
            else if (how == QLatin1String("close"))
                closed = frame()->close();
        });
    });
    // The writer waits for the window to show it runs; without a sign of it for ten seconds
    // it writes all the same, so that a stalled read ends (and the test fails).
    std::thread writer([&] {
        for (int i = 0; i < 1000 && !alive; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (int i = 0; i < 1000 && how != QLatin1String("writer") && !over; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t n = ::write(fd, kSquare.constData(), kSquare.size());
            ::close(fd);
        }
    });
    QElapsedTimer clock;
    clock.start();
    FileDialogStub dialog;
    dialog.answers = {QFile::decodeName(fifo)};
    frame()->OnCommand(ID_FILE_OPEN);
    const qint64 elapsed = clock.elapsed();
    over = true;
    writer.join();
    LoadProgress::SetClock({});
    QVERIFY(alive);
    QVERIFY(paintedDuringRead);
    QVERIFY(elapsed < 8000);
    QCOMPARE(messages.boxes.size(), 0);
    QVERIFY(!frame()->findChild<QProgressBar*>(QStringLiteral("LoadProgressBar")));
    if (how == QLatin1String("writer")) {
        QCOMPARE(Vertices(), 4);
        QCOMPARE(frame()->windowTitle(), QStringLiteral("pipe.layout - "));
        return;
    }
    QCOMPARE(Vertices(), 3);
    QCOMPARE(frame()->windowTitle(), QStringLiteral("tri.layout - "));
    if (how == QLatin1String("close")) {
        QVERIFY(!closed);                   // held back during the read
        QTRY_VERIFY(!frame()->isVisible()); // and honoured at its end
    } else {
        QVERIFY(frame()->isVisible());
    }
}

void LoadProgressTest::openReleasesTheOldGraph_data() {
    QTest::addColumn<int>("command");
    QTest::newRow("open") << int(ID_FILE_OPEN);
    QTest::newRow("new") << int(ID_FILE_NEW);
}

void LoadProgressTest::openReleasesTheOldGraph() {
    // The old model goes away (on a thread of its own) once nothing draws it any more.
    QFETCH(int, command);
    auto* doc = static_cast<CQuorimapDoc*>(frame()->GetActiveDocument());
    std::weak_ptr<const GraphModel> old = doc->Graph();
    QCOMPARE(old.lock()->VertexCount(), 3);
    FileDialogStub dialog;
    dialog.answers = {m_folder->Write("sq.layout", kSquare)};
    QVERIFY(frame()->OnCommand(command));
    QCOMPARE(Vertices(), command == ID_FILE_OPEN ? 4 : 0);
    QTRY_VERIFY(old.expired());
}

void LoadProgressTest::startupStreamIsReadOnceTheWindowShows() {
    m_app.reset();
    const QByteArray fifo = QFile::encodeName(m_folder->dir.filePath("start.layout"));
    QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
    QElapsedTimer clock;
    clock.start();
    // No writer yet: the window comes all the same, with no graph.
    m_app = StartApp({QStringLiteral("start.layout")});
    QVERIFY(m_app->m_pMainWnd);
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(!static_cast<CQuorimapDoc*>(frame()->GetActiveDocument())->Graph()->IsLoaded());
    std::thread writer([fifo] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const int fd = ::open(fifo.constData(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t n = ::write(fd, kTriangle.constData(), kTriangle.size());
            ::close(fd);
        }
    });
    QTRY_COMPARE_WITH_TIMEOUT(Vertices(), 3, 10000);
    writer.join();
    QCOMPARE(frame()->windowTitle(), QStringLiteral("start.layout - "));
}

void LoadProgressTest::shortReadShowsNothing() {
    // 100 ms a call: the whole read takes less than half a second of this clock.
    const QString before = MessagePane();
    QList<Moment> moments;
    Open(m_folder->Write("sq.layout", kSquare), 100, [&](int) { moments.append(Now()); });
    for (const Moment& m : moments) {
        QVERIFY(!m.barShown);
        QVERIFY(m.menusEnabled);
    }
    QCOMPARE(MessagePane(), before);
    QCOMPARE(Vertices(), 4);
}

void LoadProgressTest::barShowsOnceHalfASecondHasPassed_data() {
    QTest::addColumn<int>("stepMs");
    QTest::addColumn<int>("firstShownStep"); // the first step after which the bar shows
    QTest::newRow("300 ms a step: at 600 ms") << 300 << 2;
    QTest::newRow("250 ms a step: not at exactly 500 ms, at 750 ms") << 250 << 3;
    QTest::newRow("167 ms a step: at 501 ms") << 167 << 3;
    QTest::newRow("501 ms a step: at the first") << 501 << 1;
}

void LoadProgressTest::barShowsOnceHalfASecondHasPassed() {
    QFETCH(int, stepMs);
    QFETCH(int, firstShownStep);
    QList<bool> shown; // at call k + 1: after step k
    Open(m_bigPath, stepMs, [&](int) { shown.append(Now().barShown); });
    QVERIFY2(shown.size() >= firstShownStep + 2, qPrintable(QString::number(shown.size())));
    for (int step = 0; step < firstShownStep; ++step)
        QVERIFY2(!shown[step + 1], qPrintable(QStringLiteral("shown after step %1").arg(step)));
    QVERIFY(shown[firstShownStep + 1]);
    QCOMPARE(Vertices(), 300000);
}

void LoadProgressTest::longReadStopsAtOnce_data() {
    QTest::addColumn<bool>("close"); // the window's close, or Esc
    QTest::newRow("Esc") << false;
    QTest::newRow("closing the window") << true;
}

// A read of a file stops at the user's word as a stream's does: the old graph stays, no more
// progress comes, and a close then closes.
void LoadProgressTest::longReadStopsAtOnce() {
    QFETCH(bool, close);
    MessageRecorder messages;
    int calls = 0;
    int callsAtStop = -1;
    bool closed = true;
    Open(m_bigPath, 300, [&](int call) {
        calls = call;
        if (callsAtStop >= 0 || !Now().barShown)
            return;
        callsAtStop = call;
        if (close)
            closed = frame()->close();
        else
            QTest::keyClick(frame(), Qt::Key_Escape);
    });
    QVERIFY(callsAtStop >= 0);
    QCOMPARE(calls, callsAtStop); // not one step more
    QCOMPARE(Vertices(), 3);
    QCOMPARE(frame()->windowTitle(), QStringLiteral("tri.layout - "));
    QCOMPARE(messages.boxes.size(), 0);
    QCOMPARE(MessagePane(), QStringLiteral("就绪"));
    QVERIFY(frame()->menuBar()->isEnabled());
    if (close) {
        QVERIFY(!closed);                   // held back during the read
        QTRY_VERIFY(!frame()->isVisible()); // and honoured at once after it
    } else {
        QTest::qWait(100);
        QVERIFY(frame()->isVisible());
    }
}

void LoadProgressTest::readStopsThroughTheWindowSystem_data() {
    QTest::addColumn<QString>("read");  // File > Open, the command line, a followed file
    QTest::addColumn<QStringList>("x"); // what the user does, as xdotool's arguments
    QTest::addColumn<bool>("closes");
    const QStringList esc{"key", "Escape"};
    // The window manager's close: its key, which it answers with WM_DELETE_WINDOW.
    const QStringList wmClose{"key", "alt+F4"};
    for (const char* read : {"open", "command line", "followed"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, Esc").arg(read))) << read << esc << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, the window manager's close").arg(read)))
            << read << wmClose << true;
        // The close box at the title bar's right end.
        QTest::newRow(qPrintable(QStringLiteral("%1, the close box").arg(read)))
            << read << QStringList{"click", "1"} << true;
    }
}

// A read from a FIFO that no writer comes to, stopped with real key presses and the window
// manager's close on an X server: the window shows the read's progress until then.
void LoadProgressTest::readStopsThroughTheWindowSystem() {
    QFETCH(QString, read);
    QFETCH(QStringList, x);
    QFETCH(bool, closes);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        QVERIFY(!qEnvironmentVariableIsSet("QUORIMAP_EXPECT_X11"));
        QSKIP("needs an X server with a window manager");
    }
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    QVERIFY(!xdotool.isEmpty());
    MessageRecorder messages;
    const QByteArray fifo = QFile::encodeName(m_folder->dir.filePath("pipe.layout"));
    QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
    QString title = QStringLiteral("tri.layout - ");
    int vertices = 3;
    const QByteArray reading = read == QLatin1String("followed")
                                   ? QFile::encodeName(m_folder->dir.filePath("tri.layout"))
                                   : fifo;
    QVERIFY(QTest::qWaitForWindowActive(frame()));
    // Once the read shows its progress, the user acts, through the X server.
    bool sent = false;
    QTimer act;
    connect(&act, &QTimer::timeout, this, [&] {
        if (sent || !m_app->m_pMainWnd || !frame()->isActiveWindow() || !Now().barShown)
            return;
        sent = true;
        QStringList args = x;
        if (args.first() == QLatin1String("click")) {
            const QRect box = frame()->frameGeometry();
            const QPoint at(box.right() - 8,
                            box.top() + (frame()->geometry().top() - box.top()) / 2);
            args = QStringList{"mousemove", QString::number(at.x()), QString::number(at.y()),
                               "click", "1"};
        }
        QProcess::execute(xdotool, args);
    });
    act.start(50);
    // Without a word from the user for ten seconds, a writer ends the read (and the test fails).
    std::atomic<bool> over{false};
    std::thread writer([&] {
        for (int i = 0; i < 1000 && !over; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (over)
            return;
        const int fd = ::open(reading.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t n = ::write(fd, kSquare.constData(), kSquare.size());
            ::close(fd);
        }
    });
    const auto joinWriter = qScopeGuard([&] {
        over = true;
        writer.join();
    });
    if (read == QLatin1String("command line")) {
        // The read begins as the window shows.
        m_app.reset();
        m_app = StartApp({QStringLiteral("pipe.layout")});
        QVERIFY(m_app->m_pMainWnd);
        title = QStringLiteral("pipe.layout - ");
        vertices = 0;
    } else if (read == QLatin1String("open")) {
        FileDialogStub dialog;
        dialog.answers = {QFile::decodeName(fifo)};
        frame()->OnCommand(ID_FILE_OPEN);
    } else if (read == QLatin1String("followed")) {
        QVERIFY(frame()->OnCommand(ID_FILE_AUTO_RELOAD));
        // The file is replaced by the FIFO, as by a rename.
        QCOMPARE(std::rename(fifo.constData(), reading.constData()), 0);
    }
    const bool ended = QTest::qWaitFor(
        [&] {
            return sent && !frame()->findChild<QProgressBar*>(QStringLiteral("LoadProgressBar"));
        },
        15000);
    over = true;
    QVERIFY(sent);
    QVERIFY(ended);
    QCOMPARE(Vertices(), vertices); // the old graph
    QCOMPARE(messages.boxes.size(), 0);
    // The read itself has ended: nobody reads the FIFO any more.
    QTRY_VERIFY(!SomeoneReads(reading));
    if (closes) {
        QTRY_VERIFY(!frame()->isVisible());
    } else {
        QCOMPARE(frame()->windowTitle(), title);
        QCOMPARE(MessagePane(), QStringLiteral("就绪"));
        QVERIFY(frame()->menuBar()->isEnabled());
        QTest::qWait(200);
        QVERIFY(frame()->isVisible());
    }
}

void LoadProgressTest::failedReadPutsTheWindowBackBeforeTheMessage() {
    // The header promises one vertex more than the file holds: the error comes at the end.
    QByteArray text = RingLayout(300000);
    text.replace(0, text.indexOf(' '), "300001");
    const QString path = m_folder->Write("short.layout", text);
    MessageRecorder messages;
    bool barAtMessage = true;
    QString paneAtMessage;
    MessageBox::SetHook([&](QWidget*, const QString&, const QString& message, MessageIcon) {
        barAtMessage = Now().barShown;
        paneAtMessage = MessagePane();
        messages.boxes.append({nullptr, QString(), message, MessageIcon::Warning});
    });
    bool shown = false;
    Open(path, 300, [&](int) { shown = shown || Now().barShown; });
    QVERIFY(shown);
    QCOMPARE(messages.boxes.size(), 1);
    QVERIFY(!barAtMessage);
    QCOMPARE(paneAtMessage, QStringLiteral("就绪"));
    QVERIFY(frame()->menuBar()->isEnabled());
    QCOMPARE(Vertices(), 3);
}

void LoadProgressTest::startupReadHasNoWindowToShowIn() {
    // The document reads the start-up file before the frame exists: nothing to show, no harm.
    m_app.reset();
    int64_t now = 0;
    LoadProgress::SetClock([&] { return now += 1000; });
    m_app = StartApp({QFileInfo(m_bigPath).fileName()});
    LoadProgress::SetClock({});
    QVERIFY(m_app->m_pMainWnd);
    QVERIFY(!frame()->findChild<QProgressBar*>(QStringLiteral("LoadProgressBar")));
    QCOMPARE(Vertices(), 300000);
}

QTEST_MAIN(LoadProgressTest)
#include "LoadProgressTest.moc"
