// File > Reload and File > Automatic reload: reading the document's file again, once or while a
// program rewrites it, and what stays (title, recent files, the old graph on a failure).
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "GuiTestSupport.h"
#include "doc/FileFollower.h"
#include "doc/QuorimapDoc.h"
#include "draw/FileName.h"
#include "framework/CommandUI.h"
#include "framework/RecentFileList.h"
#include "res/ResourceIds.h"

using namespace res;
using namespace std::chrono_literals;

namespace {

// A ring of n vertices: n lines, every vertex listing both its neighbours.
QByteArray Ring(int n) {
    QByteArray text = QByteArray::number(n) + ' ' + QByteArray::number(n) + '\n';
    for (int i = 0; i < n; ++i) {
        text += QByteArray::number(i) + ' ' + QByteArray::number(i % 3) + ' ' +
                QByteArray::number((i + 1) % n + 1) + ' ' +
                QByteArray::number((i + n - 1) % n + 1) + '\n';
    }
    return text;
}

enum class Write { InPlace, ByRename };

// Writes as a layout program does: in place (truncate, then the bytes, optionally in two parts
// with a pause between), or into a temporary file renamed over the old one. Runs on the
// writer's thread too, so it reports instead of verifying.
bool WriteFile(const QString& path, const QByteArray& content, Write how,
               std::chrono::milliseconds pauseInside = 0ms) {
    // Names as the system's bytes, whatever they hold.
    const QByteArray target = EncodeFileName(how == Write::InPlace ? path : path + ".tmp");
    QFile f;
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || !f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
        return false;
    const qint64 half = pauseInside > 0ms ? content.size() / 2 : content.size();
    bool ok = f.write(content.left(half)) == half && f.flush();
    if (pauseInside > 0ms) {
        std::this_thread::sleep_for(pauseInside);
        ok = ok && f.write(content.mid(half)) == content.size() - half;
    }
    f.close();
    if (how == Write::ByRename)
        ok = ok && std::rename(target.constData(), EncodeFileName(path).constData()) == 0;
    return ok;
}

} // namespace

class ReloadTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void reload_data();
    void reload();
    void reloadGreyedWithoutFile_data();
    void reloadGreyedWithoutFile();
    void autoReloadSettingPersists();
    void followsRewrites_data();
    void followsRewrites();
    void waitsForQuietWrites();
    void followsAFastWriter();
    void stopsFollowingWhenSwitchedOff();
    void followerTiming_data();
    void followerTiming();
    void reloadWaitsForARunningRead_data();
    void reloadWaitsForARunningRead();
    void followsWhenTheFolderComesBack_data();
    void followsWhenTheFolderComesBack();
    void followsWhatALinkNamesNow_data();
    void followsWhatALinkNamesNow();
    void readsAgainOnceReadable();
    void followsANameThatIsNoUtf8_data();
    void followsANameThatIsNoUtf8();

private:
    CMainFrame* frame() const { return Frame(*m_app); }
    CQuorimapDoc* doc() const { return static_cast<CQuorimapDoc*>(frame()->GetActiveDocument()); }
    int vertices() const { return doc()->Graph()->IsLoaded() ? doc()->Graph()->VertexCount() : 0; }
    bool enabled(int id) {
        CommandUI ui(id);
        frame()->Router().Update(ui);
        return ui.IsEnabled();
    }
    int checked(int id) {
        CommandUI ui(id);
        frame()->Router().Update(ui);
        return ui.Check();
    }
    void startWithRing(int n, const QString& name = QStringLiteral("ring.layout"));

    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<CQuorimapApp> m_app;
    QString m_path;
};

void ReloadTest::init() {
    m_folder = std::make_unique<TestFolder>();
}

void ReloadTest::cleanup() {
    m_app.reset();
    m_folder.reset();
}

void ReloadTest::startWithRing(int n, const QString& name) {
    m_path = m_folder->Write(name, Ring(n));
    m_app = StartApp({name});
    QVERIFY(m_app->m_pMainWnd);
    QVERIFY(QTest::qWaitForWindowExposed(frame()));
    QCOMPARE(vertices(), n);
}

void ReloadTest::reload_data() {
    QTest::addColumn<QByteArray>("content"); // empty: the file is removed
    QTest::addColumn<int>("vertices");
    QTest::addColumn<bool>("box");
    QTest::newRow("rewritten") << Ring(7) << 7 << false;
    QTest::newRow("unchanged") << Ring(5) << 5 << false;
    QTest::newRow("malformed") << kMalformed << 5 << true;
    QTest::newRow("removed") << QByteArray() << 5 << true;
}

void ReloadTest::reload() {
    QFETCH(QByteArray, content);
    QFETCH(int, vertices);
    QFETCH(bool, box);
    startWithRing(5);
    const QStringList recent = m_app->GetRecentFileList()->Files();
    if (content.isEmpty())
        QVERIFY(QFile::remove(m_path));
    else
        m_folder->Write("ring.layout", content);

    MessageRecorder messages;
    QTest::keyClick(frame(), Qt::Key_F5);
    QCOMPARE(this->vertices(), vertices);
    QCOMPARE(messages.boxes.size(), box ? 1 : 0);
    if (box)
        QVERIFY2(messages.boxes[0].text.contains("ring.layout"),
                 qPrintable(messages.boxes[0].text));
    QCOMPARE(frame()->windowTitle(), QStringLiteral("ring.layout - "));
    QCOMPARE(doc()->GetPathName(), m_path);
    QCOMPARE(m_app->GetRecentFileList()->Files(), recent);
}

void ReloadTest::reloadGreyedWithoutFile_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("newFile");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("started with a file") << QStringList{"ring.layout"} << false << true;
    QTest::newRow("started without one") << QStringList{} << false << false;
    QTest::newRow("after New") << QStringList{"ring.layout"} << true << false;
}

void ReloadTest::reloadGreyedWithoutFile() {
    QFETCH(QStringList, args);
    QFETCH(bool, newFile);
    QFETCH(bool, enabled);
    m_folder->Write("ring.layout", Ring(4));
    m_app = StartApp(args);
    QVERIFY(m_app->m_pMainWnd);
    if (newFile)
        QVERIFY(frame()->OnCommand(ID_FILE_NEW));
    QMenu* file = FindMenu(frame(), "文件(&F)");
    OpenMenu(file);
    QCOMPARE(frame()->GetAction(ID_FILE_RELOAD)->isEnabled(), enabled);
    QVERIFY(frame()->GetAction(ID_FILE_AUTO_RELOAD)->isEnabled()); // a preference, always
    CloseMenu(file);
    MessageRecorder messages;
    QCOMPARE(frame()->OnCommand(ID_FILE_RELOAD), enabled);
    QVERIFY(messages.boxes.isEmpty());
}

void ReloadTest::autoReloadSettingPersists() {
    startWithRing(3);
    QCOMPARE(checked(ID_FILE_AUTO_RELOAD), 0); // off by default
    QMenu* file = FindMenu(frame(), "文件(&F)");
    OpenMenu(file);
    QVERIFY(!frame()->GetAction(ID_FILE_AUTO_RELOAD)->isChecked());
    CloseMenu(file);

    QVERIFY(frame()->OnCommand(ID_FILE_AUTO_RELOAD));
    OpenMenu(file);
    QVERIFY(frame()->GetAction(ID_FILE_AUTO_RELOAD)->isChecked());
    CloseMenu(file);

    for (bool expected : {true, false}) {
        m_app.reset();
        m_app = StartApp({"ring.layout"});
        QVERIFY(m_app->m_pMainWnd);
        QCOMPARE(checked(ID_FILE_AUTO_RELOAD), expected ? 1 : 0);
        QCOMPARE(QSettings(m_folder->SettingsFile(), QSettings::IniFormat)
                     .value("Settings/AutoReload")
                     .toBool(),
                 expected);
        QVERIFY(frame()->OnCommand(ID_FILE_AUTO_RELOAD));
    }
}

void ReloadTest::followsRewrites_data() {
    QTest::addColumn<QList<int>>("hows"); // one per round
    QTest::addColumn<bool>("torn");
    const int in = int(Write::InPlace), re = int(Write::ByRename);
    QTest::newRow("in place") << QList<int>{in, in, in} << false;
    QTest::newRow("by rename") << QList<int>{re, re, re} << false;
    // The file that a rename brought in is watched from then on.
    QTest::newRow("by rename, then in place") << QList<int>{re, in, in} << false;
    QTest::newRow("in place, torn") << QList<int>{in, in, in} << true;
    QTest::newRow("by rename, torn") << QList<int>{re, re, re} << true;
    QTest::newRow("mixed, torn") << QList<int>{re, in, re} << true;
}

// Each round writes a new ring; a torn round first leaves a truncated file for longer than
// the quiet time, which fails to read, and completes it afterwards.
void ReloadTest::followsRewrites() {
    QFETCH(QList<int>, hows);
    QFETCH(bool, torn);
    startWithRing(3);
    QVERIFY(frame()->OnCommand(ID_FILE_AUTO_RELOAD));
    MessageRecorder messages;
    for (int n = 4; n <= 6; ++n) {
        const int how = hows[n - 4];
        if (torn) {
            QVERIFY(WriteFile(m_path, Ring(n).left(Ring(n).size() / 2), Write(how)));
            QTRY_VERIFY_WITH_TIMEOUT(frame()->MessageText().contains("ring.layout"), 5000);
            QCOMPARE(vertices(), n - 1); // the old graph stays
        }
        QVERIFY(WriteFile(m_path, Ring(n), Write(how)));
        QTRY_COMPARE_WITH_TIMEOUT(vertices(), n, 5000);
        if (torn) // the stale error goes once the file reads again
            QCOMPARE(frame()->MessageText(), QStringLiteral("就绪"));
    }
    QVERIFY2(messages.boxes.isEmpty(), qPrintable(messages.Texts().join('\n')));
    QCOMPARE(frame()->windowTitle(), QStringLiteral("ring.layout - "));
    QCOMPARE(m_app->GetRecentFileList()->Files(), QStringList{m_path});
}

// Writes closer together than the quiet time are read once, after the last.
void ReloadTest::waitsForQuietWrites() {
    startWithRing(3);
    QVERIFY(frame()->OnCommand(ID_FILE_AUTO_RELOAD));
    MessageRecorder messages;
    bool early = false;
    for (int n = 10; n < 16; ++n) {
        QVERIFY(WriteFile(m_path, Ring(n), n % 2 ? Write::InPlace : Write::ByRename));
        QTest::qWait(FileFollower::kQuietMs / 4);
        early = early || vertices() != 3;
    }
    QVERIFY(!early);
    QTRY_COMPARE_WITH_TIMEOUT(vertices(), 15, 5000);
    QVERIFY(messages.boxes.isEmpty());
}

// Another program rewrites the file quickly, in place and by rename, often caught torn; the
// window ends on its last layout without a single box.
void ReloadTest::followsAFastWriter() {
    startWithRing(3);
    QVERIFY(frame()->OnCommand(ID_FILE_AUTO_RELOAD));
    MessageRecorder messages;
    std::atomic<bool> done = false, ok = true;
    std::thread writer([&, path = m_path] {
        for (int round = 0; round < 40; ++round) {
            const Write how = round % 3 == 0 ? Write::ByRename : Write::InPlace;
            ok = ok && WriteFile(path, Ring(20 + round * 50), how, round % 2 ? 2ms : 0ms);
            // Now and then quiet long enough for a read, sometimes of a torn file.
            std::this_thread::sleep_for(round % 7 == 6 ? 400ms : 20ms);
            if (round % 11 == 10) {
                ok = ok && WriteFile(path, Ring(9).left(12), how);
                std::this_thread::sleep_for(400ms);
            }
        }
        ok = ok && WriteFile(path, Ring(1000), Write::ByRename);
        done = true;
    });
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, 60000);
    writer.join();
    QVERIFY(finished);
    QVERIFY(ok);
    QTRY_COMPARE_WITH_TIMEOUT(vertices(), 1000, 5000);
    QVERIFY2(messages.boxes.isEmpty(), qPrintable(messages.Texts().join('\n')));
}

void ReloadTest::stopsFollowingWhenSwitchedOff() {
    startWithRing(3);
    QVERIFY(frame()->OnCommand(ID_FILE_AUTO_RELOAD));
    QVERIFY(frame()->OnCommand(ID_FILE_AUTO_RELOAD));
    QVERIFY(WriteFile(m_path, Ring(8), Write::InPlace));
    QTest::qWait(FileFollower::kQuietMs * 3);
    QCOMPARE(vertices(), 3);
    QVERIFY(frame()->OnCommand(ID_FILE_RELOAD));
    QCOMPARE(vertices(), 8);
}

void ReloadTest::followerTiming_data() {
    QTest::addColumn<int>("writes"); // rewrites of the file, one every intervalMs
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<int>("earliestMs"); // the first call's bounds, from the first write
    QTest::addColumn<int>("latestMs");
    QTest::addColumn<int>("callsWhileWriting"); // at least
    // The promise as the manual states it, not as the code spells it: 300 ms of quiet, a
    // reload at least once a second. Timers may come 5% early; a busy machine makes them late.
    const int quiet = 300 * 95 / 100;
    const int most = 1000;
    QTest::newRow("one write: its quiet time") << 1 << 0 << quiet << 3000 << 0;
    QTest::newRow("a burst: the quiet time after its last write")
        << 5 << 100 << 400 + quiet << 400 + 3000 << 0;
    QTest::newRow("a writer that never pauses: every second all the same")
        << 70 << 50 << most * 95 / 100 << most + 600 << 2;
}

// The follower's own clock, with a writer on a thread of its own.
void ReloadTest::followerTiming() {
    QFETCH(int, writes);
    QFETCH(int, intervalMs);
    QFETCH(int, earliestMs);
    QFETCH(int, latestMs);
    QFETCH(int, callsWhileWriting);
    const QString path = m_folder->Write("g.layout", Ring(3));
    QElapsedTimer clock;
    std::vector<qint64> calls;
    std::atomic<bool> writing = true;
    int whileWriting = 0;
    FileFollower follower([&] {
        calls.push_back(clock.elapsed());
        whileWriting += writing ? 1 : 0;
    });
    follower.Follow(path);
    clock.start();
    std::atomic<bool> ok = true;
    std::thread writer([&] {
        for (int i = 0; i < writes; ++i) {
            if (i > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
            ok = ok && WriteFile(path, Ring(4 + i % 2), Write::InPlace);
        }
        writing = false;
    });
    const bool done = QTest::qWaitFor(
        [&] { return !writing && !calls.empty() && clock.elapsed() > calls.back() + 1500; }, 20000);
    writer.join();
    QVERIFY(ok);
    QVERIFY(done);
    QVERIFY2(calls.front() >= earliestMs && calls.front() <= latestMs,
             qPrintable(QString::number(calls.front())));
    QVERIFY2(whileWriting >= callsWhileWriting, qPrintable(QString::number(whileWriting)));
    if (callsWhileWriting == 0)
        QCOMPARE(calls.size(), std::size_t{1}); // the burst, once
}

void ReloadTest::reloadWaitsForARunningRead_data() {
    QTest::addColumn<bool>("stopped"); // the read is stopped, or brings a graph of its own
    QTest::newRow("the read stopped: the file's change is read after it") << true;
    QTest::newRow("the read brings its graph: the change of the old file is dropped") << false;
}

// While a read waits on a FIFO, the followed file changes and is quiet for long: its reload
// comes only once the read has ended, never inside it.
void ReloadTest::reloadWaitsForARunningRead() {
    QFETCH(bool, stopped);
    startWithRing(3);
    QVERIFY(frame()->OnCommand(ID_FILE_AUTO_RELOAD));
    MessageRecorder messages;
    const QByteArray fifo = QFile::encodeName(m_folder->dir.filePath("pipe.layout"));
    QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
    int duringRead = -1;
    QTimer::singleShot(100, frame(), [&] {
        QVERIFY(WriteFile(m_path, Ring(7), Write::InPlace));
        QTimer::singleShot(FileFollower::kMaxWaitMs + 500, frame(), [&] {
            duringRead = vertices();
            if (stopped) {
                QTest::keyClick(frame(), Qt::Key_Escape);
                return;
            }
            const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            QVERIFY(fd >= 0);
            const QByteArray five = Ring(5);
            QCOMPARE(::write(fd, five.constData(), five.size()), ssize_t(five.size()));
            ::close(fd);
        });
    });
    FileDialogStub dialog;
    dialog.answers = {QFile::decodeName(fifo)};
    QVERIFY(frame()->OnCommand(ID_FILE_OPEN));
    QCOMPARE(duringRead, 3);
    if (stopped) {
        QCOMPARE(vertices(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(vertices(), 7, 5000);
        QCOMPARE(frame()->windowTitle(), QStringLiteral("ring.layout - "));
    } else {
        QCOMPARE(vertices(), 5);
        QTest::qWait(FileFollower::kMaxWaitMs * 2);
        QCOMPARE(vertices(), 5);
        QCOMPARE(frame()->windowTitle(), QStringLiteral("pipe.layout - "));
    }
    QVERIFY2(messages.boxes.isEmpty(), qPrintable(messages.Texts().join('\n')));
}

void ReloadTest::followsWhenTheFolderComesBack_data() {
    QTest::addColumn<QString>("name");    // the followed file
    QTest::addColumn<QString>("removed"); // the folder removed, and made again
    QTest::addColumn<int>("awayMs");      // how long it stays away
    QTest::newRow("made again at once") << "out/ring.layout"
                                        << "out" << 0;
    QTest::newRow("made again a while later") << "out/ring.layout"
                                              << "out" << 800;
    QTest::newRow("two levels, a while later") << "a/out/ring.layout"
                                               << "a" << 800;
}

// As build scripts do it: rm -rf out; mkdir out; then the file is written again.
void ReloadTest::followsWhenTheFolderComesBack() {
    QFETCH(QString, name);
    QFETCH(QString, removed);
    QFETCH(int, awayMs);
    startWithRing(3, name);
    QVERIFY(frame()->OnCommand(ID_FILE_AUTO_RELOAD));
    MessageRecorder messages;
    for (int n = 4; n <= 5; ++n) {
        QVERIFY(QDir(m_folder->dir.filePath(removed)).removeRecursively());
        if (awayMs > 0) {
            // Followed meanwhile: the file is gone, and the pane says so.
            QTRY_VERIFY_WITH_TIMEOUT(frame()->MessageText().contains("ring.layout"), 5000);
            QTest::qWait(awayMs);
        }
        QVERIFY(QDir().mkpath(QFileInfo(m_path).absolutePath()));
        QVERIFY(WriteFile(m_path, Ring(n), Write::InPlace));
        QTRY_COMPARE_WITH_TIMEOUT(vertices(), n, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(frame()->MessageText(), QStringLiteral("就绪"), 2000);
    }
    // F5 reads the file and follows it from then on as well.
    QVERIFY(frame()->OnCommand(ID_FILE_RELOAD));
    QVERIFY(WriteFile(m_path, Ring(9), Write::ByRename));
    QTRY_COMPARE_WITH_TIMEOUT(vertices(), 9, 5000);
    QVERIFY2(messages.boxes.isEmpty(), qPrintable(messages.Texts().join('\n')));
}

void ReloadTest::followsWhatALinkNamesNow_data() {
    QTest::addColumn<QString>("first");  // where the link points at first
    QTest::addColumn<QString>("second"); // and then
    QTest::addColumn<QString>("link");   // the link that is re-pointed
    QTest::addColumn<QString>("via");    // a link to that link; empty: none
    QTest::newRow("beside the link") << "a.layout"
                                     << "b.layout"
                                     << "cur.layout"
                                     << "";
    QTest::newRow("in other folders") << "one/a.layout"
                                      << "two/b.layout"
                                      << "cur.layout"
                                      << "";
    QTest::newRow("a link on the way re-pointed") << "one/a.layout"
                                                  << "two/b.layout"
                                                  << "links/mid.layout"
                                                  << "cur.layout";
}

// ln -sfn re-points a link: the rewrites of the new target are read, the old one's are not.
void ReloadTest::followsWhatALinkNamesNow() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, link);
    QFETCH(QString, via);
    const QString a = m_folder->Write(first, Ring(3));
    const QString b = m_folder->Write(second, Ring(4));
    const QDir root(m_folder->dir.path());
    const auto lnSfn = [&](const QString& target, const QString& at) {
        QDir().mkpath(QFileInfo(root.filePath(at)).absolutePath());
        return QProcess::execute("ln", {"-sfn", target, root.filePath(at)}) == 0;
    };
    // Relative targets, as written by hand.
    QVERIFY(lnSfn(QFileInfo(root.filePath(link)).dir().relativeFilePath(a), link));
    if (!via.isEmpty())
        QVERIFY(
            lnSfn(QFileInfo(root.filePath(via)).dir().relativeFilePath(root.filePath(link)), via));
    const QString opened = via.isEmpty() ? link : via;
    m_app = StartApp({opened});
    QVERIFY(m_app->m_pMainWnd);
    QCOMPARE(vertices(), 3);
    QVERIFY(frame()->OnCommand(ID_FILE_AUTO_RELOAD));
    MessageRecorder messages;
    QVERIFY(lnSfn(QFileInfo(root.filePath(link)).dir().relativeFilePath(b), link));
    QTRY_COMPARE_WITH_TIMEOUT(vertices(), 4, 5000);
    QVERIFY(WriteFile(b, Ring(6), Write::InPlace));
    QTRY_COMPARE_WITH_TIMEOUT(vertices(), 6, 5000);
    QVERIFY(WriteFile(a, Ring(8), Write::InPlace));
    QVERIFY(WriteFile(a, Ring(9), Write::ByRename));
    QTest::qWait(FileFollower::kQuietMs * 3);
    QCOMPARE(vertices(), 6);
    QVERIFY(WriteFile(b, Ring(7), Write::ByRename));
    QTRY_COMPARE_WITH_TIMEOUT(vertices(), 7, 5000);
    QCOMPARE(frame()->windowTitle(), QFileInfo(opened).fileName() + QStringLiteral(" - "));
    QVERIFY2(messages.boxes.isEmpty(), qPrintable(messages.Texts().join('\n')));
}

// A file that could not be read for its permissions is read again once its mode allows it:
// the change of mode is a change. Run as root, the test reads as another user, since root
// reads any file.
void ReloadTest::readsAgainOnceReadable() {
    startWithRing(3);
    QVERIFY(frame()->OnCommand(ID_FILE_AUTO_RELOAD));
    MessageRecorder messages;
    const bool root = ::geteuid() == 0;
    const QByteArray path = QFile::encodeName(m_path);
    // The file's changes as its owner makes them; the reads as the test's user.
    const auto asOwner = [root](const auto& change) {
        if (root)
            ::setfsuid(0);
        change();
        if (root)
            ::setfsuid(65534);
    };
    const auto back = qScopeGuard([root] {
        if (root)
            ::setfsuid(0);
    });
    if (root) {
        QCOMPARE(::chmod(QFile::encodeName(m_folder->dir.path()).constData(), 0755), 0);
        ::setfsuid(65534);
        QCOMPARE(::setfsuid(-1), 65534);
    }
    asOwner([&] {
        QCOMPARE(::chmod(path.constData(), 0600), 0);
        if (!root) // the owner reads its own file whatever the bits say, but not without them
            QCOMPARE(::chmod(path.constData(), 0200), 0);
        QVERIFY(WriteFile(m_path, Ring(6), Write::InPlace));
    });
    QTRY_VERIFY_WITH_TIMEOUT(frame()->MessageText().contains("ring.layout"), 5000);
    QCOMPARE(vertices(), 3);
    asOwner([&] { QCOMPARE(::chmod(path.constData(), 0644), 0); });
    QTRY_COMPARE_WITH_TIMEOUT(vertices(), 6, 5000);
    QCOMPARE(frame()->MessageText(), QStringLiteral("就绪"));
    QVERIFY2(messages.boxes.isEmpty(), qPrintable(messages.Texts().join('\n')));
}

void ReloadTest::followsANameThatIsNoUtf8_data() {
    QTest::addColumn<QByteArray>("name"); // as the system's bytes
    QTest::newRow("Latin-1") << QByteArray("caf\xe9.layout");
    QTest::newRow("GBK") << QByteArray("\xcd\xbc\xd0\xce.layout");
}

void ReloadTest::followsANameThatIsNoUtf8() {
    QFETCH(QByteArray, name);
    const QString path = DecodeFileName(QFile::encodeName(m_folder->dir.path()) + '/' + name);
    QVERIFY(WriteFile(path, Ring(3), Write::InPlace));
    m_app = StartApp({DecodeFileName(name)});
    QVERIFY(m_app->m_pMainWnd);
    QCOMPARE(vertices(), 3);
    QVERIFY(frame()->OnCommand(ID_FILE_AUTO_RELOAD));
    MessageRecorder messages;
    QVERIFY(WriteFile(path, Ring(5), Write::InPlace));
    QTRY_COMPARE_WITH_TIMEOUT(vertices(), 5, 5000);
    QVERIFY(WriteFile(path, Ring(6), Write::ByRename));
    QTRY_COMPARE_WITH_TIMEOUT(vertices(), 6, 5000);
    QVERIFY(WriteFile(path, Ring(7), Write::InPlace));
    QTRY_COMPARE_WITH_TIMEOUT(vertices(), 7, 5000);
    QVERIFY2(messages.boxes.isEmpty(), qPrintable(messages.Texts().join('\n')));
}

QTEST_MAIN(ReloadTest)
#include "ReloadTest.moc"
