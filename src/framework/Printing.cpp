#include "framework/Printing.h"

#include "draw/PainterSurface.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QPainter>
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
    dialog.setWindowTitle(m_strings.Load(ids::AFX_IDS_PRINT_TITLE));
    // The page count is open, so any range may be asked for; only page 1 exists.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintCollateCopies |
                      QAbstractPrintDialog::PrintShowPageSize);
    dialog.setMinMax(1, 0xFFFF);
    return dialog.exec() == QDialog::Accepted;
}

bool QtPrintDialogs::ExecPrintSetupDialog(QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(m_strings.Load(ids::AFX_IDS_PRINTSETUP_TITLE));
    dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize);
    // This dialog only chooses; it must not read as if it printed.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
        for (QAbstractButton* button : buttons->buttons()) {
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                button->setText(m_strings.Load(ids::AFX_IDS_OK));
        }
    }
    return dialog.exec() == QDialog::Accepted;
}

PrintInfo::PrintInfo() = default;

PrintInfo::~PrintInfo() = default;

Printing::Printing(const StringTable& strings)
    : Printing(strings, std::make_unique<QtPrintDialogs>(strings)) {}

Printing::Printing(const StringTable& strings, std::unique_ptr<PrintDialogs> dialogs)
    : m_strings(strings), m_pDialogs(std::move(dialogs)) {}

Printing::~Printing() = default;

QPrinter& Printing::Printer() {
    if (!m_pPrinter)
        m_pPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_pPrinter;
}

void Printing::SetPrinter(std::unique_ptr<QPrinter> printer) {
    m_pPrinter = std::move(printer);
}

void Printing::SetDialogs(std::unique_ptr<PrintDialogs> dialogs) {
    m_pDialogs = std::move(dialogs);
}

bool Printing::PrintSetup(QWidget* parent) {
    QPrinter& printer = Printer();
    const bool accepted = m_pDialogs->ExecPrintSetupDialog(printer, parent);
    printer.setPrintRange(QPrinter::AllPages);
    return accepted;
}

bool Printing::Prepare(PrintInfo& info, QWidget* parent, QString& reason) {
    reason.clear();
    if (!info.m_strPrinterName.isEmpty()) {
        if (QPrinterInfo::printerInfo(info.m_strPrinterName).isNull()) {
            reason = m_strings.Load(ids::AFX_IDP_PRINTER_NOT_FOUND).arg(info.m_strPrinterName);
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
    if (info.m_bPreview)
        return true;
    if (!info.m_bDirect && !m_pDialogs->ExecPrintDialog(printer, parent))
        return false;
    reason = CheckPrinter(printer);
    return reason.isEmpty();
}

bool Printing::LeavesOutPageOne(const QPrinter& printer) {
    return printer.printRange() == QPrinter::PageRange && printer.fromPage() > 1;
}

PrintResult Printing::PrintWithDialog(const PagePaintFn& paint, const QString& jobName,
                                      QWidget* parent) {
    PrintInfo info;
    return PrintPrepared(info, paint, jobName, parent);
}

PrintResult Printing::PrintDirect(const PagePaintFn& paint, const QString& jobName) {
    PrintInfo info;
    info.m_bDirect = true;
    return PrintPrepared(info, paint, jobName, nullptr);
}

PrintResult Printing::PrintDirectOn(const QString& printerName, const PagePaintFn& paint,
                                    const QString& jobName) {
    PrintInfo info;
    info.m_bDirect = true;
    info.m_strPrinterName = printerName;
    return PrintPrepared(info, paint, jobName, nullptr);
}

PrintResult Printing::PrintPrepared(PrintInfo& info, const PagePaintFn& paint,
                                    const QString& jobName, QWidget* parent) {
    QString reason;
    if (!Prepare(info, parent, reason)) {
        if (reason.isEmpty())
            return PrintResult{PrintResult::Status::Cancelled, {}};
        return Failure(reason);
    }
    if (LeavesOutPageOne(*info.m_pPrinter))
        return PrintResult{PrintResult::Status::OutOfRange, {}};
    info.m_pPrinter->setDocName(jobName);
    return PrintFirstPage(*info.m_pPrinter, paint);
}

QString Printing::CheckPrinter(const QPrinter& printer) const {
    // Without any system printer Qt falls back to PDF output with no file to write.
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        if (printer.outputFileName().isEmpty())
            return m_strings.Load(ids::AFX_IDP_NO_PRINTER);
        return {};
    }
    if (printer.printerName().isEmpty())
        return m_strings.Load(ids::AFX_IDP_NO_PRINTER);
    if (!printer.isValid())
        return m_strings.Load(ids::AFX_IDP_PRINTER_NOT_FOUND).arg(printer.printerName());
    return {};
}

PrintResult Printing::PrintFirstPage(QPrinter& printer, const PagePaintFn& paint) const {
    if (QString reason = CheckPrinter(printer); !reason.isEmpty())
        return Failure(reason);
    QPainter painter;
    if (!painter.begin(&printer))
        return Failure(m_strings.Load(ids::AFX_IDP_PRINT_NOT_STARTED).arg(JobTarget(printer)));
    PaintPage(painter, printer, paint);
    if (!painter.end())
        return Failure(m_strings.Load(ids::AFX_IDP_PRINT_NOT_FINISHED).arg(JobTarget(printer)));
    return PrintResult{PrintResult::Status::Printed, {}};
}

void Printing::PaintPage(QPainter& painter, const QPrinter& printer, const PagePaintFn& paint) {
    // The drawing is fitted to the printable area (the painter's origin is its top-left), not
    // to the window's client size counted in printer dots, which would leave a small square
    // near a corner of the sheet at printer resolutions.
    PainterSurface surface(painter, SurfaceSize{printer.width(), printer.height()});
    paint(surface);
}
