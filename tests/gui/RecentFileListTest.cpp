/*
 * Pins down the recent-files list: the order and limit of its entries, the short names shown for
 * them, and the form in which they go to a settings file and come back. Lists come from MakeList,
 * so the tests share the same limits, and a test that needs a settings file makes one in its own
 * temporary folder, which goes away with the test. Entries enter through Add or ReadList and are
 * looked at through Files, GetDisplayName and the raw settings keys. AbbreviatePath is also tested
 * on its own, because it may return more than 30 characters where GetDisplayName may not.
 */
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "draw/FileName.h"
#include "framework/RecentFileList.h"

namespace {
constexpr int kFirstId = 57616;
// Four files at most, a settings group name, and 30 characters for a shown name. The expected
// lists, keys and strings below are worked out for these values and change with them.
RecentFileList MakeList() {
    return RecentFileList(kFirstId, 4, "Recent File List", 30);
}
} // namespace

class RecentFileListTest final : public QObject {
    Q_OBJECT
private slots:
    void abbreviate_data();
    void abbreviate();
    void displayNameInCurrentDir();
    void displayNameKeepsToThirtyCharacters_data();
    void displayNameKeepsToThirtyCharacters();
    void addKeepsNewestFirstWithoutDuplicates();
    void writeThenReadBack();
    void writeClearsOldEntries();
    void namesKeepTheirBytesInTheSettingsFile_data();
    void namesKeepTheirBytesInTheSettingsFile();
};

void RecentFileListTest::abbreviate_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    QTest::newRow("fits") << "/home/u/graphs/mesh.layout"
                          << "/home/u/graphs/mesh.layout";
    // 5 for /home, 5 for /user, 7 for /graphs and 13 for /abcde.layout make 30: the limit itself
    // still fits.
    QTest::newRow("exactly 30") << "/home/user/graphs/abcde.layout"
                                << "/home/user/graphs/abcde.layout";
    QTest::newRow("shortened to exactly 30") << "/home/user/projects/abcdefgh/mesh.layout"
                                             << "/home/.../abcdefgh/mesh.layout";
    // The first folder and the name stay, and the last folders are kept as long as they fit:
    // /home/.../deep/mesh.layout has 26 characters, and /graphs would make it 33.
    QTest::newRow("drops middle folders") << "/home/user/projects/graphs/deep/mesh.layout"
                                          << "/home/.../deep/mesh.layout";
    QTest::newRow("keeps as many folders as fit") << "/home/user/projects/g/d/mesh.layout"
                                                  << "/home/.../g/d/mesh.layout";
    // The name has 29 characters, and /home/.../ before it would make 39, so the name stands
    // alone.
    QTest::newRow("name too long for the start") << "/home/user/a-very-long-graph-name.layout"
                                                 << "a-very-long-graph-name.layout";
    QTest::newRow("name alone longer than 30") << "/srv/x/an-extremely-long-file-name-here.layout"
                                               << "an-extremely-long-file-name-here.layout";
}

void RecentFileListTest::abbreviate() {
    QFETCH(QString, path);
    QFETCH(QString, shown);
    const QString got = RecentFileList::AbbreviatePath(path, 30);
    QCOMPARE(got, shown);
    // The limit binds only results that still start with a folder, as a name left alone may exceed
    // it.
    if (got.endsWith(QStringLiteral(".layout")) && got.startsWith(QLatin1Char('/')))
        QVERIFY(got.size() <= 30);
}

void RecentFileListTest::displayNameInCurrentDir() {
    RecentFileList list = MakeList();
    list.Add("/data/graphs/a.layout");
    list.Add("/data/elsewhere/with-a-rather-long-folder/b.layout");
    // The newest entry has index 0, so a.layout, added first, is at 1. Only its own folder earns
    // it the bare name; from the parent /data, the path is shown.
    QCOMPARE(list.GetDisplayName(1, "/data/graphs"), QStringLiteral("a.layout"));
    QCOMPARE(list.GetDisplayName(1, "/data"), QStringLiteral("/data/graphs/a.layout"));
    QCOMPARE(list.GetDisplayName(0, "/data/elsewhere/with-a-rather-long-folder"),
             QStringLiteral("b.layout"));
    QCOMPARE(list.GetDisplayName(0, "/"), QStringLiteral("/data/.../b.layout"));
}

void RecentFileListTest::displayNameKeepsToThirtyCharacters_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("currentDir");
    QTest::addColumn<QString>("shown"); // empty: only the length and the characters are checked

    // 14 characters from the front, three dots and 13 from the end make 30, and the extension
    // survives.
    QTest::newRow("long name elsewhere") << "/srv/x/an-extremely-long-file-name-here.layout"
                                         << "/"
                                         << "an-extremely-l...e-here.layout";
    QTest::newRow("long name in the current folder")
        << "/data/an-extremely-long-file-name-here.layout"
        << "/data"
        << "an-extremely-l...e-here.layout";
    QTest::newRow("exactly 30 in the current folder") << "/data/abcdefghijklmnopqrst.layout"
                                                      << "/data"
                                                      << "abcdefghijklmnopqrst.layout";
    QTest::newRow("line breaks and tabs") << "/g/a\nb\tc\rd.layout"
                                          << "/"
                                          << "/g/a b c d.layout";
    QTest::newRow("a thousand characters") << QString(1000, QLatin1Char('x')) << "/"
                                           << "";
    QTest::newRow("a thousand folders") << QString("/a").repeated(1000) + "/g.layout"
                                        << "/"
                                        << "";
    QTest::newRow("no path at all") << QString(200, QLatin1Char('/')) << "/"
                                    << "";
    // Each of these characters takes two QChars, so 40 of them are 80 units, and a cut at a fixed
    // place could split a pair.
    QTest::newRow("characters beyond the BMP")
        << "/g/" + QString::fromUtf8("\xf0\x9f\x98\x80").repeated(40) + ".layout"
        << "/"
        << "";
}

void RecentFileListTest::displayNameKeepsToThirtyCharacters() {
    QFETCH(QString, entry);
    QFETCH(QString, currentDir);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    settings.setValue("Recent File List/File1", entry); // a settings file may hold anything
    RecentFileList list = MakeList();
    list.ReadList(settings);
    QCOMPARE(list.Count(), 1);
    const QString name = list.GetDisplayName(0, currentDir);
    QVERIFY2(name.size() <= 30, qPrintable(name));
    // Comes before back() and front() below, which need a non-empty string.
    QVERIFY(!name.isEmpty());
    for (const QChar c : name)
        QVERIFY2(c.category() != QChar::Other_Control, qPrintable(name));
    QVERIFY(!name.back().isHighSurrogate());
    QVERIFY(!name.front().isLowSurrogate());
    if (!shown.isEmpty())
        QCOMPARE(name, shown);
}

void RecentFileListTest::addKeepsNewestFirstWithoutDuplicates() {
    RecentFileList list = MakeList();
    for (const char* p : {"/g/1.layout", "/g/2.layout", "/g/3.layout", "/g/4.layout"})
        list.Add(p);
    QCOMPARE(list.Files(),
             (QStringList{"/g/4.layout", "/g/3.layout", "/g/2.layout", "/g/1.layout"}));
    list.Add("/g/2.layout"); // the same file moves up, once
    QCOMPARE(list.Files(),
             (QStringList{"/g/2.layout", "/g/4.layout", "/g/3.layout", "/g/1.layout"}));
    list.Add("/G/2.LAYOUT"); // another file on Linux; the oldest drops out
    QCOMPARE(list.Files(),
             (QStringList{"/G/2.LAYOUT", "/g/2.layout", "/g/4.layout", "/g/3.layout"}));
}

void RecentFileListTest::writeThenReadBack() {
    QTemporaryDir dir;
    const QString ini = dir.filePath("q.conf");
    {
        RecentFileList list = MakeList();
        list.Add("/g/a.layout");
        list.Add("/g/b.layout");
        // Leaving the block destroys this object, which writes the pending values to the file
        // before it is opened again.
        QSettings settings(ini, QSettings::IniFormat);
        list.WriteList(settings);
    }
    QSettings settings(ini, QSettings::IniFormat);
    QCOMPARE(settings.value("Recent File List/File1").toString(), QStringLiteral("/g/b.layout"));
    QCOMPARE(settings.value("Recent File List/File2").toString(), QStringLiteral("/g/a.layout"));
    QVERIFY(!settings.contains("Recent File List/File3"));
    RecentFileList again = MakeList();
    again.ReadList(settings);
    QCOMPARE(again.Files(), (QStringList{"/g/b.layout", "/g/a.layout"}));
}

void RecentFileListTest::writeClearsOldEntries() {
    QTemporaryDir dir;
    QSettings settings(dir.filePath("q.conf"), QSettings::IniFormat);
    // File3 lies within the four places and File9 beyond them; both have to go, so clearing only
    // the list's own keys would not do.
    settings.setValue("Recent File List/File3", "/stale.layout");
    settings.setValue("Recent File List/File9", "/foreign.layout");
    RecentFileList list = MakeList();
    list.Add("/g/a.layout");
    list.WriteList(settings);
    // Outside a group, childKeys gives only the keys at the top level, so zero means that no key
    // strayed out of the list's group to there.
    QCOMPARE(settings.childKeys().size(), 0);
    settings.beginGroup("Recent File List");
    QCOMPARE(settings.childKeys(), QStringList{"File1"});
}

void RecentFileListTest::namesKeepTheirBytesInTheSettingsFile_data() {
    QTest::addColumn<QByteArray>("name"); // the file's name as the system's bytes
    QTest::addColumn<bool>("text");       // valid UTF-8: stored as text, readable
    QTest::addColumn<QString>("shown");   // in the menu
    QTest::newRow("ASCII") << QByteArray("g.layout") << true << "g.layout";
    QTest::newRow("UTF-8 Chinese") << QByteArray("图.layout") << true << "图.layout";
    // U+10080 is the surrogate pair D800 DC80 in a QString. The name is valid text, so the second
    // half must not be taken for a byte that failed to decode.
    QTest::newRow("a pair whose low half is U+DC80")
        << QByteArray("\xf0\x90\x82\x80.layout") << true
        << QString::fromUtf8("\xf0\x90\x82\x80.layout");
    QTest::newRow("Latin-1") << QByteArray("caf\xe9.layout") << false << "caf\uFFFD.layout";
    // GBK for 图形: its first two bytes happen to be UTF-8 for U+037C, the next two are none.
    QTest::newRow("GBK") << QByteArray("\xcd\xbc\xd0\xce.layout") << false
                         << "\u037C\uFFFD\uFFFD.layout";
    QTest::newRow("lone 0xFF") << QByteArray("\xff") << false << "\uFFFD";
    // These bytes would spell U+DCE9, a lone surrogate, which UTF-8 forbids; each of the three
    // counts as invalid.
    QTest::newRow("the escape's own UTF-8")
        << QByteArray("\xed\xb3\xa9.layout") << false << "\uFFFD\uFFFD\uFFFD.layout";
}

// Written at one run's end and read at the next one's start: the entry opens the same file.
void RecentFileListTest::namesKeepTheirBytesInTheSettingsFile() {
    QFETCH(QByteArray, name);
    QFETCH(bool, text);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    const QString ini = dir.filePath("q.conf");
    const QByteArray path = "/g/" + name;
    {
        RecentFileList list = MakeList();
        list.Add("/g/other.layout");
        list.Add(DecodeFileName(path));
        QSettings settings(ini, QSettings::IniFormat);
        list.WriteList(settings);
    }
    // Read from the file's bytes, as the next run does: a copy, which this process has never
    // read (it would reuse what it wrote).
    const QString copy = dir.filePath("next.conf");
    QVERIFY(QFile::copy(ini, copy));
    QSettings settings(copy, QSettings::IniFormat);
    const QVariant stored = settings.value("Recent File List/File1");
    // The stored type shows which form was chosen: a QString only when the path is valid UTF-8,
    // since UTF-8 text cannot carry other bytes.
    QCOMPARE(stored.typeId() == QMetaType::QString, text);
    if (text)
        QCOMPARE(stored.toString(), QString::fromUtf8(path));
    RecentFileList again = MakeList();
    again.ReadList(settings);
    QCOMPARE(again.Count(), 2);
    // Going back to bytes is the check that counts: U+FFFD belongs only in the shown name, and the
    // entry itself must still yield the original path.
    QCOMPARE(EncodeFileName(again[0]), path);
    QCOMPARE(again[1], QStringLiteral("/g/other.layout"));
    QCOMPARE(again.GetDisplayName(0, "/g"), shown);
}

// No application object is created, so a test added here can't use one; QSettings with an explicit
// file does without.
QTEST_APPLESS_MAIN(RecentFileListTest)
#include "RecentFileListTest.moc"
