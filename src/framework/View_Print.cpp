// The view's printing and print preview: one page, page 1, drawn by OnDraw on the page.
#include "framework/View.h"

#include <QPrinter>

#include "framework/Application.h"
#include "framework/Document.h"
#include "framework/FrameWindow.h"
#include "framework/PrintPreview.h"
#include "framework/Printing.h"

// Null while the view has no parent frame, so each caller here checks the result before using it.
Application* View::App() const {
    FrameWindow* pFrame = GetParentFrame();
    return pFrame ? pFrame->App() : nullptr;
}

bool View::OnPreparePrinting(PrintInfo& info) {
    return DoPreparePrinting(info);
}

void View::OnBeginPrinting(QPrinter&, PrintInfo&) {}

void View::OnEndPrinting(QPrinter&, PrintInfo&) {}

bool View::DoPreparePrinting(PrintInfo& info) {
    Application* pApp = App();
    if (!pApp)
        return false;
    QString reason;
    if (pApp->GetPrinting().Prepare(info, GetParentFrame(), reason))
        return true;
    // A refusal that comes with no reason, as when the user cancels, returns false without a
    // message box.
    if (!reason.isEmpty())
        pApp->DoMessageBox(reason);
    return false;
}

void View::OnFilePrint() {
    // The print key during a preview prints as the preview's own button does.
    ClosePrintPreview();
    PrintInfo info;
    PrintPage(info);
}

void View::OnFilePrintDirect() {
    // Does nothing when no preview is open, so the print goes ahead either way.
    ClosePrintPreview();
    PrintInfo info;
    info.m_bDirect = true;
    PrintPage(info);
}

bool View::PrintPage(PrintInfo& info) {
    Application* pApp = App();
    if (!pApp)
        return false;
    PrintJob job;
    // The callbacks go through the virtual methods on this view, so a derived view's overrides
    // take part in the print.
    job.paint = [this](DrawSurface& surface) { OnDraw(surface); };
    job.name = m_pDocument ? m_pDocument->GetTitle() : QString();
    job.prepare = [this](PrintInfo& i) { return OnPreparePrinting(i); };
    job.begin = [this](QPrinter& printer, PrintInfo& i) { OnBeginPrinting(printer, i); };
    job.end = [this](QPrinter& printer, PrintInfo& i) { OnEndPrinting(printer, i); };
    const PrintResult result = pApp->GetPrinting().Print(info, job, GetParentFrame());
    // Only a failure brings up a message; any other result that printed nothing shows just as the
    // false return.
    if (result.status == PrintResult::Status::Failed)
        pApp->DoMessageBox(result.message);
    return result.Printed();
}

void View::OnFilePrintPreview() {
    FrameWindow* pFrame = GetParentFrame();
    Application* pApp = App();
    if (!pFrame || !pApp || m_pPreview)
        return;
    PrintInfo info;
    info.m_bPreview = true;
    // Asked before the bars are hidden or the preview is made, so a refusal leaves the frame as it
    // was.
    if (!OnPreparePrinting(info))
        return;

    // The bars go for the preview's duration, and with the menu its keys: only the preview's
    // own keys work.
    using Guard = FrameWindow::SuspendGuard;
    m_pPreviewSuspension = std::make_unique<Guard>(*pFrame, Guard::HideBars | Guard::RestKeys);

    m_pPreview = new PrintPreview(
        *info.m_pPrinter, [this](DrawSurface& surface) { OnDraw(surface); }, pApp->PreviewPages(),
        pApp->Strings());
    connect(m_pPreview, &PrintPreview::closeRequested, this, &View::ClosePrintPreview);
    connect(m_pPreview, &PrintPreview::printRequested, this, &View::OnFilePrint);
    pFrame->ShowInPlaceOfView(m_pPreview);
}

void View::ClosePrintPreview() {
    FrameWindow* pFrame = GetParentFrame();
    if (!m_pPreview || !pFrame)
        return;
    // The page count is read while the preview still exists, and the next preview is created with
    // it.
    if (Application* pApp = App())
        pApp->SetPreviewPages(m_pPreview->PagesAtOnce());
    PrintPreview* pPreview = m_pPreview;
    // Cleared before the frame changes, so a nested call returns at the check above instead of
    // closing the same preview twice.
    m_pPreview = nullptr;
    pFrame->ShowView();
    // This method can run inside a signal the preview is still emitting, closeRequested or
    // printRequested, so deleting it at once would destroy the sender in the middle of its own
    // call.
    pPreview->deleteLater();
    m_pPreviewSuspension.reset();
    setFocus();
}
