// The heavy work's threads below the UI thread: a thread put there sits kBackgroundNice levels
// below the main thread, once, never higher than it was; the shared pool's threads start there,
// and the others of the heavy work go there once the program asks for it.
#include <QDir>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/ThreadPriority.h"
#include "core/WorkerPool.h"

namespace {

int NiceOf(long tid) {
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
}

int ThisThreadNice() {
    return NiceOf(::syscall(SYS_gettid));
}

int MainNice() {
    return NiceOf(::getpid());
}

// The nice level of every thread of this process, from /proc.
QList<int> ThreadNices() {
    QList<int> nices;
    for (const QString& tid :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        nices.append(NiceOf(tid.toLong()));
    return nices;
}

} // namespace

class ThreadPriorityTest final : public QObject {
    Q_OBJECT
private slots:
    void threadGoesBelowTheMainThreadOnce_data();
    void threadGoesBelowTheMainThreadOnce();
    void otherWorkersGoBelowOnceAsked(); // before the pool starts below
    void poolThreadsStartBelow();
};

void ThreadPriorityTest::threadGoesBelowTheMainThreadOnce_data() {
    QTest::addColumn<int>("start");    // the thread's own level before, above the main thread's
    QTest::addColumn<int>("expected"); // above the main thread's, after
    QTest::newRow("at the main thread's level") << 0 << kBackgroundNice;
    QTest::newRow("asked twice") << -1 << kBackgroundNice;
    QTest::newRow("already lower") << kBackgroundNice + 3 << kBackgroundNice + 3;
}

void ThreadPriorityTest::threadGoesBelowTheMainThreadOnce() {
    QFETCH(int, start);
    QFETCH(int, expected);
    const int main = MainNice();
    if (main + kBackgroundNice + 3 > 19)
        QSKIP("the test runs too far down already");
    int before = 0, after = 0;
    std::thread([&] {
        if (start > 0)
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), main + start);
        before = ThisThreadNice();
        RunBelowTheWindow();
        if (start < 0)
            RunBelowTheWindow();
        after = ThisThreadNice();
    }).join();
    QCOMPARE(before, main + std::max(start, 0));
    QCOMPARE(after, main + expected);
    QCOMPARE(ThisThreadNice(), main); // the caller's own level is untouched
}

void ThreadPriorityTest::otherWorkersGoBelowOnceAsked() {
    const int main = MainNice();
    if (main + kBackgroundNice > 19)
        QSKIP("the test runs too far down already");
    const auto workerNice = [] {
        int nice = 0;
        std::thread([&] {
            RunAsAWorker();
            nice = ThisThreadNice();
        }).join();
        return nice;
    };
    QVERIFY(!WorkersBelowTheWindow());
    QCOMPARE(workerNice(), main);
    PutWorkersBelowTheWindow();
    QVERIFY(WorkersBelowTheWindow());
    QCOMPARE(workerNice(), main + kBackgroundNice);
    QCOMPARE(ThisThreadNice(), main);
}

void ThreadPriorityTest::poolThreadsStartBelow() {
    const int main = MainNice();
    if (main + kBackgroundNice > 19)
        QSKIP("the test runs too far down already");
    const auto below = [main] {
        const QList<int> nices = ThreadNices();
        return int(std::count(nices.begin(), nices.end(), main + kBackgroundNice));
    };
    StartWorkersBelowTheWindow();
    const int workers = WorkerPool::Shared().Threads() - 1; // the caller takes part as well
    // The thread that started them may linger in the list for a moment after its end.
    QTRY_COMPARE(below(), workers);
    QCOMPARE(ThisThreadNice(), main);
    // A second call starts no more.
    StartWorkersBelowTheWindow();
    QTRY_COMPARE(below(), workers);
}

QTEST_MAIN(ThreadPriorityTest)
#include "ThreadPriorityTest.moc"
