/*
 * Prints one page to a printer or into a PDF file and reports what stopped it as a sentence for
 * the user. Print leads the way: it prepares the printer, turns away a page range without page 1,
 * and calls PrintFirstPage between the job's begin and end steps. Preparation must leave
 * info.m_pPrinter set, either to the printer kept here for the run or to one the info owns.
 * CheckPrinter guards both preparation and printing, and when no printer is found a short connect
 * to the print service decides which reason is given. Printer, PDF file and preview all draw
 * through PaintPage.
 */
#include "framework/Printing.h"

#include "core/AtomicFile.h"
#include "draw/AtomicFileDevice.h"
#include "draw/FileName.h"
#include "draw/PainterSurface.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "framework/StandardIds.h"
#include "framework/StringTable.h"

namespace {

PrintResult Failure(const QString& message) {
    return PrintResult{PrintResult::Status::Failed, message};
}

// What the user knows the job by when it cannot start: the printer, or the file it writes.
QString JobTarget(const QPrinter& printer) {
    return printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName()
                                                         : printer.printerName();
}

} // namespace

bool QtPrintDialogs::ExecPrintDialog(QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(m_strings.Load(ids::FW_IDS_PRINT_TITLE));
    // The page count is open, so any range may be asked for; only page 1 exists.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintCollateCopies |
                      QAbstractPrintDialog::PrintShowPageSize);
    // The range offered is 1 to 65535; LeavesOutPageOne later sorts out a choice that starts after
    // page 1.
    dialog.setMinMax(1, 0xFFFF);
    return dialog.exec() == QDialog::Accepted;
}

bool QtPrintDialogs::ExecPrintSetupDialog(QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(m_strings.Load(ids::FW_IDS_PRINTSETUP_TITLE));
    dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize);
    // This dialog only chooses; it must not read as if it printed.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
        for (QAbstractButton* button : buttons->buttons()) {
            // Only the accepting button gets the new label; the others keep theirs.
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                button->setText(m_strings.Load(ids::FW_IDS_OK));
        }
    }
    return dialog.exec() == QDialog::Accepted;
}

// Constructor and destructor are defined here because the header only declares QPrinter, and the
// unique_ptr member needs the full type to delete it.
PrintInfo::PrintInfo() = default;

PrintInfo::~PrintInfo() = default;

Printing::Printing(const StringTable& strings)
    : Printing(strings, std::make_unique<QtPrintDialogs>(strings)) {}

// The string table is kept by reference and must outlive this object.
Printing::Printing(const StringTable& strings, std::unique_ptr<PrintDialogs> dialogs)
    : m_strings(strings), m_pDialogs(std::move(dialogs)) {}

Printing::~Printing() = default;

QPrinter& Printing::Printer() {
    // Created late, so a run that never prints or previews does not set up a printer.
    if (!m_pPrinter)
        m_pPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_pPrinter;
}

void Printing::SetPrinter(std::unique_ptr<QPrinter> printer) {
    // The old printer is destroyed here, so references from Printer() and pointers in a PrintInfo
    // to it end with it. After a null one, Printer() creates a new default printer.
    m_pPrinter = std::move(printer);
}

void Printing::SetDialogs(std::unique_ptr<PrintDialogs> dialogs) {
    m_pDialogs = std::move(dialogs);
}

bool Printing::PrintSetup(QWidget* parent) {
    QPrinter& printer = Printer();
    const bool accepted = m_pDialogs->ExecPrintSetupDialog(printer, parent);
    // Setup chooses no pages, so the range is reset whether the dialog was accepted or not.
    printer.setPrintRange(QPrinter::AllPages);
    return accepted;
}

bool Printing::Prepare(PrintInfo& info, QWidget* parent, QString& reason) {
    reason.clear();
    // A named printer gets an object of its own, owned by the info, so that the printer kept for
    // the run and its settings stay untouched.
    if (!info.m_strPrinterName.isEmpty()) {
        if (QPrinterInfo::printerInfo(info.m_strPrinterName).isNull()) {
            reason = m_strings.Load(ids::FW_IDP_PRINTER_NOT_FOUND).arg(info.m_strPrinterName);
            return false;
        }
        info.m_pOwnPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        info.m_pOwnPrinter->setPrinterName(info.m_strPrinterName);
        info.m_pPrinter = info.m_pOwnPrinter.get();
    } else {
        info.m_pPrinter = &Printer();
    }
    QPrinter& printer = *info.m_pPrinter;
    // Every print starts from all pages, whatever the last one chose.
    printer.setPrintRange(QPrinter::AllPages);
    printer.setFromTo(0, 0);
    // A preview needs no dialog and no working printer, so it returns before both checks.
    if (info.m_bPreview)
        return true;
    // Cancelling returns false with the reason still empty, which is how Print tells it from a
    // failure.
    if (!info.m_bDirect && !m_pDialogs->ExecPrintDialog(printer, parent))
        return false;
    reason = CheckPrinter(printer);
    return reason.isEmpty();
}

bool Printing::LeavesOutPageOne(const QPrinter& printer) {
    // A range of 2 to 5 leaves page 1 out; 1 to 3 does not, nor does a first page of 0, which
    // means none was set.
    return printer.printRange() == QPrinter::PageRange && printer.fromPage() > 1;
}

PrintResult Printing::Print(PrintInfo& info, const PrintJob& job, QWidget* parent) {
    // The job's own step replaces Prepare entirely, so it must set info.m_pPrinter itself or call
    // Prepare to do it; the pointer is dereferenced below.
    if (job.prepare) {
        if (!job.prepare(info))
            return PrintResult{PrintResult::Status::Cancelled, {}};
    } else if (QString reason; !Prepare(info, parent, reason)) {
        if (reason.isEmpty())
            return PrintResult{PrintResult::Status::Cancelled, {}};
        return Failure(reason);
    }
    QPrinter& printer = *info.m_pPrinter;
    // Tested before begin, so a refused range runs neither begin nor end.
    if (LeavesOutPageOne(printer))
        return PrintResult{PrintResult::Status::OutOfRange, {}};
    printer.setDocName(job.name);
    if (job.begin)
        job.begin(printer, info);
    const PrintResult result = PrintFirstPage(printer, job.paint);
    // Once begin has run, end follows for a failed result as well, so it can undo what begin set
    // up but must not assume a printed page.
    if (job.end)
        job.end(printer, info);
    return result;
}

QString Printing::NoPrinterReason() const {
    // A probe that was set takes the place of the real connect, so the choice between the two
    // reasons can be made without a print service.
    const bool answers = m_serviceProbe ? m_serviceProbe() : PrintServiceAnswers();
    return m_strings.Load(answers ? ids::FW_IDP_NO_PRINTER : ids::FW_IDP_PRINT_SERVICE_DOWN);
}

QString Printing::CheckPrinter(const QPrinter& printer) const {
    // Without any system printer Qt falls back to PDF output with no file to write; a print
    // service that does not answer looks the same from here.
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        if (printer.outputFileName().isEmpty())
            return NoPrinterReason();
        return {};
    }
    if (printer.printerName().isEmpty())
        return NoPrinterReason();
    if (!printer.isValid())
        return m_strings.Load(ids::FW_IDP_PRINTER_NOT_FOUND).arg(printer.printerName());
    return {};
}

PrintResult Printing::PrintFirstPage(QPrinter& printer, const PagePaintFn& paint) const {
    // Checked again although Prepare did so: a job's own prepare step may have skipped the check,
    // and begin has had the printer in its hands since.
    if (QString reason = CheckPrinter(printer); !reason.isEmpty())
        return Failure(reason);
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return PrintToPdfFile(printer, paint);
    QPainter painter;
    if (!painter.begin(&printer))
        return Failure(m_strings.Load(ids::FW_IDP_PRINT_NOT_STARTED).arg(JobTarget(printer)));
    PaintPage(painter, printer, paint);
    // Ending the painter closes the job, so a failure here means that the job was started but not
    // completed.
    if (!painter.end())
        return Failure(m_strings.Load(ids::FW_IDP_PRINT_NOT_FINISHED).arg(JobTarget(printer)));
    return PrintResult{PrintResult::Status::Printed, {}};
}

PrintResult Printing::PrintToPdfFile(QPrinter& printer, const PagePaintFn& paint) const {
    // The printer's own PDF output ignores failed writes; the same page through a PDF writer
    // on an AtomicFile sees every one.
    const QString target = printer.outputFileName();
    AtomicFile file(EncodeFileName(target).toStdString());
    const auto failed = [&](const QString& notice) {
        // Error and text are read before Cancel, so the message does not depend on what Cancel
        // leaves of them. Without a file error the caller's notice is used with the target alone;
        // otherwise the message names the file's own reason.
        const int error = file.Error();
        const QString reason = QString::fromStdString(file.ErrorText());
        file.Cancel();
        if (error == 0)
            return Failure(notice.arg(target));
        return Failure(m_strings.Load(ids::FW_IDP_PRINT_FILE_FAILED).arg(target, reason));
    };
    if (!file.Open()) {
        const QString reason = QString::fromStdString(file.ErrorText());
        // Target and reason are joined first because the message has a single place to fill.
        return Failure(m_strings.Load(ids::FW_IDP_PRINT_NOT_STARTED)
                           .arg(QStringLiteral("%1（%2）").arg(target, reason)));
    }
    AtomicFileDevice device(file);
    device.open(QIODevice::WriteOnly);
    bool ended = false;
    {
        // The block destroys painter and writer before the device is closed and the file
        // committed, so neither can write afterwards. The painter is declared last and so goes
        // first, while its writer still exists.
        QPdfWriter writer(&device);
        // Resolution and layout are copied from the printer so that the page measures the same
        // number of dots as it would there.
        writer.setResolution(printer.resolution());
        writer.setPageLayout(printer.pageLayout());
        writer.setTitle(printer.docName());
        writer.setCreator(printer.creator());
        QPainter painter;
        if (!painter.begin(&writer))
            return failed(m_strings.Load(ids::FW_IDP_PRINT_NOT_STARTED));
        PaintPage(painter, writer, paint);
        ended = painter.end();
    }
    device.close();
    // The order matters: Commit is reached only when the painter ended well and no write failed,
    // so an incomplete page never replaces the target. A failed Commit takes the same way out.
    if (!ended || file.Error() != 0 || !file.Commit())
        return failed(m_strings.Load(ids::FW_IDP_PRINT_NOT_FINISHED));
    return PrintResult{PrintResult::Status::Printed, {}};
}

void Printing::PaintPage(QPainter& painter, const QPaintDevice& device, const PagePaintFn& paint) {
    // The drawing is fitted to the printable area (the painter's origin is its top-left), not
    // to the window's client size counted in printer dots, which would leave a small square
    // near a corner of the sheet at printer resolutions.
    PainterSurface surface(painter, SurfaceSize{device.width(), device.height()});
    // The surface may still hold batched lines when paint returns. Its destructor draws them and
    // restores the painter, so it must be gone before the caller ends the painter.
    paint(surface);
}

namespace {

// A connect with a time limit; true once the other side has taken it.
bool Connects(int family, const sockaddr* address, socklen_t length) {
    // Non-blocking, so that connect returns at once and the wait can be limited below;
    // close-on-exec keeps the descriptor out of child processes.
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool connected = ::connect(fd, address, length) == 0;
    // EINPROGRESS means the connect is still under way; any other error counts as no answer.
    if (!connected && errno == EINPROGRESS) {
        pollfd wait{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        // Waits up to 1500 ms. A refused connect also makes the socket writable, so only SO_ERROR
        // being 0 proves that it was taken.
        connected = ::poll(&wait, 1, 1500) == 1 &&
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    ::close(fd);
    return connected;
}

bool LocalSocketAnswers(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for the closing zero, which the zeroed structure supplies: with a
    // sun_path of 108 bytes, 107 characters fit and 108 are refused.
    if (path.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return Connects(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

bool HostAnswers(const QByteArray& host, const QByteArray& port) {
    addrinfo hints{};
    // The address family stays unspecified, so both IPv4 and IPv6 addresses are found.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.constData(), port.constData(), &hints, &found) != 0)
        return false;
    bool answers = false;
    // Stops at the first address that answers. The time limit applies to each address, so a host
    // with several silent ones takes correspondingly longer.
    for (const addrinfo* a = found; a != nullptr && !answers; a = a->ai_next)
        answers = Connects(a->ai_family, a->ai_addr, a->ai_addrlen);
    ::freeaddrinfo(found);
    return answers;
}

} // namespace

bool PrintServiceAnswers() {
    QByteArray server = qgetenv("CUPS_SERVER");
    if (server.isEmpty()) {
        // The first socket file that exists settles the answer, even if nobody listens on it;
        // localhost is tried only when neither is there.
        for (const char* socket : {"/run/cups/cups.sock", "/var/run/cups/cups.sock"}) {
            if (QFileInfo::exists(QString::fromLatin1(socket)))
                return LocalSocketAnswers(socket);
        }
        server = "localhost";
    }
    if (server.startsWith('/'))
        return LocalSocketAnswers(server);
    // host, host:port, [v6]:port
    QByteArray host = server;
    QByteArray port = "631";
    const qsizetype colon = server.lastIndexOf(':');
    const bool bracketed = server.startsWith('[');
    // Splits at the last colon only where it must introduce a port. In "[v6]:8631" it follows the
    // bracket, giving "[v6]" and "8631"; "name:8631" has just one. An unbracketed "a:b:c" has two,
    // so it stays whole as a host with port 631.
    if (colon > 0 && (bracketed ? server.at(colon - 1) == ']' : server.count(':') == 1)) {
        host = server.left(colon);
        port = server.mid(colon + 1);
    }
    // The brackets only mark off the port; getaddrinfo expects the bare address.
    if (host.startsWith('[') && host.endsWith(']'))
        host = host.mid(1, host.size() - 2);
    return HostAnswers(host, port);
}
