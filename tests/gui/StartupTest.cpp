// Start-up, titles, File > Open, File > New, the recent-file list and the settings store.
#include <QApplication>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "GuiTestSupport.h"
#include "core/LayoutReader.h"
#include "doc/QuorimapDoc.h"
#include "doc/StartupRead.h"
#include "draw/FileName.h"
#include "framework/CommandLineInfo.h"
#include "framework/DocTemplate.h"
#include "framework/RecentFileList.h"
#include "res/Pictures.h"
#include "res/ResourceIds.h"
#include "res/Resources.h"
#include "view/QuorimapView.h"

namespace {
// The cast is unchecked and neither the frame nor the document is tested for null, so call this
// only after a start that left a main window with a document in it. Tests of a failed start look
// at m_pMainWnd instead.
CQuorimapDoc* Doc(const CQuorimapApp& app) {
    return static_cast<CQuorimapDoc*>(Frame(app)->GetActiveDocument());
}
// Sends the command through the frame, as a menu choice would go, and passes back whether it was
// handled. Tests that expect the command itself to fail leave the result unread and judge by the
// boxes and the document.
bool Run(const CQuorimapApp& app, int id) {
    return Frame(app)->OnCommand(id);
}

// A frame whose creation fails, as when one of its bars cannot be made.
class FailingFrame final : public FrameWindow {
protected:
    // The result -1 makes the creation of the frame fail. frameThatCannotBeCreated passes this
    // class to a document template in place of the real frame.
    int OnCreate(CreateContext&) override { return -1; }
};
} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name with _data
// adds rows. A test that starts an application declares its TestFolder first: locals go in reverse
// order, so the application ends while its folder still stands. MessageRecorder collects the
// message boxes, and FileDialogStub answers the file dialog from a list set before the command
// runs.
class StartupTest final : public QObject {
    Q_OBJECT
private slots:
    void startup_data();
    void startup();
    void missingStartupFileEndsWithoutWindow_data();
    void missingStartupFileEndsWithoutWindow();
    void iconAndDesktopNameBeforeAnyWindow();
    void malformedStartupFileReportedOnceOverWindow_data();
    void malformedStartupFileReportedOnceOverWindow();
    void readAheadIsTheReadItself_data();
    void readAheadIsTheReadItself();
    void readAheadOfAnotherFileIsDropped();
    void windowEndsMaximised();
    void openIsTheDocumentsOwn();
    void openHasOneHandler();
    void openErrorsChangeNothing_data();
    void openErrorsChangeNothing();
    void openCancelChangesNothing();
    void newEmptiesTheDocument();
    void recentEntryReadsItsGraph();
    void fourthRecentEntryReadsItsGraph();
    void recentEntryOfCurrentFileOnlyActivates();
    void recentEntryDifferingOnlyInCaseIsAnotherFile();
    void recentEntryThatFailsChangesNothing_data();
    void recentEntryThatFailsChangesNothing();
    void recentListAcrossRestart();
    void recentPlaceholderGreyedWhileEmpty();
    void unregisterRemovesSettings_data();
    void unregisterRemovesSettings();
    void previewPagesWrittenOnlyWhenSet();
    void settingsThatAreNoRegularFileAreIgnored_data();
    void settingsThatAreNoRegularFileAreIgnored();
    void startupNamesAsTheSystemsBytes_data();
    void startupNamesAsTheSystemsBytes();
    void startupNameTooLong();
    void exitAsksNothing();
    void frameThatCannotBeCreated_data();
    void frameThatCannotBeCreated();
};

// Each case is added twice, 12 rows without the read ahead and the same 12 with it, and both must
// give the same title, graph and start-up file.
void StartupTest::startup_data() {
    QTest::addColumn<QStringList>("files"); // written into the folder: name, then content key
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("vertices"); // 0: no graph
    QTest::addColumn<QString>("startupFile");
    QTest::addColumn<bool>("early"); // the start-up's early work first, as Run does it

    for (const bool early : {false, true}) {
        // Qt needs distinct tags to tell the rows apart, so the second round adds a suffix: "no
        // arguments" becomes "no arguments, read ahead".
        const auto row = [early](const char* name) -> QTestData& {
            return QTest::newRow(early ? qPrintable(QStringLiteral("%1, read ahead").arg(name))
                                       : name);
        };
        row("no arguments") << QStringList{} << QStringList{} << "Quorimap - " << 0 << "" << early;
        row("a .layout file") << QStringList{"tri.layout"} << QStringList{"tri.layout"}
                              << "tri.layout - " << 3 << "tri.layout" << early;
        row("capital .LAYOUT is read") << QStringList{"TRI.LAYOUT"} << QStringList{"TRI.LAYOUT"}
                                       << "TRI.LAYOUT - " << 3 << "TRI.LAYOUT" << early;
        // Only the end of the name counts. This one contains .layout but ends in .bak, so it gives
        // the title and the start-up file name while the graph stays empty.
        row(".layout.bak is named but not read")
            << QStringList{"tri.layout.bak"} << QStringList{"tri.layout.bak"} << "tri.layout.bak - "
            << 0 << "tri.layout.bak" << early;
        row(".lay is named but not read") << QStringList{"tri.lay"} << QStringList{"tri.lay"}
                                          << "tri.lay - " << 0 << "tri.lay" << early;
        // Nothing is needed before the dot: a name that is the extension alone still counts as a
        // layout file.
        row("exactly .layout is read") << QStringList{".layout"} << QStringList{".layout"}
                                       << ".layout - " << 3 << ".layout" << early;
        row("second path ignored")
            << QStringList{"tri.layout", "sq.layout"} << QStringList{"tri.layout", "sq.layout"}
            << "tri.layout - " << 3 << "tri.layout" << early;
        // The title takes just the last part of the path, while the start-up file keeps the folder
        // as it was given.
        row("in a folder") << QStringList{"sub dir/tri.layout"} << QStringList{"sub dir/tri.layout"}
                           << "tri.layout - " << 3 << "sub dir/tri.layout" << early;
        // The argument is passed over: it is not taken for the file to open, and it does not keep
        // the next argument from being that file.
        row("/P is no switch") << QStringList{"tri.layout"} << QStringList{"/P", "tri.layout"}
                               << "tri.layout - " << 3 << "tri.layout" << early;
        // The path after /dde is given but not used: title, graph, start-up file and recent-file
        // list are those of a start without arguments.
        row("dde starts empty") << QStringList{"tri.layout"} << QStringList{"/dde", "tri.layout"}
                                << "Quorimap - " << 0 << "" << early;
        row("Embedding changes nothing")
            << QStringList{"tri.layout"} << QStringList{"/Embedding", "tri.layout"}
            << "tri.layout - " << 3 << "tri.layout" << early;
        // After "--" a leading hyphen no longer marks a switch, so "-tri.layout" is taken as a
        // file name.
        row("-- ends the switches")
            << QStringList{"-tri.layout"} << QStringList{"--", "-tri.layout"} << "-tri.layout - "
            << 3 << "-tri.layout" << early;
    }
}

// The files are written before StartApp, because the start itself reads them. The early flag only
// changes who does the reading, so none of the checks below looks at it.
void StartupTest::startup() {
    QFETCH(QStringList, files);
    QFETCH(QStringList, args);
    QFETCH(QString, title);
    QFETCH(int, vertices);
    QFETCH(QString, startupFile);
    QFETCH(bool, early);

    TestFolder folder;
    MessageRecorder messages;
    // The content follows from the name alone: names starting with "sq" get the square with 4
    // vertices, all others the triangle with 3. In the row with two paths, reading the second by
    // mistake would therefore show as 4 instead of 3.
    for (const QString& f : files)
        folder.Write(f, f.startsWith("sq") ? kSquare : kTriangle);
    bool started = false;
    auto app = StartApp(args, &started, early);
    QVERIFY(started);
    QCOMPARE(g_strStartupFile, startupFile);
    QCOMPARE(Frame(*app)->windowTitle(), title);
    // A 0 in the row demands a graph that is not loaded, which is more than a loaded graph without
    // vertices. The count is compared only where a graph is expected.
    QCOMPARE(Doc(*app)->Graph()->IsLoaded(), vertices != 0);
    if (vertices)
        QCOMPARE(Doc(*app)->Graph()->VertexCount(), vertices);
    QCOMPARE(messages.boxes.size(), 0);
    // A named file goes to the top of the recent-file list with its full path.
    const RecentFileList& mru = *app->GetRecentFileList();
    // This holds for a named file that was not read as well, such as tri.lay. The relative name is
    // resolved against the current directory, which must still be the test folder here.
    if (startupFile.isEmpty())
        QCOMPARE(mru.Count(), 0);
    else
        QCOMPARE(mru[0], QFileInfo(startupFile).absoluteFilePath());
}

void StartupTest::iconAndDesktopNameBeforeAnyWindow() {
    // A start that ends in a message box without a main window: the box already carries the
    // application icon and the installed desktop entry's name.
    QApplication::setWindowIcon(QIcon());
    // Icon and desktop name belong to the whole process, and earlier tests in this run have
    // started applications too. Both are emptied first so that the checks below see what this
    // start sets.
    QGuiApplication::setDesktopFileName(QString());
    TestFolder folder;
    MessageRecorder messages;
    auto app = StartApp({"nothing.layout"});
    QVERIFY(!app->m_pMainWnd);
    QCOMPARE(messages.boxes.size(), 1);
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral(QUORIMAP_APP_ID));
    // QIcon has no comparison of its own, so the icons are drawn at two sizes and compared as
    // images.
    for (int side : {16, 32})
        QCOMPARE(QApplication::windowIcon().pixmap(side, side).toImage(),
                 res::AppIcon().pixmap(side, side).toImage());
    // A box without an icon of its own takes the application's, so a new one shows what the box of
    // the failed start carried.
    QMessageBox box;
    QCOMPARE(box.windowIcon().pixmap(32, 32).toImage(), res::AppIcon().pixmap(32, 32).toImage());
}

// The start-up file read ahead or by the document itself: the same start.
static void EarlyOrNot() {
    QTest::addColumn<bool>("early");
    QTest::newRow("read by the document") << false;
    QTest::newRow("read ahead") << true;
}

void StartupTest::missingStartupFileEndsWithoutWindow_data() {
    EarlyOrNot();
}

void StartupTest::missingStartupFileEndsWithoutWindow() {
    QFETCH(bool, early);
    TestFolder folder;
    MessageRecorder messages;
    // Preset to the opposite of what is expected, so the check below fails if StartApp does not
    // write to it.
    bool started = true;
    auto app = StartApp({"nothing.layout"}, &started, early);
    QVERIFY(!started);
    QVERIFY(!app->m_pMainWnd);
    // The argument was a bare name, but the message must show the full path inside the test
    // folder.
    QCOMPARE(
        messages.Texts(),
        QStringList{QStringLiteral("没有找到 %1。").arg(folder.dir.filePath("nothing.layout"))});
    QCOMPARE(messages.boxes[0].caption, QStringLiteral("Quorimap"));
    QCOMPARE(messages.boxes[0].icon, MessageIcon::Warning);
}

void StartupTest::malformedStartupFileReportedOnceOverWindow_data() {
    EarlyOrNot();
}

// Unlike a missing file, a malformed one does not end the start: the window opens and the title
// names the file, but no graph is loaded. One box in both rows means that reading ahead neither
// adds a report nor swallows one.
void StartupTest::malformedStartupFileReportedOnceOverWindow() {
    QFETCH(bool, early);
    TestFolder folder;
    MessageRecorder messages;
    folder.Write("bad.layout", kMalformed);
    bool started = false;
    auto app = StartApp({"bad.layout"}, &started, early);
    QVERIFY(started);
    QCOMPARE(Frame(*app)->windowTitle(), QStringLiteral("bad.layout - "));
    QVERIFY(!Doc(*app)->Graph()->IsLoaded());
    QCOMPARE(messages.boxes.size(), 1);
    // The box has the main window as its parent, so the window must already exist when the error
    // is reported.
    QCOMPARE(messages.boxes[0].parent, app->m_pMainWnd);
    QCOMPARE(messages.boxes[0].caption, QStringLiteral("Quorimap"));
    // The expected text comes from reading the same file once more into a throwaway model, so the
    // wording is not repeated here.
    GraphModel scratch;
    const QString expected =
        QString::fromStdString(ReadLayoutFile("bad.layout", scratch).Message());
    // Without this, two empty texts would compare equal and the test would pass on a box that says
    // nothing.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(messages.boxes[0].text, expected);
}

void StartupTest::readAheadIsTheReadItself_data() {
    QTest::addColumn<QByteArray>("content"); // empty: no such file
    QTest::newRow("a graph") << QByteArray(kTriangle);
    QTest::newRow("a malformed file") << QByteArray(kMalformed);
    // Holds one newline, not zero bytes: an empty array in this column stands for a file that is
    // not written at all.
    QTest::newRow("an empty file") << QByteArray("\n");
    QTest::newRow("no such file") << QByteArray();
}

// The same file is read twice, once directly and once through StartupRead, and the two results
// must agree in kind, line, message and graph, for failures as well as for a good file.
void StartupTest::readAheadIsTheReadItself() {
    QFETCH(QByteArray, content);
    TestFolder folder;
    if (!content.isEmpty())
        folder.Write("g.layout", content);
    GraphModel direct;
    const LayoutReadResult expected = ReadLayoutFile("g.layout", direct);

    StartupRead::Begin("g.layout");
    LayoutReadResult result;
    // Set by hand so that the line compared below comes from Take and not from the default of a
    // fresh result.
    result.line = -1;
    GraphModel ahead;
    // True says that the waiting read was for this name, not that it succeeded: the malformed and
    // the missing file return true as well, with the failure in result.
    QVERIFY(StartupRead::Take("g.layout", result, ahead));
    QCOMPARE(result.kind, expected.kind);
    QCOMPARE(result.line, expected.line);
    QCOMPARE(result.Message(), expected.Message());
    QCOMPARE(ahead.IsLoaded(), direct.IsLoaded());
    QCOMPARE(ahead.VertexCount(), direct.VertexCount());
    QCOMPARE(ahead.EdgeCount(), direct.EdgeCount());
    // Taken once: the next open reads for itself.
    QVERIFY(!StartupRead::Take("g.layout", result, ahead));
}

// StartupRead holds at most one read. Whichever name is asked for, a Take uses it up, and the
// order of the calls below shows it: Begin a, Begin b without effect, Take b refused, Take a
// refused too, then Begin and Take b succeed.
void StartupTest::readAheadOfAnotherFileIsDropped() {
    TestFolder folder;
    folder.Write("a.layout", kTriangle);
    folder.Write("b.layout", kSquare);
    StartupRead::Begin("a.layout");
    // A second start while the first waits changes nothing.
    StartupRead::Begin("b.layout");
    LayoutReadResult result;
    GraphModel model;
    QVERIFY(!StartupRead::Take("b.layout", result, model));
    QVERIFY(!model.IsLoaded());
    // The read of a.layout went with it.
    QVERIFY(!StartupRead::Take("a.layout", result, model));
    QVERIFY(!model.IsLoaded());
    // And a new read can begin.
    StartupRead::Begin("b.layout");
    QVERIFY(StartupRead::Take("b.layout", result, model));
    // The result converts to true when the read succeeded. Take's own result, checked above, does
    // not tell this.
    QVERIFY(result);
    QCOMPARE(model.VertexCount(), 4);
}

void StartupTest::windowEndsMaximised() {
    TestFolder folder;
    auto app = StartApp({});
    // The state is a set of flags, so the maximised bit is tested by itself and others may be set
    // beside it.
    QVERIFY(Frame(*app)->windowState() & Qt::WindowMaximized);
    QVERIFY(Frame(*app)->isVisible());
    // Restored, it is a smaller window inside the screen, with room above for its title bar.
    const QRect area = Frame(*app)->screen()->availableGeometry();
    // normalGeometry is the rectangle the window returns to when it is no longer maximised,
    // without the frame around it. That is why the room for the title bar is measured above its
    // top edge.
    const QRect normal = Frame(*app)->normalGeometry();
    QVERIFY2(area.contains(normal), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                   .arg(normal.x())
                                                   .arg(normal.y())
                                                   .arg(normal.width())
                                                   .arg(normal.height())));
    QVERIFY(normal.width() < area.width() && normal.height() < area.height());
    QVERIFY(normal.top() - area.top() >= 40);
    // With an available area of 1920 by 1080, the restored window must be from 960 to 1919 wide
    // and from 540 to 1079 high.
    QVERIFY(normal.width() >= area.width() / 2 && normal.height() >= area.height() / 2);
}

void StartupTest::openIsTheDocumentsOwn() {
    TestFolder folder;
    MessageRecorder messages;
    FileDialogStub dialog;
    folder.Write("tri.layout", kTriangle);
    const QString sq = folder.Write("sq.layout", kSquare);
    auto app = StartApp({"tri.layout"});
    dialog.answers = {sq};
    QVERIFY(Run(*app, res::ID_FILE_OPEN));
    // The document's dialog with its single filter, not the application's.
    QCOMPARE(dialog.filters, QStringList{QStringLiteral("graph文件(*.layout)")});
    QCOMPARE(Doc(*app)->Graph()->VertexCount(), 4);
    QCOMPARE(Frame(*app)->windowTitle(), QStringLiteral("sq.layout - "));
    QCOMPARE(Doc(*app)->GetPathName(), sq);
    // The newest file stands first: the start put tri.layout on the list, and opening sq.layout
    // placed itself above it.
    QCOMPARE(app->GetRecentFileList()->Files(),
             (QStringList{sq, folder.dir.filePath("tri.layout")}));
    QCOMPARE(messages.boxes.size(), 0);
}

// The document's is the one Open: neither the application nor the framework under it has one
// of its own with another filter.
void StartupTest::openHasOneHandler() {
    TestFolder folder;
    folder.Write("tri.layout", kTriangle);
    auto app = StartApp({"tri.layout"});
    FileDialogStub dialog; // cancels
    // OnCmdMsg is called on the application directly, past the frame, so no other target can
    // answer for it. False means that it has no handler, and the empty filter list confirms that
    // no dialog was asked.
    QVERIFY(!app->OnCmdMsg(res::ID_FILE_OPEN, CmdMsg::Command, nullptr));
    QVERIFY(dialog.filters.isEmpty());
    // Here the result is true although the dialog is cancelled: it tells that the command was
    // handled, not that a file was opened.
    QVERIFY(Doc(*app)->OnCmdMsg(res::ID_FILE_OPEN, CmdMsg::Command, nullptr));
    QCOMPARE(dialog.filters, QStringList{QStringLiteral("graph文件(*.layout)")});
}

void StartupTest::openErrorsChangeNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::newRow("malformed") << "bad.layout" << true;
    QTest::newRow("missing") << "gone.layout" << false;
    QTest::newRow("a folder") << "folder.layout" << true;
}

void StartupTest::openErrorsChangeNothing() {
    QFETCH(QString, name);
    QFETCH(bool, exists);
    TestFolder folder;
    MessageRecorder messages;
    FileDialogStub dialog;
    const QString tri = folder.Write("tri.layout", kTriangle);
    QString path = folder.dir.filePath(name);
    // This branch comes first because the folder's row also has exists set; otherwise a file would
    // be written under its name. The missing row takes neither branch.
    if (name.startsWith("folder"))
        QDir().mkpath(path);
    else if (exists)
        folder.Write(name, kMalformed);
    auto app = StartApp({"tri.layout"});
    // The address is kept so that a failed open can be shown to leave the very same model in
    // place, not an equal one read again.
    const GraphModel* before = Doc(*app)->Graph().get();
    dialog.answers = {path};
    Run(*app, res::ID_FILE_OPEN);
    QCOMPARE(messages.boxes.size(), 1);
    QCOMPARE(messages.boxes[0].caption, QStringLiteral("Quorimap"));
    // The wording differs with the kind of failure, so only the file's name is looked for, which
    // each message must contain.
    QVERIFY(messages.boxes[0].text.contains(name));
    QCOMPARE(Doc(*app)->Graph().get(), before);
    QCOMPARE(Doc(*app)->Graph()->VertexCount(), 3);
    QCOMPARE(Frame(*app)->windowTitle(), QStringLiteral("tri.layout - "));
    // A path that failed to open is not added to the recent-file list.
    QCOMPARE(app->GetRecentFileList()->Files(), QStringList{tri});
}

void StartupTest::openCancelChangesNothing() {
    TestFolder folder;
    MessageRecorder messages;
    FileDialogStub dialog; // no answer: cancel
    folder.Write("tri.layout", kTriangle);
    auto app = StartApp({"tri.layout"});
    Run(*app, res::ID_FILE_OPEN);
    // One recorded filter proves that the dialog was really asked. Without this check, a command
    // that did nothing at all would pass as well.
    QCOMPARE(dialog.filters.size(), 1);
    QCOMPARE(Doc(*app)->Graph()->VertexCount(), 3);
    QCOMPARE(Frame(*app)->windowTitle(), QStringLiteral("tri.layout - "));
    QCOMPARE(messages.boxes.size(), 0);
}

void StartupTest::newEmptiesTheDocument() {
    TestFolder folder;
    folder.Write("tri.layout", kTriangle);
    auto app = StartApp({"tri.layout"});
    CQuorimapDoc* doc = Doc(*app);
    // New must undo everything the start-up file left: graph, path and title go back to those of a
    // start without a file, and the emptied document does not count as modified.
    QVERIFY(Run(*app, res::ID_FILE_NEW));
    QCOMPARE(Doc(*app), doc); // the same document, reused
    QVERIFY(!doc->Graph()->IsLoaded());
    QVERIFY(doc->GetPathName().isEmpty());
    QCOMPARE(Frame(*app)->windowTitle(), QStringLiteral("Quorimap - "));
    QVERIFY(!doc->IsModified());
}

void StartupTest::recentEntryReadsItsGraph() {
    TestFolder folder;
    FileDialogStub dialog;
    const QString tri = folder.Write("tri.layout", kTriangle);
    const QString sq = folder.Write("sq.layout", kSquare);
    auto app = StartApp({"tri.layout"});
    dialog.answers = {sq};
    Run(*app, res::ID_FILE_OPEN);
    QCOMPARE(app->GetRecentFileList()->Files(), (QStringList{sq, tri}));
    // The entries have consecutive command ids from ID_FILE_MRU_FILE1 on, so an offset of 1 is the
    // second place: with sq.layout on top, that is tri.layout.
    QVERIFY(Run(*app, res::ID_FILE_MRU_FILE1 + 1));
    QCOMPARE(Doc(*app)->Graph()->VertexCount(), 3);
    QCOMPARE(Frame(*app)->windowTitle(), QStringLiteral("tri.layout - "));
    // The chosen entry moves to the top and is not listed twice, so the list still holds two
    // paths.
    QCOMPARE(app->GetRecentFileList()->Files(), (QStringList{tri, sq}));
}

void StartupTest::fourthRecentEntryReadsItsGraph() {
    TestFolder folder;
    FileDialogStub dialog;
    // Only this file holds the triangle, so 3 vertices at the end can come from no other entry.
    const QString first = folder.Write("first.layout", kTriangle);
    QStringList later;
    for (const char* name : {"b.layout", "c.layout", "d.layout"})
        later.append(folder.Write(name, kSquare));
    auto app = StartApp({"first.layout"});
    for (const QString& path : later) {
        dialog.answers = {path};
        Run(*app, res::ID_FILE_OPEN);
    }
    // After first, b, c and d the list reads d, c, b, first. The offset of 3 below therefore picks
    // the last of the four places.
    QCOMPARE(app->GetRecentFileList()->Files(), (QStringList{later[2], later[1], later[0], first}));
    QVERIFY(Run(*app, res::ID_FILE_MRU_FILE1 + 3));
    QCOMPARE(Doc(*app)->Graph()->VertexCount(), 3);
    QCOMPARE(Frame(*app)->windowTitle(), QStringLiteral("first.layout - "));
    QCOMPARE(app->GetRecentFileList()->Files().first(), first);
}

void StartupTest::recentEntryOfCurrentFileOnlyActivates() {
    TestFolder folder;
    const QString tri = folder.Write("tri.layout", kTriangle);
    auto app = StartApp({"tri.layout"});
    // Must come after the start, which read the triangle. Only then do 3 vertices show that the
    // file was not read a second time.
    folder.Write("tri.layout", kSquare); // would give four vertices if it were read again
    QVERIFY(Run(*app, res::ID_FILE_MRU_FILE1));
    QCOMPARE(Doc(*app)->Graph()->VertexCount(), 3);
    QCOMPARE(app->GetRecentFileList()->Files(), QStringList{tri});
}

void StartupTest::recentEntryDifferingOnlyInCaseIsAnotherFile() {
    TestFolder folder;
    FileDialogStub dialog;
    // The test needs a file system that tells case apart; on another the second Write would
    // replace the first file. The contents differ, 4 vertices against 3, so the count shows which
    // of the two was read.
    const QString upper = folder.Write("TRI.layout", kSquare);
    const QString lower = folder.Write("tri.layout", kTriangle);
    auto app = StartApp({"TRI.layout"});
    dialog.answers = {lower};
    Run(*app, res::ID_FILE_OPEN);
    QCOMPARE(Doc(*app)->Graph()->VertexCount(), 3);
    QCOMPARE(app->GetRecentFileList()->Files(), (QStringList{lower, upper}));
    QVERIFY(Run(*app, res::ID_FILE_MRU_FILE1 + 1)); // TRI.layout, not the open tri.layout
    QCOMPARE(Doc(*app)->Graph()->VertexCount(), 4);
    QCOMPARE(Frame(*app)->windowTitle(), QStringLiteral("TRI.layout - "));
    QCOMPARE(app->GetRecentFileList()->Files(), (QStringList{upper, lower}));
}

void StartupTest::recentEntryThatFailsChangesNothing_data() {
    QTest::addColumn<QStringList>("steps"); // what stands at the entry's name, in turn
    // Two steps in one run work only in this order: the malformed file keeps its entry at the
    // second place, where the next step picks it again. A step that drops the entry has to be the
    // last.
    QTest::newRow("malformed, then gone") << QStringList{"malformed", "nothing"};
    QTest::newRow("gone") << QStringList{"nothing"};
    QTest::newRow("a folder") << QStringList{"folder"};
}

// The graph, the title and the path stay. An entry that names no file to be opened loses its
// place after its message, in the menu and at exit; one whose file opens but does not read
// stays, since the file may be whole again later.
void StartupTest::recentEntryThatFailsChangesNothing() {
    QFETCH(QStringList, steps);
    TestFolder folder;
    MessageRecorder messages;
    FileDialogStub dialog;
    const QString tri = folder.Write("tri.layout", kTriangle);
    const QString sq = folder.Write("sq.layout", kSquare);
    auto app = StartApp({"tri.layout"});
    dialog.answers = {sq};
    QVERIFY(Run(*app, res::ID_FILE_OPEN));
    QCOMPARE(app->GetRecentFileList()->Files(), (QStringList{sq, tri}));
    QStringList kept;
    for (const QString& step : steps) {
        // Clears what the previous step or the set-up left at the name. For the step "nothing"
        // this is all there is to do.
        QFile::remove(tri);
        if (step == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(tri));
        else if (step == QLatin1String("malformed"))
            folder.Write("tri.layout", kMalformed);
        // Counted anew for each step, so that each failing choice must bring exactly one more box.
        const qsizetype boxes = messages.boxes.size();
        Run(*app, res::ID_FILE_MRU_FILE1 + 1);
        QCOMPARE(messages.boxes.size(), boxes + 1);
        QCOMPARE(Doc(*app)->Graph()->VertexCount(), 4);
        QCOMPARE(Frame(*app)->windowTitle(), QStringLiteral("sq.layout - "));
        QCOMPARE(Doc(*app)->GetPathName(), sq);
        // After the step "malformed" the list stays sq, tri; after "nothing" or "folder" only sq
        // is left. The last value is also what the menu and the stored settings are held against.
        kept = step == QLatin1String("malformed") ? QStringList{sq, tri} : QStringList{sq};
        QCOMPARE(app->GetRecentFileList()->Files(), kept);
    }
    QMenu* file = FindMenu(Frame(*app), "文件(&F)");
    OpenMenu(file);
    QCOMPARE(ItemTexts(file).join('|').contains(QStringLiteral("tri.layout")), kept.size() == 2);
    CloseMenu(file);
    // The list is written to the settings on exit, so the file is read only after this call.
    QCOMPARE(app->ExitInstance(), 0);
    QSettings settings(folder.SettingsFile(), QSettings::IniFormat);
    settings.beginGroup("Recent File List");
    QStringList stored;
    for (const QString& key : settings.childKeys())
        stored.append(settings.value(key).toString());
    QCOMPARE(stored, kept);
}

void StartupTest::recentListAcrossRestart() {
    TestFolder folder;
    FileDialogStub dialog;
    QStringList paths;
    for (int i = 1; i <= 5; ++i)
        paths.append(folder.Write(QStringLiteral("g%1.layout").arg(i), kTriangle));
    {
        auto app = StartApp({});
        // One queue serves all five opens below, each taking the next path.
        dialog.answers = paths;
        for (int i = 0; i < 5; ++i)
            Run(*app, res::ID_FILE_OPEN);
        QCOMPARE(app->ExitInstance(), 0);
    }
    {
        QSettings settings(folder.SettingsFile(), QSettings::IniFormat);
        settings.beginGroup("Recent File List");
        // Five files were opened but only four are kept: File1 is g5, File4 is g2, and g1 has
        // dropped out.
        QCOMPARE(settings.childKeys(), (QStringList{"File1", "File2", "File3", "File4"}));
        QCOMPARE(settings.value("File1").toString(), paths[4]);
        QCOMPARE(settings.value("File4").toString(), paths[1]);
    }
    auto app = StartApp({});
    QCOMPARE(app->GetRecentFileList()->Files(),
             (QStringList{paths[4], paths[3], paths[2], paths[1]}));
    QMenu* file = FindMenu(Frame(*app), "文件(&F)");
    OpenMenu(file);
    const QStringList items = ItemTexts(file);
    CloseMenu(file);
    // The bare name shows that a file in the current directory is listed without its folder. Each
    // entry also carries its number as the menu's access key.
    const qsizetype first = items.indexOf("&1 g5.layout");
    QVERIFY2(first > 0, qPrintable(items.join('|')));
    QCOMPARE(items.mid(first, 5),
             (QStringList{"&1 g5.layout", "&2 g4.layout", "&3 g3.layout", "&4 g2.layout", "-"}));
    // The greyed placeholder must give way once there are entries.
    QVERIFY(!items.contains("最近文件"));
    QVERIFY(Frame(*app)->GetAction(res::ID_FILE_MRU_FILE1)->isEnabled());
    // The entries shown from elsewhere are shortened paths.
    QDir::setCurrent(QDir::rootPath());
    // Opened again after the change of directory, because the text has to be built anew for the
    // same entry: g5.layout no longer lies in the current directory.
    OpenMenu(file);
    const QString shown = Frame(*app)->GetAction(res::ID_FILE_MRU_FILE1)->text();
    CloseMenu(file);
    QCOMPARE(shown, "&1 " + RecentFileList::AbbreviatePath(paths[4], 30));
}

void StartupTest::recentPlaceholderGreyedWhileEmpty() {
    TestFolder folder;
    auto app = StartApp({});
    QMenu* file = FindMenu(Frame(*app), "文件(&F)");
    OpenMenu(file);
    // The placeholder and the first recent entry are one and the same action. With an empty list
    // it shows this text and is disabled; otherwise it carries the first path.
    QAction* placeholder = Frame(*app)->GetAction(res::ID_FILE_MRU_FILE1);
    QCOMPARE(placeholder->text(), QStringLiteral("最近文件"));
    QVERIFY(placeholder->isVisible());
    QVERIFY(!placeholder->isEnabled());
    CloseMenu(file);
}

void StartupTest::unregisterRemovesSettings_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("messages");
    // The two rows also show that the case of a switch does not matter and that it may begin with
    // a slash or a hyphen. Adding /Embedding keeps the removal but drops the message.
    QTest::newRow("Unregserver in lower case") << QStringList{"/unregserver"} << 1;
    QTest::newRow("Unregister with Embedding") << QStringList{"-Unregister", "/Embedding"} << 0;
}

void StartupTest::unregisterRemovesSettings() {
    QFETCH(QStringList, args);
    QFETCH(int, messages);
    TestFolder folder;
    MessageRecorder recorder;
    folder.Write("tri.layout", kTriangle);
    {
        auto app = StartApp({"tri.layout"});
        // Writes the settings, so that the second start has something to remove; the check after
        // the block makes sure of it.
        app->ExitInstance();
    }
    QVERIFY(QFile::exists(folder.SettingsFile()));
    bool started = true;
    auto app = StartApp(args, &started);
    QVERIFY(!started);
    QVERIFY(!app->m_pMainWnd);
    // The exit after the removal must not write the settings back, so their absence is checked
    // only after it. The folder that held them has to be gone too.
    app->ExitInstance();
    QVERIFY(!QFile::exists(folder.SettingsFile()));
    QVERIFY(!QDir(QFileInfo(folder.SettingsFile()).absolutePath()).exists());
    QCOMPARE(recorder.boxes.size(), messages);
    if (messages) {
        QCOMPARE(recorder.boxes[0].text,
                 QStringLiteral("系统注册项已被移除并且相应的 INI 文件（假如存在）也被删除。"));
        QCOMPARE(recorder.boxes[0].icon, MessageIcon::Information);
    }
}

void StartupTest::previewPagesWrittenOnlyWhenSet() {
    TestFolder folder;
    {
        auto app = StartApp({});
        QCOMPARE(app->PreviewPages(), 0);
        app->ExitInstance();
    }
    {
        QSettings settings(folder.SettingsFile(), QSettings::IniFormat);
        // The default of 0 is not stored: the key appears only once a value has been set, as the
        // next run does with 2.
        QVERIFY(!settings.contains("Settings/PreviewPages"));
    }
    {
        // Each run is an application object of its own, so the 2 found by the last one has come
        // through the stored settings.
        auto app = StartApp({});
        app->SetPreviewPages(2);
        app->ExitInstance();
    }
    auto app = StartApp({});
    QCOMPARE(app->PreviewPages(), 2);
}

void StartupTest::settingsThatAreNoRegularFileAreIgnored_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << QStringLiteral("fifo");
    QTest::newRow("folder") << QStringLiteral("folder");
}

void StartupTest::settingsThatAreNoRegularFileAreIgnored() {
    QFETCH(QString, kind);
    TestFolder folder;
    MessageRecorder messages;
    const QString sq = folder.Write("sq.layout", kSquare);
    // The path as the system's bytes, for the POSIX calls below, which take no QString.
    const QByteArray settings = QFile::encodeName(folder.SettingsFile());
    // Neither mkfifo nor mkdir makes missing parent folders, so they have to exist first.
    QVERIFY(QDir().mkpath(QFileInfo(folder.SettingsFile()).absolutePath()));
    if (kind == QLatin1String("fifo"))
        QCOMPARE(mkfifo(settings.constData(), 0600), 0);
    else
        QVERIFY(QDir().mkdir(folder.SettingsFile()));
    // A FIFO without a writer would block the open of the settings for good: end the test
    // rather than hang it.
    alarm(60);
    {
        auto app = StartApp({"sq.layout"});
        QVERIFY(app->m_pMainWnd);
        QCOMPARE(app->PreviewPages(), 0);
        QCOMPARE(app->GetRecentFileList()->Files(), QStringList{sq}); // only this run's file
        // Gives the exit something to store, so that it is tried against the FIFO or folder as
        // well as the reading at the start.
        app->SetPreviewPages(2);
        QCOMPARE(app->ExitInstance(), 0);
    }
    // Cancels the alarm; otherwise its signal would end the whole process in the middle of a later
    // test.
    alarm(0);
    QCOMPARE(messages.boxes.size(), 0);
    struct stat info {};
    QCOMPARE(stat(settings.constData(), &info), 0);
    // The same kind of object must still stand at the path: the exit has neither removed it nor
    // put a regular file in its place.
    QCOMPARE(kind == QLatin1String("fifo") ? S_ISFIFO(info.st_mode) : S_ISDIR(info.st_mode), true);
}

void StartupTest::startupNamesAsTheSystemsBytes_data() {
    QTest::addColumn<QByteArray>("name");
    // In UTF-8 the byte \xe9 needs continuation bytes after it and the dot is none, so this name
    // is not valid UTF-8 and a plain decoding would lose the byte.
    QTest::newRow("Latin-1") << QByteArray("caf\xe9.layout");
    QTest::newRow("GBK") << QByteArray("\xcd\xbc.layout");
}

void StartupTest::startupNamesAsTheSystemsBytes() {
    QFETCH(QByteArray, name);
    TestFolder folder;
    MessageRecorder messages;
    // Built and kept as bytes, since this is the measure for the compares below: whatever passes
    // through QString in between must come back to exactly these bytes.
    const QByteArray path = QFile::encodeName(folder.dir.path()) + '/' + name;
    // Removed by its bytes: the folder's own removal goes through names decoded as UTF-8, which
    // miss this one, and the folder would stay.
    const auto removeFile = qScopeGuard([&] { ::unlink(path.constData()); });
    {
        QFile file;
        // Created by its bytes with the system call, so that no conversion of the name takes part
        // in the set-up. The QFile takes over the descriptor, and the end of the block flushes and
        // closes it before the start reads the file.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QVERIFY(file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        file.write(kSquare);
    }
    // As main() hands them over: the bytes of argv.
    const char* argv[] = {"quorimap", name.constData()};
    bool started = false;
    auto app = StartApp(DecodeArguments(2, argv), &started);
    QVERIFY2(started, qPrintable(messages.Texts().join('\n')));
    QCOMPARE(messages.boxes.size(), 0);
    QVERIFY(Doc(*app)->Graph()->IsLoaded());
    QCOMPARE(Doc(*app)->Graph()->VertexCount(), 4);
    // value(0) gives an empty string for an empty list, so a missing entry fails the compare
    // instead of stopping the program.
    QCOMPARE(EncodeFileName(app->GetRecentFileList()->Files().value(0)), path);
    // The next run's recent entry opens the same file. Through the settings file's bytes, as a
    // new process reads them: a copy in another folder, which this process has never read
    // (it would reuse what it wrote).
    QCOMPARE(app->ExitInstance(), 0);
    // The first application has to be gone before the settings are copied and the place to look
    // for them is changed for the next one.
    app.reset();
    const QString next = folder.dir.filePath("next run");
    QVERIFY(QDir().mkpath(next + "/druve vistrel"));
    QVERIFY(QFile::copy(folder.SettingsFile(), next + "/druve vistrel/Quorimap.conf"));
    // Both this path and the environment variable are turned to the copy before the next
    // application starts, as they decide where the user's settings are looked for.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, next);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(next));
    app = StartApp({});
    // This start has no arguments, so the name can only come from the copied settings.
    QVERIFY(Run(*app, res::ID_FILE_MRU_FILE1));
    QVERIFY2(messages.boxes.isEmpty(), qPrintable(messages.Texts().join('\n')));
    QCOMPARE(Doc(*app)->Graph()->VertexCount(), 4);
    QCOMPARE(EncodeFileName(Doc(*app)->GetPathName()), path);
    QCOMPARE(EncodeFileName(app->GetRecentFileList()->Files().value(0)), path);
}

void StartupTest::startupNameTooLong() {
    TestFolder folder;
    MessageRecorder messages;
    // The name has 300 + 7 = 307 characters, above the 255 bytes that common Linux file systems
    // allow for one name.
    const QString name = QString(300, QLatin1Char('g')) + QStringLiteral(".layout");
    bool started = true;
    auto app = StartApp({name}, &started);
    QVERIFY(!started);
    QCOMPARE(messages.boxes.size(), 1);
    QVERIFY2(messages.boxes[0].text.startsWith(QStringLiteral("文件名太长")),
             qPrintable(messages.boxes[0].text));
}

void StartupTest::exitAsksNothing() {
    TestFolder folder;
    MessageRecorder messages;
    folder.Write("tri.layout", kTriangle);
    auto app = StartApp({"tri.layout"});
    QVERIFY(Run(*app, res::ID_APP_EXIT));
    // The frame is still asked after the exit command, so that command may hide the window but
    // must not leave the application without it.
    QVERIFY(!Frame(*app)->isVisible());
    QCOMPARE(messages.boxes.size(), 0);
}

void StartupTest::frameThatCannotBeCreated_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no file") << QStringList{};
    QTest::newRow("with a file") << QStringList{"tri.layout"};
}

void StartupTest::frameThatCannotBeCreated() {
    QFETCH(QStringList, args);
    TestFolder folder;
    MessageRecorder messages;
    folder.Write("tri.layout", kTriangle);
    // Put together by hand instead of through StartApp, so that the template can name
    // FailingFrame. Arguments and template must be in place before the command line is parsed and
    // carried out.
    Application app(res::Tables());
    app.SetArguments(args);
    app.AddDocTemplate(
        DocTemplate::Make<CQuorimapDoc, FailingFrame, CQuorimapView>(res::IDR_MAINFRAME));
    CommandLineInfo info;
    app.ParseCommandLine(info);
    QVERIFY(!app.ProcessShellCommand(info));
    // Both rows expect this one text: even with a file named, the failure of the frame is what
    // gets reported, and only once.
    QCOMPARE(messages.Texts(), QStringList{QStringLiteral("建立空文档失败。")});
    QCOMPARE(messages.boxes[0].caption, QStringLiteral("Quorimap"));
    QVERIFY(!app.m_pMainWnd);
    // The document made for the failed frame must not stay behind in the template.
    QVERIFY(!app.GetDocTemplate()->GetDocument());
}

// Supplies main() with a QApplication, which the windows need, and runs the slots. The moc output
// is included below because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(StartupTest)
#include "StartupTest.moc"
