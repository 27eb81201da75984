// Printing to PDF printers through the same paths as a real print, checked by rasterising the
// PDF with poppler's tools; the dialogs are replaced so that nothing modal opens.
#include "framework/Printing.h"
#include "PrintTestSupport.h"
#include "core/DrawSurface.h"
#include "core/GraphDrawing.h"
#include "core/LayoutReader.h"
#include "draw/FileName.h"
#include "framework/PrintPreview.h"
#include "framework/StringTable.h"
#include "res/Resources.h"

#include <QAction>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

using namespace printtest;

namespace {

// The program's own texts, which the messages and labels below are checked against.
const StringTable& Strings() {
    // Built on the first call and kept until the program ends, so a reference held by a Printing
    // or PrintPreview object stays valid.
    static const StringTable strings(res::Tables().strings);
    return strings;
}

// The unit square with its four sides: the drawing's ink is exactly the fitted square.
GraphModel UnitSquare() {
    // After the counts, each line is x, y and the neighbours numbered from 1. Each side is named
    // from both of its ends, so eight neighbours make the four lines of the header.
    static const char kSquare[] = "4 4\n0 0 2 4\n1 0 1 3\n1 1 2 4\n0 1 3 1\n";
    GraphModel graph;
    // sizeof counts the string's closing null, which is not part of the layout, hence the minus
    // one.
    const LayoutReadResult read = ReadLayoutBuffer(kSquare, sizeof kSquare - 1, graph, "square");
    // Stops the whole run: with no square to draw, the tests that measure its ink would report
    // nothing useful.
    if (!read)
        qFatal("unit square did not read: %s", read.Message().c_str());
    return graph;
}

// The one print path, as the view's print commands use it: with the print dialog, or direct
// on the application's printer or on a named one.
PrintResult PrintWithDialog(Printing& printing, const PagePaintFn& paint, const QString& job) {
    // A fresh PrintInfo for each call leaves the direct flag at its default, which is the way
    // through the dialog; printWithDialog checks that exactly one is shown.
    PrintInfo info;
    return printing.Print(info, PrintJob{paint, job, {}, {}, {}}, nullptr);
}

PrintResult PrintDirect(Printing& printing, const PagePaintFn& paint, const QString& job,
                        const QString& printerName = {}) {
    // An empty printer name means the printer given to SetPrinter(). A name that is not empty must
    // be found among the system's printers, or the print fails.
    PrintInfo info;
    info.m_bDirect = true;
    info.m_strPrinterName = printerName;
    return printing.Print(info, PrintJob{paint, job, {}, {}, {}}, nullptr);
}

} // namespace

class PrintingTest final : public QObject {
    Q_OBJECT

private slots:
    void init();

    void printWithDialog_data();
    void printWithDialog();
    void printedSquareIsFittedToPrintableArea_data();
    void printedSquareIsFittedToPrintableArea();
    void emptyDocumentPrintsBlankPage();
    void failuresPrintNothing_data();
    void failuresPrintNothing();
    void printServiceProbe_data();
    void printServiceProbe();
    void failedFileWriteKeepsTheOldFile_data();
    void failedFileWriteKeepsTheOldFile();
    void pdfNameKeepsItsBytes_data();
    void pdfNameKeepsItsBytes();
    // QtTest knows init() and cleanup() by name and calls them around each data row, so their
    // place among the tests does not matter.
    void cleanup();
    void unknownNamedPrinterPrintsNothing();
    void printSetupChoiceIsKeptForLaterPrints();
    void cancelledPrintSetupReportsFalse();
    void previewDrawsWhatIsPrinted();
    void previewPagesAtOnce_data();
    void previewPagesAtOnce();
    void previewToolbarCommands();

private:
    // Replaced by each init(), which deletes the previous row's folder and what it holds. Anything
    // mounted inside must be gone by then, which cleanup() sees to.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Only a path: nothing exists there until a test prints, so the file's presence shows whether
    // a print took place.
    QString m_pdf;
    QString m_mount; // a small tmpfs of the test's own, unmounted after it
};

void PrintingTest::init() {
    // Missing tools fail the test instead of skipping it, since the page checks depend on them.
    QVERIFY2(!Tool("pdftoppm").isEmpty() && !Tool("pdfinfo").isEmpty(), "poppler-utils is missing");
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_pdf = m_dir->filePath(QStringLiteral("out.pdf"));
}

void PrintingTest::cleanup() {
    // Has to happen here and not in the next init(), where the folder around the mount point is
    // deleted.
    if (!m_mount.isEmpty())
        umount2(QFile::encodeName(m_mount).constData(), MNT_DETACH);
    m_mount.clear();
    // The environment belongs to the whole process, so without this the tests after
    // printServiceProbe would still be pointed at its closed socket.
    qunsetenv("CUPS_SERVER");
}

using Status = PrintResult::Status;

namespace {

// A socket that takes connections and never answers them: enough for a print service to count
// as reachable, as long as nothing asks it to print. Closed with the object.
struct Listener {
    int fd = -1;
    // Stays empty unless each step of opening the socket succeeded, so a caller can test this one
    // field to learn whether the listener works.
    QByteArray address; // for CUPS_SERVER
    explicit Listener(const QString& unixPath = {}) {
        if (unixPath.isEmpty()) {
            fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // The address starts zeroed, and port 0 asks the system for any free port, so test
            // runs side by side do not collide.
            sockaddr_in in{};
            in.sin_family = AF_INET;
            in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t size = sizeof in;
            // The steps depend on each other in this order. The port is known only after bind(),
            // so getsockname() reads it back into the same structure, and ntohs() turns it from
            // network into host byte order for the text.
            if (bind(fd, reinterpret_cast<sockaddr*>(&in), size) == 0 && listen(fd, 4) == 0 &&
                getsockname(fd, reinterpret_cast<sockaddr*>(&in), &size) == 0)
                address = "127.0.0.1:" + QByteArray::number(ntohs(in.sin_port));
        } else {
            // For a local socket the address is the path itself. The socket file stays after
            // closing and goes with the test's folder.
            fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un un{};
            un.sun_family = AF_UNIX;
            const QByteArray path = QFile::encodeName(unixPath);
            std::memcpy(un.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
            if (bind(fd, reinterpret_cast<sockaddr*>(&un), sizeof un) == 0 && listen(fd, 4) == 0)
                address = path;
        }
    }
    // The object owns the descriptor, so it must not be copied: two objects would close the same
    // number. A failed socket() leaves -1, which is not closed.
    ~Listener() {
        if (fd >= 0)
            close(fd);
    }
};

// A port on the loopback that nothing listens on.
QByteArray ClosedPort() {
    // Letting the system pick a port and then giving it back yields a valid address where a
    // connection is refused. The text is copied out before the listener is destroyed.
    Listener listener;
    const QByteArray address = listener.address;
    return address; // closed again as the listener goes
}

} // namespace

// The first four values are keywords that the test turns into real addresses; any other is used as
// it stands. Names under .invalid are reserved and never resolve, so the last row needs no real
// host.
void PrintingTest::printServiceProbe_data() {
    QTest::addColumn<QString>("server"); // LISTEN: a listening port, UNIX: a listening socket
    QTest::addColumn<bool>("answers");

    QTest::newRow("listening port") << QStringLiteral("LISTEN") << true;
    QTest::newRow("closed port") << QStringLiteral("CLOSED") << false;
    QTest::newRow("listening local socket") << QStringLiteral("UNIX") << true;
    QTest::newRow("missing local socket") << QStringLiteral("MISSING") << false;
    QTest::newRow("unknown host") << QStringLiteral("no-such-host.invalid") << false;
}

void PrintingTest::printServiceProbe() {
    QFETCH(QString, server);
    QFETCH(bool, answers);

    // Declared outside the branches so that the socket goes on listening to the end of the test,
    // through both the probe and the print. emplace() builds it in place, without a copy.
    std::optional<Listener> listener;
    QByteArray address = server.toUtf8();
    if (server == QLatin1String("LISTEN")) {
        listener.emplace();
        address = listener->address;
    } else if (server == QLatin1String("UNIX")) {
        listener.emplace(m_dir->filePath(QStringLiteral("cups.sock")));
        address = listener->address;
    } else if (server == QLatin1String("CLOSED")) {
        address = ClosedPort();
    } else if (server == QLatin1String("MISSING")) {
        address = QFile::encodeName(m_dir->filePath(QStringLiteral("none.sock")));
    }
    // Catches a listener that could not be opened, which would otherwise look like a wrong answer
    // from the probe.
    QVERIFY(!address.isEmpty());
    // PrintServiceAnswers() takes no argument; the server reaches it through this variable, so it
    // has to be set first.
    qputenv("CUPS_SERVER", address);
    QCOMPARE(PrintServiceAnswers(), answers);

    // The real check decides the reason the one print path gives when no printer is there.
    Printing printing(Strings(), std::make_unique<FakeDialogs>());
    // A PDF printer without a file counts as having no printer. The probe is not replaced here,
    // unlike in failuresPrintNothing, so the message depends on the address set above.
    printing.SetPrinter(PdfPrinter(QString()));
    const PrintResult result = PrintDirect(
        printing, [](DrawSurface&) {}, QStringLiteral("job"));
    QCOMPARE(result.status, Status::Failed);
    QCOMPARE(result.message, answers
                                 ? QStringLiteral("没有安装打印机。")
                                 : QStringLiteral("无法连接打印服务，请确认打印服务正在运行。"));
}

// keepsOld marks the row where a file is already at the target and must survive with its content.
// In the other rows the target is a link, a folder or a name that cannot exist.
void PrintingTest::failedFileWriteKeepsTheOldFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("keepsOld");

    QTest::newRow("full disk") << QStringLiteral("full disk") << QStringLiteral("设备上没有空间")
                               << true;
    QTest::newRow("device full") << QStringLiteral("device full")
                                 << QStringLiteral("设备上没有空间") << false;
    QTest::newRow("target is a folder")
        << QStringLiteral("folder") << QStringLiteral("这是一个文件夹") << false;
    QTest::newRow("name too long")
        << QStringLiteral("long name") << QStringLiteral("文件名太长") << false;
}

void PrintingTest::failedFileWriteKeepsTheOldFile() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QFETCH(bool, keepsOld);

    // The folder is the one listed before and after the print. It differs from the test's own
    // folder only for the full disk, where the target lies on the mounted tmpfs.
    QString folder = m_dir->path();
    QString target = m_pdf;
    if (kind == QLatin1String("full disk")) {
        folder = m_dir->filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkdir(folder));
        if (mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=16k") != 0)
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: %1")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno)))));
        // Set only once the mount is there, and at once, so that a check failing further down
        // still leaves cleanup() something to unmount.
        m_mount = folder;
        target = folder + QStringLiteral("/out.pdf");
    } else if (kind == QLatin1String("device full")) {
        if (!QFile::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full");
        // Writing to /dev/full always fails for lack of space, so this row needs no privileges.
        // The target is a link, which lets the end of the test see whether it was replaced by a
        // file.
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), target));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(target));
    } else if (kind == QLatin1String("long name")) {
        // 300 letters and the extension make 304 bytes, above the 255 that common Linux file
        // systems allow for one name.
        target = m_dir->filePath(QString(300, QLatin1Char('a')) + QStringLiteral(".pdf"));
    }
    // Comes after the mount, so the old file is on the small disk. The block closes the file,
    // which writes its three bytes out before the print begins.
    if (keepsOld) {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // Hidden and System are included so that a leftover with a leading dot, or a link whose target
    // is gone, would show up in the comparison at the end.
    const QStringList before = QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries |
                                                      QDir::Hidden | QDir::System);

    // A page too big for the small disk: a grid of 10 000 vertices.
    QByteArray text = "10000 19800\n";
    // Vertices are numbered row by row from 1, so neighbours lie 1 apart across and 100 apart
    // down. Vertex 1 names 2 and 101, vertex 10000 names 9999 and 9900. The tests at the borders
    // keep a row from joining the next. Each direction has 100 * 99 lines, together the 19800 of
    // the header.
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            const int v = y * 100 + x + 1;
            text += QByteArray::number(x) + ' ' + QByteArray::number(y);
            if (x > 0)
                text += ' ' + QByteArray::number(v - 1);
            if (x < 99)
                text += ' ' + QByteArray::number(v + 1);
            if (y > 0)
                text += ' ' + QByteArray::number(v - 100);
            if (y < 99)
                text += ' ' + QByteArray::number(v + 100);
            text += '\n';
        }
    }
    GraphModel grid;
    QVERIFY(
        ReadLayoutBuffer(text.constData(), static_cast<std::size_t>(text.size()), grid, "grid"));
    Printing printing(Strings(), std::make_unique<FakeDialogs>());
    printing.SetPrinter(PdfPrinter(target));
    // Printed directly, so the only thing that can go wrong is the writing of the file.
    const PrintResult result = PrintDirect(
        printing, [&](DrawSurface& surface) { DrawGraph(grid, DisplayOptions{}, surface); },
        QStringLiteral("grid"));

    QCOMPARE(result.status, Status::Failed);
    // The reason and the path are looked for separately, which leaves the wording around them
    // free.
    QVERIFY2(result.message.contains(reason), qPrintable(result.message));
    QVERIFY2(result.message.contains(target), qPrintable(result.message));
    if (keepsOld) {
        // Read back as a whole: a file cut short or partly overwritten fails as surely as a
        // missing one.
        QFile old(target);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
    }
    // A print that put a new file in the link's place would have changed this, even though the
    // folder would still list the same name.
    if (kind == QLatin1String("device full"))
        QCOMPARE(QFile::symLinkTarget(target), QStringLiteral("/dev/full"));
    // Nothing partial or temporary is left beside the target.
    QCOMPARE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden |
                                    QDir::System),
             before);
}

// The full stop right after each escape also ends it: a hex digit there would be read as part of
// the byte.
void PrintingTest::pdfNameKeepsItsBytes_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("Latin-1") << QByteArray("caf\xe9.pdf");
    QTest::newRow("GBK") << QByteArray("\xcd\xbc.pdf");
    QTest::newRow("UTF-8") << QByteArray("\xe5\x9b\xbe.pdf");
}

// A PDF is written under the very bytes of its name, whether or not they are UTF-8.
void PrintingTest::pdfNameKeepsItsBytes() {
    QFETCH(QByteArray, name);
    // The path is put together as bytes and decoded only for the printer, so the name has to
    // survive decoding and encoding again to arrive unchanged.
    const QByteArray folder = EncodeFileName(m_dir->path());
    Printing printing(Strings(), std::make_unique<FakeDialogs>());
    printing.SetPrinter(PdfPrinter(DecodeFileName(folder + '/' + name)));
    QVERIFY(PrintWithDialog(
                printing, [](DrawSurface&) {}, QStringLiteral("job"))
                .Printed());
    // Listed and removed as bytes: Qt's own listing drops names that are not UTF-8.
    QList<QByteArray> names;
    // If the folder cannot be opened the list stays empty and the comparison at the end fails.
    if (DIR* dir = opendir(folder.constData())) {
        while (const dirent* entry = readdir(dir)) {
            const QByteArray entryName(entry->d_name);
            if (entryName != "." && entryName != "..")
                names << entryName;
        }
        closedir(dir);
    }
    // Removed before the comparison, because a failing QCOMPARE returns at once and the folder's
    // own clean-up might not find such names.
    for (const QByteArray& entry : names)
        unlink((folder + '/' + entry).constData());
    // Exactly one entry with the same bytes: a converted name fails, and so does a second file
    // left beside it.
    QCOMPARE(names, QList<QByteArray>{name});
}

// The document has one page. A range that begins on it is cut to it, so 1 to 3 prints one page; a
// range that begins at 2 has nothing to print and is reported as out of range, not as a failure.
void PrintingTest::printWithDialog_data() {
    QTest::addColumn<bool>("accept");
    QTest::addColumn<int>("fromPage"); // 0: all pages
    QTest::addColumn<int>("toPage");
    QTest::addColumn<Status>("status");
    QTest::addColumn<int>("pages"); // in the PDF; 0: no file written

    QTest::newRow("all pages") << true << 0 << 0 << Status::Printed << 1;
    QTest::newRow("cancelled") << false << 0 << 0 << Status::Cancelled << 0;
    QTest::newRow("range 1 to 1") << true << 1 << 1 << Status::Printed << 1;
    QTest::newRow("range 1 to 3 prints one page") << true << 1 << 3 << Status::Printed << 1;
    QTest::newRow("range 2 to 3 prints nothing") << true << 2 << 3 << Status::OutOfRange << 0;
    QTest::newRow("range 2 to 2 prints nothing") << true << 2 << 2 << Status::OutOfRange << 0;
}

void PrintingTest::printWithDialog() {
    QFETCH(bool, accept);
    QFETCH(int, fromPage);
    QFETCH(int, toPage);
    QFETCH(Status, status);
    QFETCH(int, pages);

    auto dialogs = std::make_unique<FakeDialogs>();
    // Taken before the move below. Moving the pointer hands over ownership but leaves the object
    // where it is, so the reference is good for as long as printing lives.
    FakeDialogs& fake = *dialogs;
    fake.accept = accept;
    // Plays the user choosing a range in the dialog. With 0 nothing is set, and the printer keeps
    // the range it came with.
    if (fromPage > 0) {
        fake.choose = [=](QPrinter& printer) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(fromPage, toPage);
        };
    }
    Printing printing(Strings(), std::move(dialogs));
    printing.SetPrinter(PdfPrinter(m_pdf));

    int paints = 0;
    const PrintResult result = PrintWithDialog(
        printing, [&](DrawSurface&) { ++paints; }, QStringLiteral("job"));

    QCOMPARE(fake.printDialogs, 1);
    QCOMPARE(result.status, status);
    // Cancelling and an empty range are told by the status alone; none of these rows has a message
    // to show.
    QVERIFY(result.message.isEmpty());
    // One call of the paint function for each printed page, and none when nothing is printed, so
    // the same column gives both numbers.
    QCOMPARE(paints, pages);
    QCOMPARE(QFile::exists(m_pdf), pages > 0);
    if (pages > 0)
        QCOMPARE(PdfPageCount(m_pdf), pages);

    // The next print starts again from all pages, whatever this one chose.
    QFile::remove(m_pdf);
    // The cancelled row had set this to false. The new choose looks at the printer as the dialog
    // receives it, which is where a range kept from before would show.
    fake.accept = true;
    fake.choose = [](QPrinter& printer) { QCOMPARE(printer.printRange(), QPrinter::AllPages); };
    QVERIFY(PrintWithDialog(
                printing, [](DrawSurface&) {}, QStringLiteral("job"))
                .Printed());
    QCOMPARE(PdfPageCount(m_pdf), 1);
}

// Margins are left, top, right, bottom. The uneven ones tell the printable area from the sheet: on
// A5 landscape, 210 mm wide, 60 and 5 leave 145 mm, whose middle is at 132.5 mm, while the sheet's
// is at 105 mm.
void PrintingTest::printedSquareIsFittedToPrintableArea_data() {
    QTest::addColumn<QPageSize::PageSizeId>("paper");
    QTest::addColumn<QPageLayout::Orientation>("orientation");
    QTest::addColumn<QMarginsF>("marginsMm");
    QTest::addColumn<bool>("direct");

    QTest::newRow("A4 portrait, dialog")
        << QPageSize::A4 << QPageLayout::Portrait << QMarginsF(10, 10, 10, 10) << false;
    QTest::newRow("A4 landscape, direct")
        << QPageSize::A4 << QPageLayout::Landscape << QMarginsF(10, 10, 10, 10) << true;
    QTest::newRow("Letter, uneven margins, direct")
        << QPageSize::Letter << QPageLayout::Portrait << QMarginsF(5, 30, 25, 10) << true;
    QTest::newRow("A5 landscape, wide left margin, dialog")
        << QPageSize::A5 << QPageLayout::Landscape << QMarginsF(60, 5, 5, 5) << false;
}

void PrintingTest::printedSquareIsFittedToPrintableArea() {
    QFETCH(QPageSize::PageSizeId, paper);
    QFETCH(QPageLayout::Orientation, orientation);
    QFETCH(QMarginsF, marginsMm);
    QFETCH(bool, direct);

    auto printer = PdfPrinter(m_pdf);
    // A layout the printer refuses leaves the old one in place, so the result is checked;
    // otherwise the row would measure some other page.
    QVERIFY(printer->setPageLayout(
        QPageLayout(QPageSize(paper), orientation, marginsMm, QPageLayout::Millimeter)));
    // Copied while the printer is still at hand, since the next lines move it into printing.
    const QPageLayout layout = printer->pageLayout();
    Printing printing(Strings(), std::make_unique<FakeDialogs>());
    printing.SetPrinter(std::move(printer));

    const GraphModel square = UnitSquare();
    const PagePaintFn paint = [&](DrawSurface& surface) {
        DrawGraph(square, DisplayOptions{}, surface);
    };
    // Both ways must give the same page, so the rows share one expectation and differ only in how
    // the print is started.
    const PrintResult result = direct ? PrintDirect(printing, paint, QStringLiteral("square"))
                                      : PrintWithDialog(printing, paint, QStringLiteral("square"));
    QVERIFY2(result.Printed(), qPrintable(result.message));
    QCOMPARE(PdfPageCount(m_pdf), 1);

    const QImage page = Rasterise(m_pdf, m_dir->path());
    QVERIFY(!page.isNull());
    // A point is 1/72 inch, so points times dpi / 72 gives pixels. Half an inch, 36 points, is
    // half of kRasterDpi. One pixel either way is allowed for rounding.
    const QSizeF sheet = layout.fullRect(QPageLayout::Point).size() * (kRasterDpi / 72.0);
    QVERIFY(std::abs(page.width() - sheet.width()) <= 1.0);
    QVERIFY(std::abs(page.height() - sheet.height()) <= 1.0);

    // The expected place is worked out from the page layout alone, without asking the drawing
    // code, so a mistake there cannot hide itself.
    VerifyInkIsSquare(page, ExpectedSquare(layout));
}

// A graph without vertices is not an error: the print succeeds and gives one sheet, on which
// InkBox() finds nothing.
void PrintingTest::emptyDocumentPrintsBlankPage() {
    Printing printing(Strings(), std::make_unique<FakeDialogs>());
    printing.SetPrinter(PdfPrinter(m_pdf));
    const GraphModel empty;
    const PrintResult result = PrintWithDialog(
        printing, [&](DrawSurface& surface) { DrawGraph(empty, DisplayOptions{}, surface); },
        QStringLiteral("empty"));
    QVERIFY2(result.Printed(), qPrintable(result.message));
    QCOMPARE(PdfPageCount(m_pdf), 1);
    const QImage page = Rasterise(m_pdf, m_dir->path());
    QVERIFY(!page.isNull());
    QVERIFY(!InkBox(page).has_value());
}

// The message is compared by its beginning, because a job that cannot start goes on to name the
// file. The folder in the last two rows is never created, which is what makes them fail.
void PrintingTest::failuresPrintNothing_data() {
    QTest::addColumn<QString>("outputFile"); // relative to the temporary folder; "" for none
    QTest::addColumn<bool>("direct");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("serviceAnswers"); // the print service takes connections

    // Qt's stand-in when the system has no printer: PDF output without a file.
    QTest::newRow("no printer, direct")
        << QString() << true << QStringLiteral("没有安装打印机。") << true;
    QTest::newRow("no printer, dialog")
        << QString() << false << QStringLiteral("没有安装打印机。") << true;
    // A print service that does not answer hides every printer in the same way.
    QTest::newRow("no print service, direct")
        << QString() << true << QStringLiteral("无法连接打印服务，请确认打印服务正在运行。")
        << false;
    QTest::newRow("no print service, dialog")
        << QString() << false << QStringLiteral("无法连接打印服务，请确认打印服务正在运行。")
        << false;
    QTest::newRow("job cannot start, direct") << QStringLiteral("missing-folder/out.pdf") << true
                                              << QStringLiteral("无法开始打印作业：") << true;
    QTest::newRow("job cannot start, dialog") << QStringLiteral("missing-folder/out.pdf") << false
                                              << QStringLiteral("无法开始打印作业：") << true;
}

void PrintingTest::failuresPrintNothing() {
    QFETCH(QString, outputFile);
    QFETCH(bool, direct);
    QFETCH(QString, message);
    QFETCH(bool, serviceAnswers);

    // An empty name has to stay empty, as it stands for no printer. Passed through filePath() it
    // would become the path of the folder.
    const QString path = outputFile.isEmpty() ? QString() : m_dir->filePath(outputFile);
    Printing printing(Strings(), std::make_unique<FakeDialogs>());
    // The probe is replaced by the row's answer, so the test does not depend on a print service on
    // the machine.
    printing.SetServiceProbe([=] { return serviceAnswers; });
    printing.SetPrinter(PdfPrinter(path));
    int paints = 0;
    const PagePaintFn paint = [&](DrawSurface&) { ++paints; };
    const PrintResult result = direct ? PrintDirect(printing, paint, QStringLiteral("job"))
                                      : PrintWithDialog(printing, paint, QStringLiteral("job"));
    QCOMPARE(result.status, Status::Failed);
    QVERIFY2(result.message.startsWith(message), qPrintable(result.message));
    if (!path.isEmpty())
        QVERIFY2(result.message.contains(path), qPrintable(result.message));
    // The failure has to be found before any page is painted.
    QCOMPARE(paints, 0);
    // The folder must still be empty, so the missing one was not created along the way either.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), {});
}

void PrintingTest::unknownNamedPrinterPrintsNothing() {
    Printing printing(Strings(), std::make_unique<FakeDialogs>());
    // The application's printer works here. Had the print fallen back on it, there would be a file
    // at m_pdf, which the checks below rule out.
    printing.SetPrinter(PdfPrinter(m_pdf));
    int paints = 0;
    const QString name = QStringLiteral("quorimap-test-no-such-printer");
    const PrintResult result = PrintDirect(
        printing, [&](DrawSurface&) { ++paints; }, QStringLiteral("job"), name);
    QCOMPARE(result.status, Status::Failed);
    QCOMPARE(result.message, QStringLiteral("找不到打印机“%1”。").arg(name));
    QCOMPARE(paints, 0);
    QVERIFY(!QFile::exists(m_pdf));
    // The application's own printer is not touched by a print on a named one.
    QCOMPARE(printing.Printer().outputFileName(), m_pdf);
}

void PrintingTest::printSetupChoiceIsKeptForLaterPrints() {
    auto dialogs = std::make_unique<FakeDialogs>();
    FakeDialogs& fake = *dialogs;
    const QString chosen = m_dir->filePath(QStringLiteral("chosen.pdf"));
    // Called while the setup dialog would be open. It changes the file and the orientation on the
    // printer it is handed, and the print that follows must see both.
    fake.choose = [&](QPrinter& printer) {
        printer.setOutputFileName(chosen);
        printer.setPageOrientation(QPageLayout::Landscape);
    };
    Printing printing(Strings(), std::move(dialogs));
    printing.SetPrinter(PdfPrinter(m_pdf));
    QVERIFY(printing.PrintSetup(nullptr));
    QCOMPARE(fake.setupDialogs, 1);

    // The user's choice is taken away again, so whatever the next print uses can only have been
    // kept by printing.
    fake.choose = nullptr;
    QSize clientSize;
    const PrintResult result = PrintDirect(
        printing,
        [&](DrawSurface& surface) {
            // The surface is handed over only while painting, so its size is copied out for the
            // check after the print.
            clientSize = QSize(surface.ClientSize().width, surface.ClientSize().height);
        },
        QStringLiteral("job"));
    QVERIFY2(result.Printed(), qPrintable(result.message));
    // The first file must not appear: the output has moved to the chosen one, not been written to
    // both.
    QVERIFY(!QFile::exists(m_pdf));
    QCOMPARE(PdfPageCount(chosen), 1);
    QVERIFY2(clientSize.width() > clientSize.height(), "the landscape choice was lost");
}

// The caller learns of the cancel from the return value alone; showing the setup writes no file in
// any case.
void PrintingTest::cancelledPrintSetupReportsFalse() {
    auto dialogs = std::make_unique<FakeDialogs>();
    dialogs->accept = false;
    Printing printing(Strings(), std::move(dialogs));
    printing.SetPrinter(PdfPrinter(m_pdf));
    QVERIFY(!printing.PrintSetup(nullptr));
    QVERIFY(!QFile::exists(m_pdf));
}

void PrintingTest::previewDrawsWhatIsPrinted() {
    auto printer = PdfPrinter(m_pdf);
    // Four different margins and a landscape sheet, so that a preview measuring the page in some
    // other way would hardly arrive at the same size.
    QVERIFY(printer->setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape,
                                               QMarginsF(12, 7, 3, 20), QPageLayout::Millimeter)));
    Printing printing(Strings(), std::make_unique<FakeDialogs>());
    printing.SetPrinter(std::move(printer));

    // Both record the surface they were given and what the drawing did on it.
    const GraphModel square = UnitSquare();
    struct Seen {
        int calls = 0;
        SurfaceSize size;
    };
    Seen printed, previewed;
    // Makes a paint function that notes its calls in the given record. The function keeps a
    // reference to it, so both records are declared before the preview and outlive it.
    const auto recorder = [&](Seen& seen) {
        return [&](DrawSurface& surface) {
            ++seen.calls;
            seen.size = surface.ClientSize();
            DrawGraph(square, DisplayOptions{}, surface);
        };
    };
    QVERIFY(PrintDirect(printing, recorder(printed), QStringLiteral("job")).Printed());

    // Built on the very printer that has just printed, so the page layout is shared and not set up
    // twice.
    PrintPreview preview(printing.Printer(), recorder(previewed), 1, Strings());
    preview.resize(800, 600);
    preview.show();
    // Makes the pages at once. Showing the window may already have drawn them, so the preview is
    // allowed more than one call, while the print must have had exactly one.
    preview.PreviewWidget()->updatePreview();
    QCOMPARE(preview.PreviewWidget()->pageCount(), 1);
    QVERIFY(previewed.calls >= 1);
    QCOMPARE(printed.calls, 1);
    QCOMPARE(previewed.size.width, printed.size.width);
    QCOMPARE(previewed.size.height, printed.size.height);
    // The drawing fits the printable area (Letter landscape at 1200 dpi less the margins), not
    // a window's size.
    const QRect area = printing.Printer().pageLayout().paintRectPixels(1200);
    QCOMPARE(printed.size.width, area.width());
    QCOMPARE(printed.size.height, area.height());
}

// The setting 0 behaves as 1, so a program that has never stored a choice opens with a single
// page.
void PrintingTest::previewPagesAtOnce_data() {
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QPrintPreviewWidget::ViewMode>("mode");

    QTest::newRow("never chosen") << 0 << 1 << QPrintPreviewWidget::SinglePageView;
    QTest::newRow("one") << 1 << 1 << QPrintPreviewWidget::SinglePageView;
    QTest::newRow("two") << 2 << 2 << QPrintPreviewWidget::FacingPagesView;
}

void PrintingTest::previewPagesAtOnce() {
    QFETCH(int, setting);
    QFETCH(int, pages);
    QFETCH(QPrintPreviewWidget::ViewMode, mode);

    // The preview works on this printer by reference, so the printer is declared first and
    // destroyed last.
    auto printer = PdfPrinter(m_pdf);
    PrintPreview preview(
        *printer, [](DrawSurface&) {}, setting, Strings());
    QCOMPARE(preview.PagesAtOnce(), pages);
    QCOMPARE(preview.PreviewWidget()->viewMode(), mode);
    QCOMPARE(preview.Action(PrintPreview::Command::OnePage)->isChecked(), pages == 1);
    QCOMPARE(preview.Action(PrintPreview::Command::TwoPages)->isChecked(), pages == 2);

    // The other choice from the toolbar.
    const int other = pages == 1 ? 2 : 1;
    preview.Action(other == 2 ? PrintPreview::Command::TwoPages : PrintPreview::Command::OnePage)
        ->trigger();
    QCOMPARE(preview.PagesAtOnce(), other);
    QCOMPARE(preview.PreviewWidget()->viewMode(), other == 2 ? QPrintPreviewWidget::FacingPagesView
                                                             : QPrintPreviewWidget::SinglePageView);
    QCOMPARE(preview.Action(PrintPreview::Command::OnePage)->isChecked(), other == 1);
    QCOMPARE(preview.Action(PrintPreview::Command::TwoPages)->isChecked(), other == 2);
}

void PrintingTest::previewToolbarCommands() {
    auto printer = PdfPrinter(m_pdf);
    PrintPreview preview(
        *printer, [](DrawSurface&) {}, 1, Strings());
    // Sized and shown first, because the zoom factor that fits a whole page depends on the window.
    preview.resize(800, 600);
    preview.show();
    preview.PreviewWidget()->updatePreview();

    QStringList labels;
    // The list fixes the order as well as the texts. A separator is an action too and would appear
    // as an empty text.
    for (QAction* action : preview.ToolBar()->actions())
        labels << action->text();
    QCOMPARE(labels,
             (QStringList{"打印", "下一页", "上一页", "单页", "双页", "放大", "缩小", "关闭"}));

    using C = PrintPreview::Command;
    // One page: nowhere to go.
    QVERIFY(!preview.Action(C::NextPage)->isEnabled());
    QVERIFY(!preview.Action(C::PrevPage)->isEnabled());

    // Zoom: whole page, then two steps in, and back.
    QVERIFY(preview.Action(C::ZoomIn)->isEnabled());
    QVERIFY(!preview.Action(C::ZoomOut)->isEnabled());
    // Kept as the yardstick for the first step. Only a growth of more than half is asked for, so
    // the exact step is left open.
    const qreal whole = preview.PreviewWidget()->zoomFactor();
    preview.Action(C::ZoomIn)->trigger();
    QVERIFY(preview.PreviewWidget()->zoomFactor() > whole * 1.5);
    preview.Action(C::ZoomIn)->trigger();
    // Level 2 is the last: zooming in is switched off there, as zooming out is at level 0.
    QCOMPARE(preview.ZoomLevel(), 2);
    QVERIFY(!preview.Action(C::ZoomIn)->isEnabled());
    preview.Action(C::ZoomOut)->trigger();
    preview.Action(C::ZoomOut)->trigger();
    QCOMPARE(preview.ZoomLevel(), 0);
    // Back at level 0 the widget must be fitting the page again, not merely showing it at the same
    // factor, so that it would follow a change of the window's size.
    QCOMPARE(preview.PreviewWidget()->zoomMode(), QPrintPreviewWidget::FitInView);
    QVERIFY(!preview.Action(C::ZoomOut)->isEnabled());

    // The preview only announces what was asked and leaves the printing and closing to its owner.
    // Both signals are watched, so that one button setting off the other would be noticed.
    QSignalSpy printSpy(&preview, &PrintPreview::printRequested);
    QSignalSpy closeSpy(&preview, &PrintPreview::closeRequested);
    preview.Action(C::Print)->trigger();
    QCOMPARE(printSpy.count(), 1);
    QCOMPARE(closeSpy.count(), 0);
    preview.Action(C::Close)->trigger();
    QCOMPARE(closeSpy.count(), 1);
    // The preview never prints by itself.
    QVERIFY(!QFile::exists(m_pdf));
}

// Supplies main() with the application object that the printers and widgets need. The moc file has
// to follow in this source, where the class is defined.
QTEST_MAIN(PrintingTest)
#include "PrintingTest.moc"
