// quorimap-render --view draws what the window shows at that zoom and size, and File > Export
// view writes the file quorimap-render writes for that view.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <sys/mount.h>

#include <cmath>
#include <utility>

#include "GuiTestSupport.h"
#include "framework/CommandUI.h"
#include "framework/FileDialog.h"
#include "res/ResourceIds.h"
#include "view/QuorimapView.h"

namespace {

// A few hundred vertices spread unevenly, each joined to the next few: lines of every length
// and direction, many of them through the edges of a zoomed view.
QByteArray Layout() {
    // The header gives 300 vertices and 900 lines: each vertex names three others and no pair is
    // named from both ends, so the count is exactly 3 * n.
    constexpr int n = 300;
    QByteArray text = QByteArray::number(n) + ' ' + QByteArray::number(3 * n) + '\n';
    unsigned seed = 11;
    // Steps the seed and returns a number from 0 to 10006 taken from its higher bits. Unsigned
    // arithmetic wraps by definition and the seed is fixed, so the sequence is the same on each
    // run.
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % 10007u; };
    // Dividing by 10007.0 keeps the coordinates in [0, 1). Squaring the second one crowds the
    // vertices towards 0, for example 0.5 becomes 0.25, and 17 significant digits let a double
    // survive the trip through text unchanged.
    for (int i = 0; i < n; ++i) {
        // The first two where the deep views look, so that they show a dot and its lines.
        if (i < 2)
            text += i == 0 ? "0.25 0.0625" : "0.7 0.2";
        else
            text += QByteArray::number(next() / 10007.0, 'g', 17) + ' ' +
                    QByteArray::number(std::pow(next() / 10007.0, 2.0), 'g', 17);
        // The neighbours are 7, 14 and 21 places further on, wrapped round and numbered from 1:
        // the first vertex (i = 0) names 8, 15 and 22, the last (i = 299) names 7, 14 and 21.
        for (int k = 1; k <= 3; ++k)
            text += ' ' + QByteArray::number((i + k * 7) % n + 1);
        text += '\n';
    }
    return text;
}

} // namespace

class ZoomedFigureTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void rendererDrawsWhatTheWindowShows_data();
    void rendererDrawsWhatTheWindowShows();
    void exportWritesWhatTheRendererDraws_data();
    void exportWritesWhatTheRendererDraws();
    void exportGreyedWithoutAGraph();
    void failedExportKeepsTheOldFileAndSaysWhy_data();
    void failedExportKeepsTheOldFileAndSaysWhy();

private:
    // Runs quorimap-render on the document's file with `args`; its exit status.
    int Render(const QStringList& args) {
        // The -1 covers a tool that did not start as well as one still running after 30 seconds,
        // so a caller comparing with 0 fails in both cases. The arguments go as a list with no
        // shell between, so paths need no quoting.
        QProcess render;
        render.start(QStringLiteral(QUORIMAP_RENDER_TOOL), args);
        if (!render.waitForFinished(30000))
            return -1;
        return render.exitCode();
    }
    // The grab paints the view at once, which asks for the drawing; only then does waiting for
    // IsDrawing() to turn false mean that the current view is finished.
    void ShowFinished() {
        static_cast<void>(view()->grab());
        QVERIFY(QTest::qWaitFor([&] { return !view()->IsDrawing(); }, 20000));
    }
    // Looked up afresh on each call, so no pointer to an old view is kept. The cast is unchecked
    // and relies on the frame's active view being the layout's.
    CQuorimapView* view() const {
        return static_cast<CQuorimapView*>(Frame(*m_app)->GetActiveView());
    }

    // Declared before the application, so that even without cleanup() the folder would be
    // destroyed after the program that has a file of it open.
    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<CQuorimapApp> m_app;
    QString m_layout;
    QString m_mount; // a small tmpfs of the test's own, unmounted after it
};

// QtTest runs this before each data row, so every row starts with a new folder, a new application
// and the layout already loaded.
void ZoomedFigureTest::init() {
    m_folder = std::make_unique<TestFolder>();
    m_layout = m_folder->Write("g.layout", Layout());
    m_app = StartApp({m_layout});
    QVERIFY(m_app->m_pMainWnd);
    View::SetSyncWait(10000); // a loaded machine's drawing still counts as quick
    // Only the frame's size is fixed here. The tests take the picture's size from the view itself,
    // since menus and bars use up part of the frame.
    Frame(*m_app)->resize(700, 500);
    QVERIFY(QTest::qWaitForWindowExposed(Frame(*m_app)));
}

// Order matters: the tmpfs has to go before the folder, because a directory with something mounted
// in it cannot be removed. MNT_DETACH takes the mount away even while a file on it is still open.
void ZoomedFigureTest::cleanup() {
    if (!m_mount.isEmpty())
        umount2(QFile::encodeName(m_mount).constData(), MNT_DETACH);
    // Cleared so that the next row, which may mount nothing, does not try to unmount this path
    // again.
    m_mount.clear();
    View::SetSyncWait(-1);
    m_app.reset();
    m_folder.reset();
}

// One string serves both sides: it is split into three numbers for CentreOn and passed unchanged
// to --view. The deep rows centre on the first two vertices of Layout(), at 0.25,0.0625 and
// 0.7,0.2.
void ZoomedFigureTest::rendererDrawsWhatTheWindowShows_data() {
    QTest::addColumn<QString>("view"); // CX,CY,FACTOR
    QTest::addColumn<bool>("labels");
    QTest::newRow("fitted") << "0.5,0.5,1" << false;
    QTest::newRow("fitted, moved") << "0.3,0.6,1" << false;
    QTest::newRow("twice about the middle") << "0.5,0.5,2" << false;
    QTest::newRow("off the middle") << "0.31,0.77,2.5" << false;
    QTest::newRow("deep") << "0.25,0.0625,30000" << false;
    QTest::newRow("deepest") << "0.7,0.2,16777216" << false;
    QTest::newRow("a corner, moved back onto the drawing") << "0,0,8" << false;
    QTest::newRow("far outside") << "50,-50,3" << false;
    QTest::newRow("labels, fitted") << "0.5,0.5,1" << true;
    QTest::newRow("labels, zoomed") << "0.31,0.77,2.5" << true;
    QTest::newRow("labels, deep") << "0.25,0.0625,30000" << true;
}

void ZoomedFigureTest::rendererDrawsWhatTheWindowShows() {
    QFETCH(QString, view);
    QFETCH(bool, labels);
    if (labels)
        QVERIFY(Frame(*m_app)->OnCommand(res::ID_SHOW_LABELS));
    const QStringList parts = view.split(QLatin1Char(','));
    this->view()->CentreOn(parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble());
    // A paint asks for the drawing and waits for it; the grab after it shows the finished one.
    static_cast<void>(this->view()->grab());
    QVERIFY(QTest::qWaitFor([&] { return !this->view()->IsDrawing(); }, 20000));
    // The grab covers the whole widget, so its frame is cut off by copying only the contents
    // rectangle. The size check below fails the row if that rectangle and DeviceClientSize()
    // disagree, before any pixels are compared.
    const QRect client = this->view()->contentsRect();
    const QImage shown =
        this->view()->grab().toImage().copy(client).convertToFormat(QImage::Format_RGB32);
    const QSize size = this->view()->DeviceClientSize();
    QCOMPARE(shown.size(), size);

    const QString png = m_folder->dir.filePath(QStringLiteral("view.png"));
    // The size comes from the window just grabbed and the view is the row's own text, so both
    // programs start from the same numbers.
    QStringList args = {QStringLiteral("--size"),
                        QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
                        QStringLiteral("--view"),
                        view,
                        QStringLiteral("-o"),
                        png,
                        m_layout};
    if (labels)
        args.prepend(QStringLiteral("--labels"));
    QCOMPARE(Render(args), 0);
    // Both images are brought to RGB32, where alpha is fixed at opaque, so the comparison below is
    // about colour alone.
    const QImage drawn = QImage(png).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(drawn.size(), size);
    // Counting instead of stopping at the first difference makes a failure report how many pixels
    // are off. There is no tolerance: one pixel fails the row.
    int differ = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            differ += drawn.pixel(x, y) != shown.pixel(x, y);
    QCOMPARE(differ, 0);
    // Something of the graph is in the picture.
    int ink = 0;
    // Without this, two blank pictures would pass as equal. It also demands that the row centred
    // on 50,-50 still shows part of the drawing.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            ink += shown.pixel(x, y) != qRgb(255, 255, 255);
    QVERIFY(ink > 0);
}

namespace {

// A PDF without its time stamps.
QByteArray Untimed(QByteArray pdf) {
    // Latin-1 maps each byte to one character and back, so the PDF's binary streams pass through
    // the text replacement unchanged. The pattern drops the key together with its bracketed value,
    // up to the first closing bracket.
    static const QRegularExpression stamp(QStringLiteral("/(CreationDate|ModDate) \\([^)]*\\)"));
    return QString::fromLatin1(pdf).remove(stamp).toLatin1();
}

// A file that cannot be opened reads as empty, so callers have to rule out two missing files
// comparing equal.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void ZoomedFigureTest::exportWritesWhatTheRendererDraws_data() {
    QTest::addColumn<int>("type"); // as the save dialog lists them
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("view");
    QTest::addColumn<bool>("selected"); // a vertex selected in the window
    // Three types with three views each make nine rows. The number is the position in the dialog's
    // filter list, which the test checks against the list it is offered.
    for (const auto& [type, extension] :
         {std::pair{0, QStringLiteral("png")}, std::pair{1, QStringLiteral("svg")},
          std::pair{2, QStringLiteral("pdf")}}) {
        QTest::addRow("%s fitted", qPrintable(extension))
            << type << extension << "0.5,0.5,1" << false;
        QTest::addRow("%s zoomed, a vertex selected", qPrintable(extension))
            << type << extension << "0.31,0.77,2.5" << true;
        QTest::addRow("%s deep", qPrintable(extension))
            << type << extension << "0.25,0.0625,30000" << false;
    }
}

// The file the export writes is the one quorimap-render writes with the window's --size and
// that --view; the selection is the window's alone and not in it.
void ZoomedFigureTest::exportWritesWhatTheRendererDraws() {
    QFETCH(int, type);
    QFETCH(QString, extension);
    QFETCH(QString, view);
    QFETCH(bool, selected);
    const QStringList parts = view.split(QLatin1Char(','));
    // The view is moved and the selection made before ShowFinished(), so the export starts from a
    // window that has settled on both.
    this->view()->CentreOn(parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble());
    if (selected)
        this->view()->SelectVertex(0);
    ShowFinished();
    // The name as typed has no extension: the chosen type gives it.
    const QString typed = m_folder->dir.filePath(QStringLiteral("exported"));
    QStringList offered;
    // Stands in for the save dialog: it notes the filters, picks the row's type and returns the
    // name. It refers to local variables, so it is taken out again once the command has returned.
    FileDialog::SetSaveHook([&](QWidget*, const QStringList& filters, int& chosen) {
        offered = filters;
        chosen = type;
        return typed;
    });
    MessageRecorder messages;
    QVERIFY(Frame(*m_app)->OnCommand(res::ID_FILE_EXPORT_VIEW));
    FileDialog::SetSaveHook({});
    // The command returns while the export may still be running, so neither the messages nor the
    // file mean anything until IsExporting() is false.
    QVERIFY(QTest::qWaitFor([&] { return !this->view()->IsExporting(); }, 30000));
    QCOMPARE(messages.Texts(), QStringList());
    QCOMPARE(offered,
             (QStringList{QStringLiteral("PNG 图片 (*.png)"), QStringLiteral("SVG 图形 (*.svg)"),
                          QStringLiteral("PDF 文档 (*.pdf)")}));
    const QString exported = typed + QLatin1Char('.') + extension;
    QVERIFY(QFile::exists(exported));

    const QSize size = this->view()->DeviceClientSize();
    const QString rendered = m_folder->dir.filePath(QStringLiteral("rendered.") + extension);
    QCOMPARE(Render({QStringLiteral("--size"),
                     QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
                     QStringLiteral("--view"), view, QStringLiteral("-o"), rendered, m_layout}),
             0);
    const QByteArray mine = ReadAll(exported);
    const QByteArray theirs = ReadAll(rendered);
    // Guards the comparison below against two empty or nearly empty results. PNG and SVG must
    // match byte for byte, PDF once the time stamps are removed.
    QVERIFY(mine.size() > 100);
    if (extension == QLatin1String("pdf"))
        QVERIFY(Untimed(mine) == Untimed(theirs));
    else
        QVERIFY(mine == theirs);
}

void ZoomedFigureTest::exportGreyedWithoutAGraph() {
    // Asks the command router for the state a menu would show, so it can be read before and after
    // the graph is gone without opening a menu.
    const auto enabled = [&] {
        CommandUI ui(res::ID_FILE_EXPORT_VIEW);
        Frame(*m_app)->Router().Update(ui);
        return ui.IsEnabled();
    };
    QVERIFY(enabled());
    QVERIFY(Frame(*m_app)->OnCommand(res::ID_FILE_NEW));
    QVERIFY(!enabled());
    // The state alone is not enough: sending the command directly must not reach the save dialog
    // either, so the hook counts its calls.
    int asked = 0;
    FileDialog::SetSaveHook([&](QWidget*, const QStringList&, int&) {
        ++asked;
        return QString();
    });
    Frame(*m_app)->OnCommand(res::ID_FILE_EXPORT_VIEW);
    FileDialog::SetSaveHook({});
    QCOMPARE(asked, 0);
}

// Names are relative to the test folder, and the prefix "small/" makes the test mount a tiny disk
// there. Each reason is the text expected after the path in the message.
void ZoomedFigureTest::failedExportKeepsTheOldFileAndSaysWhy_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder") << "no/such/out.png"
                                    << "文件或文件夹不存在";
    QTest::newRow("a folder") << "folder.svg"
                              << "这是一个文件夹，不是文件";
    QTest::newRow("a loop") << "loop.pdf"
                            << "符号链接的层次太多";
    QTest::newRow("a full disk, over an old file") << "small/out.svg"
                                                   << "设备上没有空间";
}

void ZoomedFigureTest::failedExportKeepsTheOldFileAndSaysWhy() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QVERIFY(QDir(m_folder->dir.path()).mkdir(QStringLiteral("folder.svg")));
    // The link's target is its own name, resolved in its own folder, so opening it goes round in
    // circles until the system gives up.
    QVERIFY(QFile::link(QStringLiteral("loop.pdf"),
                        m_folder->dir.filePath(QStringLiteral("loop.pdf"))));
    const QString small = m_folder->dir.filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkdir(small));
    if (name.startsWith(QLatin1String("small/"))) {
        // Mounting needs privileges, so the row is skipped without them. 8 KiB has room for the
        // three bytes of "old", while the row relies on a picture of 900 lines not fitting.
        if (mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=8k") != 0)
            QSKIP("cannot mount a tmpfs here");
        // Noted only after the mount has succeeded, so that cleanup() never unmounts what was not
        // mounted. The old file is written afterwards and so lies on the small disk.
        m_mount = small;
        m_folder->Write(name, "old");
    }
    // Lists the target's own folder. Hidden shows temporaries with a leading dot and System shows
    // links that lead nowhere; a folder that does not exist lists as empty both times.
    const auto names = [&] {
        return QDir(QFileInfo(m_folder->dir.filePath(name)).absolutePath())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    };
    const QStringList before = names();
    const QString path = m_folder->dir.filePath(name);
    FileDialog::SetSaveHook([&](QWidget*, const QStringList&, int& chosen) {
        // PNG is chosen whatever the name says. The message must still carry the path as returned,
        // so an extension already typed is not added to.
        chosen = 0;
        return path;
    });
    MessageRecorder messages;
    QVERIFY(Frame(*m_app)->OnCommand(res::ID_FILE_EXPORT_VIEW));
    FileDialog::SetSaveHook({});
    QVERIFY(QTest::qWaitFor([&] { return !this->view()->IsExporting(); }, 30000));
    // Comparing the whole list demands exactly one message. The two-argument arg() fills both
    // places in one pass, so a percent sign in the path is not taken for a place.
    QCOMPARE(messages.Texts(),
             QStringList{QStringLiteral("无法写出文件 %1：%2。").arg(path, reason)});
    QCOMPARE(names(), before); // no temporary left, the link kept
    if (!m_mount.isEmpty())
        QCOMPARE(ReadAll(m_folder->dir.filePath(name)), QByteArray("old"));
    QVERIFY(QFileInfo(m_folder->dir.filePath(QStringLiteral("folder.svg"))).isDir());
}

// Supplies main() with a QApplication. The moc file is included after it because the class with
// Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(ZoomedFigureTest)
#include "ZoomedFigureTest.moc"
