// File > Reload and File > Automatic reload: reading the document's file again, once or while a
// program rewrites it, and what stays (title, recent files, the old graph on a failure).
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "GuiTestSupport.h"
#include "doc/FileFollower.h"
#include "doc/QuorimapDoc.h"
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
    const QString target = how == Write::InPlace ? path : path + QStringLiteral(".tmp");
    QFile f(target);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const qint64 half = pauseInside > 0ms ? content.size() / 2 : content.size();
    bool ok = f.write(content.left(half)) == half && f.flush();
    if (pauseInside > 0ms) {
        std::this_thread::sleep_for(pauseInside);
        ok = ok && f.write(content.mid(half)) == content.size() - half;
    }
    f.close();
    if (how == Write::ByRename)
        ok = ok && std::rename(QFile::encodeName(target).constData(),
                               QFile::encodeName(path).constData()) == 0;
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
    void startWithRing(int n);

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

void ReloadTest::startWithRing(int n) {
    m_path = m_folder->Write("ring.layout", Ring(n));
    m_app = StartApp({"ring.layout"});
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

QTEST_MAIN(ReloadTest)
#include "ReloadTest.moc"
