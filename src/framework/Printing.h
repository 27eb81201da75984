#pragma once

#include <QString>

#include <functional>
#include <memory>

class DrawSurface;
class QPaintDevice;
class QPainter;
class QPrinter;
class QWidget;
class StringTable;

// Draws the one page on a surface whose client size is the page's printable area.
using PagePaintFn = std::function<void(DrawSurface&)>;

// The two modal dialogs of printing, behind an interface so that tests never block on one.
class PrintDialogs {
public:
    virtual ~PrintDialogs() = default;
    // Printer, copies and page range; false when the user cancels.
    virtual bool ExecPrintDialog(QPrinter& printer, QWidget* parent) = 0;
    // Printer and paper for later prints and previews; false when the user cancels.
    virtual bool ExecPrintSetupDialog(QPrinter& printer, QWidget* parent) = 0;
};

// The Qt dialogs, titled from the string table.
class QtPrintDialogs final : public PrintDialogs {
public:
    explicit QtPrintDialogs(const StringTable& strings) : m_strings(strings) {}
    bool ExecPrintDialog(QPrinter& printer, QWidget* parent) override;
    bool ExecPrintSetupDialog(QPrinter& printer, QWidget* parent) override;

private:
    const StringTable& m_strings;
};

struct PrintResult {
    enum class Status {
        Printed,    // one page went to the printer
        Cancelled,  // the user cancelled the print dialog, or the caller's preparation
                    // stopped the print (and has told the user why)
        OutOfRange, // the chosen page range leaves out page 1
        Failed,     // no printer, no print service, a job that could not start or finish
    };
    Status status = Status::Printed;
    QString message; // for Failed: the reason, a sentence for the user

    bool Printed() const { return status == Status::Printed; }
};

// What one print or preview carries from its preparation to its end.
struct PrintInfo {
    bool m_bDirect = false;                  // no print dialog: ID_FILE_PRINT_DIRECT, print starts
    bool m_bPreview = false;                 // the page goes to the preview, not to a printer
    QString m_strPrinterName;                // a direct print on this system printer instead
    QPrinter* m_pPrinter = nullptr;          // where the page goes, once prepared
    std::unique_ptr<QPrinter> m_pOwnPrinter; // the named printer, for this print only

    PrintInfo();
    ~PrintInfo();
    PrintInfo(const PrintInfo&) = delete;
    PrintInfo& operator=(const PrintInfo&) = delete;
};

// What the caller of Printing::Print adds to a print: the page, the job's name, and the steps
// around it. Left empty, preparing is Printing::Prepare (its reason becomes the result's
// message) and begin and end do nothing.
struct PrintJob {
    PagePaintFn paint;
    QString name;
    // Readies info.m_pPrinter; false stops the print (the step has told the user why).
    std::function<bool(PrintInfo&)> prepare;
    std::function<void(QPrinter&, PrintInfo&)> begin;
    std::function<void(QPrinter&, PrintInfo&)> end;
};

// Whether the print service (CUPS) takes connections: the server CUPS_SERVER names, else its
// local socket, else localhost:631. A quick connect, never a print request.
bool PrintServiceAnswers();

// The application's printing: one printer kept for the whole run (the default printer until
// print setup chooses another) and the print paths, which all print exactly page 1 because
// the drawing leaves the page count open. The reasons it gives come from the string table.
class Printing final {
public:
    explicit Printing(const StringTable& strings);
    Printing(const StringTable& strings, std::unique_ptr<PrintDialogs> dialogs);
    ~Printing();
    Printing(const Printing&) = delete;
    Printing& operator=(const Printing&) = delete;

    // Created on first use for the system's default printer.
    QPrinter& Printer();
    void SetPrinter(std::unique_ptr<QPrinter> printer);
    void SetDialogs(std::unique_ptr<PrintDialogs> dialogs);

    // The printer setup dialog; the choice stays with Printer(). False when cancelled.
    bool PrintSetup(QWidget* parent);

    // Readies info.m_pPrinter: after the print dialog, or at once for a preview or a direct
    // print. False when the user cancelled (reason stays empty) or there is no printer to use
    // (reason says why); nothing has been printed either way.
    bool Prepare(PrintInfo& info, QWidget* parent, QString& reason);
    // The page range chosen in the print dialog leaves out page 1, the only page there is.
    static bool LeavesOutPageOne(const QPrinter& printer);

    // The one print path: prepares the printer (the print dialog unless direct), leaves out a
    // page range without page 1, names the job, and prints page 1 between the job's begin and
    // end steps. A printer writing a PDF file writes it beside the file and renames it over the
    // file only when whole, so a failed print keeps the old file and says why.
    PrintResult Print(PrintInfo& info, const PrintJob& job, QWidget* parent);

    // Draws the page through a painter already active on the device; the preview uses this
    // too, so that it shows exactly what is printed.
    static void PaintPage(QPainter& painter, const QPaintDevice& device, const PagePaintFn& paint);

    // Whether the print service takes connections; PrintServiceAnswers by default.
    void SetServiceProbe(std::function<bool()> probe) { m_serviceProbe = std::move(probe); }

private:
    // Empty when a job can be tried on the printer, else the reason it cannot.
    QString CheckPrinter(const QPrinter& printer) const;
    // No printer to be had: none installed, or a print service that does not answer.
    QString NoPrinterReason() const;
    // Starts a job, draws page 1 and ends the job.
    PrintResult PrintFirstPage(QPrinter& printer, const PagePaintFn& paint) const;
    PrintResult PrintToPdfFile(QPrinter& printer, const PagePaintFn& paint) const;

    const StringTable& m_strings;
    std::unique_ptr<QPrinter> m_pPrinter;
    std::unique_ptr<PrintDialogs> m_pDialogs;
    std::function<bool()> m_serviceProbe;
};
