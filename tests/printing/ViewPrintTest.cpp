// The program's print commands end to end: File > Print, print direct, print setup, print
// preview inside the main frame, and the /p and /pt starts, printing to PDF printers.
#include <QApplication>
#include <QMenuBar>
#include <QPrintPreviewWidget>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "GuiTestSupport.h"
#include "PrintTestSupport.h"
#include "core/LayoutReader.h"
#include "doc/QuorimapDoc.h"
#include "framework/PrintPreview.h"
#include "res/ResourceIds.h"
#include "view/QuorimapView.h"

using namespace printtest;

namespace {

// The application before InitInstance, printing to `pdf` through scripted dialogs.
struct PrintingApp {
    // Built by the member initialiser, so it already exists when the constructor body sets up its
    // printing.
    std::unique_ptr<CQuorimapApp> app = std::make_unique<CQuorimapApp>();
    // Not owned. The fake belongs to the application's printing object, so this pointer is good
    // only while `app` lives.
    FakeDialogs* dialogs = nullptr;

    // Everything is set before Start runs, because a /p start prints inside InitInstance and would
    // find later settings too late.
    explicit PrintingApp(const QString& pdf, bool serviceAnswers = true) {
        auto fake = std::make_unique<FakeDialogs>();
        // Taken before the move below, which leaves `fake` null.
        dialogs = fake.get();
        app->GetPrinting().SetDialogs(std::move(fake));
        app->GetPrinting().SetPrinter(PdfPrinter(pdf));
        // Captured by value: the probe is called after this constructor has returned and its
        // parameter is gone.
        app->GetPrinting().SetServiceProbe([serviceAnswers] { return serviceAnswers; });
    }
    // True means a normal start with a window to work in. The /p and /pt starts give false even
    // when their print went out, so those tests ask StartFailed() as well.
    bool Start(const QStringList& args) {
        app->SetArguments(args);
        return app->InitInstance();
    }
    // Null if a start ended before a main window was made; printStarts checks for that.
    CMainFrame* Frame() const { return static_cast<CMainFrame*>(app->m_pMainWnd); }
    // Needs a frame, so call it only after a successful Start. It goes on answering with the
    // graph's view while a preview covers it, which is how the tests reach GetPrintPreview().
    CQuorimapView* View() const { return static_cast<CQuorimapView*>(Frame()->GetActiveView()); }
    // Tells whether the command was handled, not whether paper came out: a cancelled print and a
    // failed one both return true.
    bool Run(int id) const { return Frame()->OnCommand(id); }
};

// The square's fitted place on the printed sheet, checked on the rasterised PDF.
void VerifyFittedSquare(const QString& pdf, const QString& dir, const QPageLayout& layout) {
    // A failing check in here returns from this helper only; the calling test records the failure
    // and runs on, so callers keep this check near their end or don't depend on it.
    QCOMPARE(PdfPageCount(pdf), 1);
    const QImage page = Rasterise(pdf, dir);
    QVERIFY(!page.isNull());
    // The expected place is worked out from the layout passed in, so callers must pass the one the
    // print really used, as printSetupIsUsedByLaterPrints does for landscape.
    VerifyInkIsSquare(page, ExpectedSquare(layout));
}

// Uses isHidden(), which tells whether the bar itself was hidden, where isVisible() would also be
// false for a shown bar in a hidden frame. The answers keep the order of `bars`, so two lists can
// be compared directly.
QList<bool> Shown(const QList<QWidget*>& bars) {
    QList<bool> shown;
    for (QWidget* bar : bars)
        shown.append(!bar->isHidden());
    return shown;
}

} // namespace

class ViewPrintTest final : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and again for every data row, so no row sees
    // another's files or settings.
    void init();

    void printCommands_data();
    void printCommands();
    void printIgnoresTheWindowSize();
    void printIgnoresTheZoom();
    void printFailureIsReported();
    void printSetupIsUsedByLaterPrints();
    void printStarts_data();
    void printStarts();
    void printStartReadsAFifo();
    void previewTakesTheViewsPlace_data();
    void previewTakesTheViewsPlace();
    void previewShowsThePrintedSquare();
    void previewRestsTheFrameKeys();
    void previewPrintButtonPrints();
    void previewPagesKeptForExit_data();
    void previewPagesKeptForExit();

private:
    // Also the working directory, which lets the tests name their layouts by bare file name.
    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<MessageRecorder> m_guard;
    QString m_pdf;
};

void ViewPrintTest::init() {
    // When a check fails in init, Qt Test skips the test function, so a missing tool shows up here
    // and not as an unreadable page later.
    QVERIFY2(!Tool("pdftoppm").isEmpty() && !Tool("pdfinfo").isEmpty(), "poppler-utils is missing");
    // The old folder puts the working directory back first; then the new one takes it.
    m_folder.reset();
    m_folder = std::make_unique<TestFolder>();
    // No test may block on a real message box.
    m_guard.reset();
    m_guard = std::make_unique<MessageRecorder>();
    m_folder->Write("sq.layout", kSquare);
    m_folder->Write("bad.layout", kMalformed);
    // Only the path is made. The file must not exist yet, since the tests take its presence as
    // proof that something was printed.
    m_pdf = m_folder->dir.filePath("out.pdf");
}

void ViewPrintTest::printCommands_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<int>("fromPage"); // 0: all pages
    QTest::addColumn<int>("dialogs");  // print dialogs shown
    QTest::addColumn<bool>("printed");
    QTest::addColumn<bool>("blank");

    const QStringList sq{"sq.layout"};
    QTest::newRow("print") << sq << res::ID_FILE_PRINT << true << 0 << 1 << true << false;
    QTest::newRow("print cancelled")
        << sq << res::ID_FILE_PRINT << false << 0 << 1 << false << false;
    // The range runs past the end of a one-page document; page 1 lies inside it and is printed.
    QTest::newRow("print pages 1 to 2")
        << sq << res::ID_FILE_PRINT << true << 1 << 1 << true << false;
    // Pages 2 to 3 lie wholly past the single page, so no file is made, and printCommands expects
    // no message either.
    QTest::newRow("print pages 2 to 3 prints nothing")
        << sq << res::ID_FILE_PRINT << true << 2 << 1 << false << false;
    // No dialog is shown, so the `accept` value has nothing to answer here.
    QTest::newRow("print direct") << sq << res::ID_FILE_PRINT_DIRECT << true << 0 << 0 << true
                                  << false;
    QTest::newRow("empty document prints a blank page")
        << QStringList{} << res::ID_FILE_PRINT << true << 0 << 1 << true << true;
}

void ViewPrintTest::printCommands() {
    QFETCH(QStringList, args);
    QFETCH(int, command);
    QFETCH(bool, accept);
    QFETCH(int, fromPage);
    QFETCH(int, dialogs);
    QFETCH(bool, printed);
    QFETCH(bool, blank);

    MessageRecorder messages;
    PrintingApp p(m_pdf);
    QVERIFY(p.Start(args));
    // Must be set before Run, which shows the dialog and finishes the print before it returns.
    p.dialogs->accept = accept;
    if (fromPage > 0) {
        // Plays the user's choice in the dialog. With fromPage 2 the range becomes 2 to 3; with 0
        // no choice is installed and the range is left alone.
        p.dialogs->choose = [=](QPrinter& printer) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(fromPage, fromPage + 1);
        };
    }
    QVERIFY(p.Run(command));
    QCOMPARE(p.dialogs->printDialogs, dialogs);
    // Cancelling, or choosing a range with no pages in it, is not an error and stays silent.
    QCOMPARE(messages.boxes.size(), 0);
    QCOMPARE(QFile::exists(m_pdf), printed);
    if (!printed)
        return;
    // The page count shows that a sheet really came out; the missing ink box then shows that
    // nothing was drawn on it.
    if (blank) {
        QCOMPARE(PdfPageCount(m_pdf), 1);
        QVERIFY(!InkBox(Rasterise(m_pdf, m_folder->dir.path())).has_value());
    } else {
        VerifyFittedSquare(m_pdf, m_folder->dir.path(),
                           p.app->GetPrinting().Printer().pageLayout());
    }
}

void ViewPrintTest::printIgnoresTheWindowSize() {
    // The page is fitted to the printable area: fitting it to the window's 1000 x 700 pixels,
    // counted in printer dots, would print a 0.5-inch square at 1200 dpi.
    PrintingApp p(m_pdf);
    QVERIFY(p.Start({"sq.layout"}));
    p.Frame()->showNormal();
    // A fixed size sets both the minimum and the maximum, so the frame's layout cannot stretch the
    // view back.
    p.View()->setFixedSize(1000, 700);
    QVERIFY(p.Run(res::ID_FILE_PRINT));
    VerifyFittedSquare(m_pdf, m_folder->dir.path(), p.app->GetPrinting().Printer().pageLayout());
}

void ViewPrintTest::printIgnoresTheZoom() {
    // The window zoomed in and panned prints the same page as the fitted one: the whole graph.
    PrintingApp p(m_pdf);
    QVERIFY(p.Start({"sq.layout"}));
    QVERIFY(p.Run(res::ID_FILE_PRINT));
    // The first print serves as the reference. It is held as an image because its PDF is deleted
    // next.
    const QImage fitted = Rasterise(m_pdf, m_folder->dir.path());
    QVERIFY(!fitted.isNull());
    // Without this, a second print that wrote nothing would be compared with the first one's file
    // and pass.
    QVERIFY(QFile::remove(m_pdf));
    for (int i = 0; i < 5; ++i)
        QVERIFY(p.Run(res::ID_VIEW_ZOOM_IN));
    p.View()->PanBy({-40, 25});
    // Makes sure the window has really left the fitted state; otherwise the comparison below would
    // prove nothing.
    QVERIFY(!p.View()->GetViewTransform().IsFitted());
    QVERIFY(p.Run(res::ID_FILE_PRINT));
    // Compares every pixel. The check after it is still needed, as two prints could be equal and
    // both misplaced.
    QCOMPARE(Rasterise(m_pdf, m_folder->dir.path()), fitted);
    VerifyFittedSquare(m_pdf, m_folder->dir.path(), p.app->GetPrinting().Printer().pageLayout());
    QVERIFY(!p.View()->GetViewTransform().IsFitted()); // and the window stays zoomed
}

void ViewPrintTest::printFailureIsReported() {
    MessageRecorder messages;
    // The PDF's folder does not exist, so the job cannot open its output.
    PrintingApp p(m_folder->dir.filePath("no-such-folder/out.pdf"));
    QVERIFY(p.Start({"sq.layout"}));
    QVERIFY(p.Run(res::ID_FILE_PRINT_DIRECT));
    QCOMPARE(messages.boxes.size(), 1);
    QCOMPARE(messages.boxes[0].caption, QStringLiteral("Quorimap"));
    QVERIFY2(messages.boxes[0].text.startsWith(QStringLiteral("无法开始打印作业：")),
             qPrintable(messages.boxes[0].text));
}

void ViewPrintTest::printSetupIsUsedByLaterPrints() {
    MessageRecorder messages;
    PrintingApp p(m_pdf);
    QVERIFY(p.Start({"sq.layout"}));
    const QString chosen = m_folder->dir.filePath("chosen.pdf");
    // Changes the printer that the setup dialog is given, as a user would. `chosen` is captured by
    // reference and outlives the calls.
    p.dialogs->choose = [&](QPrinter& printer) {
        printer.setOutputFileName(chosen);
        printer.setPageOrientation(QPageLayout::Landscape);
    };
    QVERIFY(p.Run(res::ID_FILE_PRINT_SETUP));
    QCOMPARE(p.dialogs->setupDialogs, 1);
    // Cleared so that the print dialog below changes nothing: the file name and orientation found
    // afterwards can only come from the setup.
    p.dialogs->choose = nullptr;

    QVERIFY(p.Run(res::ID_FILE_PRINT));
    QVERIFY(!QFile::exists(m_pdf));
    // Read after the setup, so the expected square is computed for the landscape sheet.
    const QPageLayout layout = p.app->GetPrinting().Printer().pageLayout();
    QCOMPARE(layout.orientation(), QPageLayout::Landscape);
    VerifyFittedSquare(chosen, m_folder->dir.path(), layout);

    // The preview uses the same printer, so it shows the landscape page.
    QVERIFY(p.Run(res::ID_FILE_PRINT_PREVIEW));
    PrintPreview* preview = p.View()->GetPrintPreview();
    QVERIFY(preview);
    // Asks for the pages to be drawn now, not at some later event.
    preview->PreviewWidget()->updatePreview();
    QCOMPARE(preview->PreviewWidget()->orientation(), QPageLayout::Landscape);
    QCOMPARE(messages.boxes.size(), 0);
}

void ViewPrintTest::printStarts_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("noPrinter");
    QTest::addColumn<QString>("message"); // the start of the one message box; empty for none
    QTest::addColumn<bool>("serviceAnswers");

    QTest::newRow("/p") << QStringList{"/p", "sq.layout"} << false << QString() << true;
    QTest::newRow("-p") << QStringList{"-p", "sq.layout"} << false << QString() << true;
    QTest::newRow("/p, missing file")
        << QStringList{"/p", "gone.layout"} << false << QStringLiteral("没有找到") << true;
    // The "*" stands for the layout reader's own message, which printStarts fetches by reading the
    // same file. Qt Test stores a plain literal as a QString, which matches the column.
    QTest::newRow("/p, malformed file") << QStringList{"/p", "bad.layout"} << false << "*" << true;
    QTest::newRow("/p, no printer")
        << QStringList{"/p", "sq.layout"} << true << QStringLiteral("没有安装打印机。") << true;
    // Same missing printer as the row above; only the probe's answer differs, and it decides which
    // of the two messages appears.
    QTest::newRow("/p, print service down")
        << QStringList{"/p", "sq.layout"} << true
        << QStringLiteral("无法连接打印服务，请确认打印服务正在运行。") << false;
    QTest::newRow("/p, no file") << QStringList{"/p"} << false
                                 << QStringLiteral("没有指定要打印的文件。") << true;
    // A usable printer is set, yet the start must fail and not fall back to it when the named one
    // is unknown.
    QTest::newRow("/pt, unknown printer")
        << QStringList{"/pt", "sq.layout", "quorimap-no-such-printer", "drv", "port"} << false
        << QStringLiteral("找不到打印机“quorimap-no-such-printer”。") << true;
}

void ViewPrintTest::printStarts() {
    QFETCH(QStringList, args);
    QFETCH(bool, noPrinter);
    QFETCH(QString, message);
    QFETCH(bool, serviceAnswers);

    MessageRecorder messages;
    // An empty path stands for having no printer.
    PrintingApp p(noPrinter ? QString() : m_pdf, serviceAnswers);
    // A start ends after its print, without a message loop.
    QVERIFY(!p.Start(args));
    // A command-line print goes straight to the printer, without asking.
    QCOMPARE(p.dialogs->printDialogs, 0);
    // Every failure ends the program with exit status 1; a print that went out with 0.
    QCOMPARE(p.app->StartFailed(), !message.isEmpty());
    // Some starts may end before a frame exists. If there is one, it must have stayed hidden.
    if (p.Frame())
        QVERIFY(!p.Frame()->isVisible());

    if (message.isEmpty()) {
        QCOMPARE(messages.boxes.size(), 0);
        VerifyFittedSquare(m_pdf, m_folder->dir.path(),
                           p.app->GetPrinting().Printer().pageLayout());
        return;
    }
    QCOMPARE(messages.boxes.size(), 1);
    QCOMPARE(messages.boxes[0].caption, QStringLiteral("Quorimap"));
    if (message == "*") {
        // The reader's own words for the malformed file.
        GraphModel scratch;
        message = QString::fromStdString(ReadLayoutFile("bad.layout", scratch).Message());
        // Every text starts with an empty string, so an empty message would let the check below
        // pass on anything.
        QVERIFY(!message.isEmpty());
    }
    QVERIFY2(messages.boxes[0].text.startsWith(message), qPrintable(messages.boxes[0].text));
    QVERIFY(!QFile::exists(m_pdf));
}

void ViewPrintTest::printStartReadsAFifo() {
    // No window shows, so the start waits for the writer and prints what it wrote.
    const QByteArray fifo = QFile::encodeName(m_folder->dir.filePath("pipe.layout"));
    QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
    std::thread writer([&] {
        // Without blocking, so that a start that never reads leaves no thread waiting.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int fd = -1;
        // A non-blocking open for writing fails as long as nobody has the FIFO open for reading.
        // The loop tries again every 10 ms until the start opens it, or gives up after 20 seconds.
        while (fd < 0 && std::chrono::steady_clock::now() < until) {
            fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (fd < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (fd >= 0) {
            const QByteArray text = kSquare;
            // The descriptor is closed right after this write, which gives the reader its end of
            // file; without that it would wait for more.
            const ssize_t written = ::write(fd, text.constData(), static_cast<size_t>(text.size()));
            (void)written;
            ::close(fd);
        }
    });
    MessageRecorder messages;
    PrintingApp p(m_pdf, true);
    // The result is kept and checked after the join. A failing QVERIFY here would return with the
    // thread still joinable, and destroying such a thread ends the whole process.
    const bool started = p.Start({"/p", "pipe.layout"});
    writer.join();
    QVERIFY(!started);
    QCOMPARE(messages.boxes.size(), 0);
    VerifyFittedSquare(m_pdf, m_folder->dir.path(), p.app->GetPrinting().Printer().pageLayout());
}

void ViewPrintTest::previewTakesTheViewsPlace_data() {
    QTest::addColumn<bool>("toolbarShown");
    QTest::addColumn<bool>("statusBarShown");

    QTest::newRow("both bars") << true << true;
    QTest::newRow("toolbar hidden before") << false << true;
    QTest::newRow("status bar hidden before") << true << false;
    QTest::newRow("neither") << false << false;
}

void ViewPrintTest::previewTakesTheViewsPlace() {
    QFETCH(bool, toolbarShown);
    QFETCH(bool, statusBarShown);

    MessageRecorder messages;
    PrintingApp p(m_pdf);
    QVERIFY(p.Start({"sq.layout"}));
    // Both bars start out shown, so running the toggle command once hides one.
    if (!toolbarShown)
        QVERIFY(p.Run(res::ID_VIEW_TOOLBAR));
    if (!statusBarShown)
        QVERIFY(p.Run(res::ID_VIEW_STATUS_BAR));
    const QList<QWidget*> bars = Bars(p.Frame());
    QCOMPARE(bars.size(), 3);
    const QList<bool> before = Shown(bars);
    // The first bar has no toggle in this test and is always shown; the toolbar and the status bar
    // follow in that order.
    QCOMPARE(before, (QList<bool>{true, toolbarShown, statusBarShown}));
    // Kept from before the preview, to show later that the very same view comes back and not a new
    // one.
    CQuorimapView* view = p.View();

    QVERIFY(p.Run(res::ID_FILE_PRINT_PREVIEW));
    PrintPreview* preview = view->GetPrintPreview();
    QVERIFY(preview);
    QCOMPARE(p.Frame()->centralWidget(), preview);
    QVERIFY(preview->isVisible());
    QVERIFY(!view->isVisible());
    QCOMPARE(Shown(bars), (QList<bool>{false, false, false}));
    // Though no longer the central widget, the view must still find its frame.
    QCOMPARE(view->GetParentFrame(), p.Frame());
    // A second preview command while one is open changes nothing.
    QVERIFY(p.Run(res::ID_FILE_PRINT_PREVIEW));
    QCOMPARE(view->GetPrintPreview(), preview);

    // From here on `preview` is not used again; the test asks the view whether one is open.
    preview->Action(PrintPreview::Command::Close)->trigger();
    QVERIFY(!view->GetPrintPreview());
    QCOMPARE(p.Frame()->centralWidget(), view);
    QVERIFY(view->isVisible());
    // Closing restores the earlier state and does not simply show every bar: one hidden beforehand
    // stays hidden.
    QCOMPARE(Shown(bars), before);
    QCOMPARE(messages.boxes.size(), 0);
    QVERIFY(!QFile::exists(m_pdf));
    // The view still routes commands once it is back.
    QCOMPARE(p.Frame()->GetActiveView(), view);
}

void ViewPrintTest::previewRestsTheFrameKeys() {
    // With the menu gone, its keys go too: Ctrl+N must not empty the document behind the page.
    PrintingApp p(m_pdf);
    QVERIFY(p.Start({"sq.layout"}));
    // Shortcuts only fire in the active window. Without this the first key press would do nothing
    // for the wrong reason.
    QApplication::setActiveWindow(p.Frame());
    QVERIFY(QTest::qWaitForWindowActive(p.Frame()));
    QVERIFY(p.Run(res::ID_FILE_PRINT_PREVIEW));
    QVERIFY(p.View()->GetPrintPreview());
    QTest::keyClick(p.Frame(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(p.Frame()->windowTitle(), QStringLiteral("sq.layout - "));
    // The title alone could mislead, so the graph is checked too: its four vertices are still
    // there.
    QCOMPARE(p.View()->GetDocument()->Graph()->VertexCount(), 4);

    p.View()->GetPrintPreview()->Action(PrintPreview::Command::Close)->trigger();
    // The same key works again after closing, which also proves that the earlier press was held
    // back by the preview.
    QTest::keyClick(p.Frame(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(p.Frame()->windowTitle(), QStringLiteral("Quorimap - "));
}

void ViewPrintTest::previewShowsThePrintedSquare() {
    PrintingApp p(m_pdf);
    QVERIFY(p.Start({"sq.layout"}));
    p.Frame()->showNormal();
    p.Frame()->resize(900, 1000);
    QVERIFY(p.Run(res::ID_FILE_PRINT_PREVIEW));
    PrintPreview* preview = p.View()->GetPrintPreview();
    QVERIFY(preview);
    preview->PreviewWidget()->updatePreview();
    QCOMPARE(preview->PreviewWidget()->pageCount(), 1);
    // Lets pending layout and paint events run, so the grab shows the finished page.
    QCoreApplication::processEvents();
    const QImage shot = preview->PreviewWidget()->grab().toImage();

    // The sheet is the white area; the edges are the blue lines on it.
    QRect sheet, edges;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Only pure white counts as sheet. An edge pixel needs blue more than 80 above both
            // red and green: (150, 150, 255) counts, as 255 > 230, while the paler (180, 180, 255)
            // does not, as 255 < 260.
            if (c == Qt::white)
                sheet |= QRect(x, y, 1, 1);
            else if (c.blue() > c.red() + 80 && c.blue() > c.green() + 80)
                edges |= QRect(x, y, 1, 1);
        }
    }
    // On a sheet 100 pixels wide, one pixel is 0.01 of the width, the whole tolerance used below.
    // A smaller sheet would fail on rounding alone.
    QVERIFY(sheet.width() > 100);
    QVERIFY(!edges.isEmpty());
    // Where the square lies on the sheet, as fractions of the sheet, against the page layout.
    const QPageLayout layout = p.app->GetPrinting().Printer().pageLayout();
    // The full sheet with its margins, since the white area in the preview is the whole paper and
    // not just the printable part.
    const QRectF full = layout.fullRect(QPageLayout::Point);
    const QRectF want = ExpectedSquare(layout);
    // Turns raster pixels into points, 72 to the inch. At 144 dpi, for example, 288 pixels would
    // become 144 points, or two inches.
    const double scale = 72.0 / kRasterDpi;
    // For a sheet that starts at 50 and is 400 long, an edge at 150 gives (150 - 50) / 400 = 0.25,
    // whatever the preview's zoom.
    const auto fraction = [](double at, double from, double length) {
        return (at - from) / length;
    };
    const double tolerance = 0.01;
    QVERIFY(std::abs(fraction(edges.left(), sheet.left(), sheet.width()) -
                     want.left() * scale / full.width()) < tolerance);
    // QRect::right() is the last pixel inside: left 10 and width 5 give 14. Adding 1 gives the
    // outer edge, which is what QRectF::right() means in `want`. The bottom edge below needs the
    // same.
    QVERIFY(std::abs(fraction(edges.right() + 1, sheet.left(), sheet.width()) -
                     want.right() * scale / full.width()) < tolerance);
    QVERIFY(std::abs(fraction(edges.top(), sheet.top(), sheet.height()) -
                     want.top() * scale / full.height()) < tolerance);
    QVERIFY(std::abs(fraction(edges.bottom() + 1, sheet.top(), sheet.height()) -
                     want.bottom() * scale / full.height()) < tolerance);
}

void ViewPrintTest::previewPrintButtonPrints() {
    PrintingApp p(m_pdf);
    QVERIFY(p.Start({"sq.layout"}));
    // Taken before the preview hides the bars, to compare with once printing has closed it.
    const QList<bool> before = Shown(Bars(p.Frame()));
    QVERIFY(p.Run(res::ID_FILE_PRINT_PREVIEW));
    PrintPreview* preview = p.View()->GetPrintPreview();
    QVERIFY(preview);
    preview->Action(PrintPreview::Command::Print)->trigger();
    // The preview closes first, then the print runs as File > Print does.
    QVERIFY(!p.View()->GetPrintPreview());
    QCOMPARE(p.Frame()->centralWidget(), p.View());
    QCOMPARE(Shown(Bars(p.Frame())), before);
    // The button does not skip the print dialog.
    QCOMPARE(p.dialogs->printDialogs, 1);
    VerifyFittedSquare(m_pdf, m_folder->dir.path(), p.app->GetPrinting().Printer().pageLayout());
}

void ViewPrintTest::previewPagesKeptForExit_data() {
    QTest::addColumn<bool>("closeBox"); // the window's close box ends the preview and the run
    QTest::newRow("the preview's close") << false;
    QTest::newRow("the window's close box") << true;
}

void ViewPrintTest::previewPagesKeptForExit() {
    QFETCH(bool, closeBox);
    {
        // The inner scope destroys the first application before the second is made, so the page
        // count can only pass between them through the settings file.
        PrintingApp p(m_pdf);
        QVERIFY(p.Start({"sq.layout"}));
        // Zero means that no count has been kept yet; the preview then opens with one page.
        QCOMPARE(p.app->PreviewPages(), 0);
        QVERIFY(p.Run(res::ID_FILE_PRINT_PREVIEW));
        PrintPreview* preview = p.View()->GetPrintPreview();
        QCOMPARE(preview->PagesAtOnce(), 1);
        preview->Action(PrintPreview::Command::TwoPages)->trigger();
        if (closeBox) {
            QVERIFY(p.Frame()->close());
            // The frame object outlives its closing, so the view can still be asked here.
            QVERIFY(!p.View()->GetPrintPreview());
        } else {
            preview->Action(PrintPreview::Command::Close)->trigger();
        }
        // The count is handed to the application when the preview closes, by either way.
        QCOMPARE(p.app->PreviewPages(), 2);
        // Writes the count to the settings, so it has to come after the preview has closed.
        p.app->ExitInstance();
    }
    // Read through a separate QSettings, to prove that the value reached the file and not only the
    // application's memory.
    QCOMPARE(QSettings(m_folder->SettingsFile(), QSettings::IniFormat)
                 .value("Settings/PreviewPages")
                 .toInt(),
             2);
    // The next run's preview opens with two pages.
    PrintingApp p(m_pdf);
    // Same folder and therefore same settings file as the first run, as init is not called between
    // the two.
    QVERIFY(p.Start({"sq.layout"}));
    QVERIFY(p.Run(res::ID_FILE_PRINT_PREVIEW));
    QCOMPARE(p.View()->GetPrintPreview()->PagesAtOnce(), 2);
    // Checks the widget too: the stored 2 must become the facing-pages view, not just a number
    // that PagesAtOnce() returns.
    QCOMPARE(p.View()->GetPrintPreview()->PreviewWidget()->viewMode(),
             QPrintPreviewWidget::FacingPagesView);
}

QTEST_MAIN(ViewPrintTest)
#include "ViewPrintTest.moc"
