// The window when memory is short: a drawing thread that cannot start, and a message box that
// cannot be made for the shortage it reports. The program's threads and allocations fail on
// demand here, as they do near a memory limit.
#include <QApplication>
#include <QTest>
#include <QThread>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

#include "FailingAllocation.h"
#include "GuiTestSupport.h"
#include "framework/StatusBar.h"

namespace {
std::atomic<bool> g_threadsFail{false}; // every new thread fails to start, as without memory
std::atomic<int> g_threadsRefused{0};
} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (g_threadsFail.load()) {
        ++g_threadsRefused;
        return EAGAIN;
    }
    return real(thread, attr, start, arg);
}

class MemoryShortageTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void drawingThreadThatCannotStart();
    void boxThatCannotBeMadeForTheShortage();

private:
    CMainFrame* frame() const { return Frame(*m_app); }
    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<CQuorimapApp> m_app;
};

void MemoryShortageTest::init() {
    m_folder = std::make_unique<TestFolder>();
    m_folder->Write("sq.layout", kSquare);
}

void MemoryShortageTest::cleanup() {
    g_threadsFail = false;
    g_failCountdown = -1;
    g_failMinimumSize = 64 * 1024;
    m_app.reset();
    m_folder.reset();
}

// No thread can start when the window first draws: the drawing is made on the window's own
// thread instead, and shown.
void MemoryShortageTest::drawingThreadThatCannotStart() {
    MessageRecorder messages;
    std::atomic<int> onWindowThread = 0, onOthers = 0;
    View::SetPaintJobHook([&](PaintJob job) {
        return [&, job = std::move(job)](QImage& image, const DrawControl& control) {
            ++(QThread::currentThread() == qApp->thread() ? onWindowThread : onOthers);
            return job(image, control);
        };
    });
    g_threadsRefused = 0;
    g_threadsFail = true;
    m_app = StartApp({"sq.layout"});
    QVERIFY(m_app->m_pMainWnd);
    frame()->resize(400, 300);
    QVERIFY(QTest::qWaitForWindowExposed(frame()));
    View* view = frame()->GetActiveView();
    QTRY_VERIFY(view->HoldsImage() && !view->IsDrawing());
    QVERIFY(g_threadsRefused > 0); // the drawing thread was asked for and refused
    QVERIFY(onWindowThread > 0);
    QCOMPARE(onOthers.load(), 0);
    // The square's dots and edges are on the window.
    const auto ink = [&] {
        const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int dark = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                dark += qGray(shown.pixel(x, y)) < 128;
        return dark;
    };
    QVERIFY2(ink() > 50, qPrintable(QString::number(ink())));
    // Once threads start again, the drawings go back to the worker.
    g_threadsFail = false;
    frame()->resize(500, 350);
    QTRY_VERIFY(onOthers > 0 && view->HoldsImage() && !view->IsDrawing());
    QVERIFY(ink() > 50);
    QCOMPARE(messages.boxes.size(), 0);
    View::SetPaintJobHook({});
}

// The box that would say memory is short cannot be made: its text goes to the message pane,
// and the program goes on.
void MemoryShortageTest::boxThatCannotBeMadeForTheShortage() {
    m_app = StartApp({"sq.layout"});
    QVERIFY(m_app->m_pMainWnd);
    QVERIFY(QTest::qWaitForWindowExposed(frame()));
    const QString text = QStringLiteral("内存不足，无法画出整个图形。");
    g_failMinimumSize = 0;
    g_failCountdown = 0; // the next allocation, whatever its size
    m_app->DoMessageBox(text);
    QCOMPARE(g_failCountdown.exchange(-1), -1); // an allocation was refused
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(frame()->MessageText(), text);
    QCOMPARE(frame()->m_wndStatusBar.MessageText(), text);
}

QTEST_MAIN(MemoryShortageTest)
#include "MemoryShortageTest.moc"
