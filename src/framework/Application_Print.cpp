// The application's side of printing: the printer kept for the run, print setup, and the
// print starts "/p FILE" and "/pt FILE PRINTER DRIVER PORT".
#include "framework/Application.h"

#include "framework/CommandLineInfo.h"
#include "framework/DocTemplate.h"
#include "framework/Document.h"
#include "framework/FrameWindow.h"
#include "framework/Printing.h"
#include "framework/StandardIds.h"
#include "framework/View.h"

Printing& Application::GetPrinting() {
    if (!m_pPrinting)
        m_pPrinting = std::make_unique<Printing>(m_strings);
    return *m_pPrinting;
}

void Application::OnFilePrintSetup() {
    GetPrinting().PrintSetup(m_pMainWnd);
}

bool Application::ProcessPrintStart(const CommandLineInfo& info) {
    if (!m_pDocTemplate)
        return false;
    // Without a file there is nothing to print, not even a blank page.
    if (info.m_strFileName.isEmpty()) {
        DoMessageBox(m_strings.Load(ids::FW_IDP_NOTHING_TO_PRINT));
        m_bStartFailed = true;
        return false;
    }
    // The file is opened as for a plain start, but the frame stays hidden; an open that
    // fails has told the user why already.
    Document* pDoc = m_pDocTemplate->OpenDocumentFile(info.m_strFileName, false);
    if (!pDoc) {
        m_bStartFailed = true;
        return false;
    }
    // No window shows, so what went wrong on the way (a file that could not be read) is told
    // now, and nothing is printed.
    if (ShowHeldMessages() > 0) {
        m_bStartFailed = true;
        return false;
    }
    View* pView = pDoc->Views().empty() ? nullptr : pDoc->Views().front();
    if (!pView)
        return false;
    PrintInfo printInfo;
    printInfo.m_bDirect = true;
    // The printer is chosen by its name alone; the driver and port the command line may give
    // after it are read and left unused, as the print system needs neither.
    if (info.m_nShellCommand == CommandLineInfo::FilePrintTo)
        printInfo.m_strPrinterName = info.m_strPrinterName;
    if (!pView->PrintPage(printInfo))
        m_bStartFailed = true;
    return false;
}
