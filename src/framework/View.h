#pragma once

#include <QWidget>

#include <memory>

#include "core/DrawSurface.h"
#include "framework/CommandTarget.h"
#include "framework/FrameWindow.h"

class Application;
class Document;
class PrintPreview;
class QPrinter;
struct PrintInfo;

// A view: a widget that paints its document through OnDraw on a drawing surface of its
// client size. Qt repaints the whole client area on every change of width or height.
class View : public QWidget, public CommandTarget {
    Q_OBJECT
public:
    View();
    ~View() override;

    Document* GetDocument() const { return m_pDocument; }
    FrameWindow* GetParentFrame() const;
    SurfaceSize ClientSize() const;

    // Draws the document; the same call serves the screen and the printed page.
    virtual void OnDraw(DrawSurface& surface) = 0;
    // Called once the frame shows the document, and after New and every open.
    virtual void OnInitialUpdate();
    // The document changed: by default repaint all of it.
    virtual void OnUpdate(View* pSender, int hint);

    // Schedules a repaint of the whole client area; with erase the background is cleared first.
    void Invalidate(bool erase = true);

    // Printing (View_Print.cpp): one page, page 1, drawn by OnDraw fitted to the page.
    virtual bool OnPreparePrinting(PrintInfo& info);
    virtual void OnBeginPrinting(QPrinter& printer, PrintInfo& info);
    virtual void OnEndPrinting(QPrinter& printer, PrintInfo& info);
    // Readies the printer: the print dialog unless the print is direct or a preview. False
    // when cancelled, or when there is no printer to use (the user has been told why).
    bool DoPreparePrinting(PrintInfo& info);
    // Prepares and prints page 1; false when nothing was printed.
    bool PrintPage(PrintInfo& info);
    void OnFilePrint();        // with the print dialog
    void OnFilePrintDirect();  // without it, on the application's printer
    void OnFilePrintPreview(); // the preview takes the view's place in the frame
    void ClosePrintPreview();
    PrintPreview* GetPrintPreview() const { return m_pPreview; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class Document;
    Application* App() const;

    Document* m_pDocument = nullptr;
    PrintPreview* m_pPreview = nullptr;
    // The frame's bars and keys, set aside while the preview shows.
    std::unique_ptr<FrameWindow::SuspendGuard> m_pPreviewSuspension;
};
