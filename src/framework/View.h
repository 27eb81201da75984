#pragma once

#include <QFont>
#include <QFrame>
#include <QImage>
#include <QSize>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/DrawControl.h"
#include "core/DrawSurface.h"
#include "framework/CommandTarget.h"
#include "framework/FrameWindow.h"

class Application;
class Document;
class PrintPreview;
class QPainter;
class QPrinter;
class QTimer;
struct PrintInfo;

// What one drawing of the window is made for: the client area in device pixels, the device
// pixel ratio, and the view's font at device size (labels keep their logical size).
struct PaintTarget {
    QSize deviceSize;
    qreal ratio = 1.0;
    QFont font;
};

// One drawing of the window, made on the UI thread as a snapshot of everything it reads and
// run on the view's worker thread. It draws into `image` (RGB32, the target's device size,
// filled with the background, ratio 1) and must stop early once `control` says cancelled.
using PaintJob = std::function<DrawStatus(QImage& image, const DrawControl& control)>;

// An overlay on a finished drawing of the window (a highlight), run on the view's worker over a
// copy of that drawing: `image` holds the drawing made with control.view, and the job draws on
// top of it. Like a paint job it reads only what it captured.
using OverlayJob = std::function<DrawStatus(QImage& image, const DrawControl& control)>;

// A view: a widget with a sunken edge that paints its document inside it, through OnDraw on a
// drawing surface of its client size. Qt repaints the whole client area on every change of
// width or height.
//
// A view that returns a job from MakePaintJob has its window drawn off the UI thread: every
// change (Invalidate, a resize, a new transform) cancels the running drawing and asks for a
// new one; paintEvent waits one frame for it while the last drawing was that quick, so a
// quick drawing looks synchronous, and otherwise keeps showing the last finished image at its
// place, the rest of the client area blank, until the newer image replaces it in one step.
class View : public QFrame, public CommandTarget {
    Q_OBJECT
public:
    View();
    ~View() override;

    Document* GetDocument() const { return m_pDocument; }
    FrameWindow* GetParentFrame() const;
    // The client area inside the edge, in logical pixels.
    SurfaceSize ClientSize() const;
    // The client area in device pixels: what the window's drawing is fitted to.
    QSize DeviceClientSize() const;

    // Draws the document; the same call serves the screen and the printed page.
    virtual void OnDraw(DrawSurface& surface) = 0;
    // The window's drawing as a job for the worker thread; an empty job draws through OnDraw
    // on the UI thread instead.
    virtual PaintJob MakePaintJob(const PaintTarget& target);
    // What the window shows over its drawing, as it is now; an empty job for nothing. Asked for
    // at InvalidateOverlay and applied to every drawing finished from then on.
    virtual OverlayJob MakeOverlayJob();
    // True while a drawing would leave the client area as it was filled (an empty document):
    // the window then shows the background alone, and neither draws nor keeps an image for it.
    virtual bool DrawsNothing() const;
    // Called once the frame shows the document, and after New and every open.
    virtual void OnInitialUpdate();
    // The document changed: by default repaint all of it.
    virtual void OnUpdate(View* pSender, int hint);

    // Schedules a repaint of the whole client area; with erase the background is cleared first.
    // A drawing still running for the old state is cancelled.
    void Invalidate(bool erase = true);
    // The overlay changed: the last finished drawing shows with the new one (or with none) as
    // soon as it is made, without being drawn again. Views drawn by jobs only.
    void InvalidateOverlay();
    // Whether the window shows its drawing with the current overlay on it.
    bool ShowsOverlay() const;
    // Cancels the running drawing and waits until no job runs. Whoever changes what a job
    // reads calls this first; the next paint asks for a new drawing.
    void CancelDrawing();
    // Whether a drawing has been asked for and has not finished yet.
    bool IsDrawing() const;
    // Whether the window keeps a finished drawing to show; not while it shows the background
    // alone.
    bool HoldsImage() const { return !m_image.isNull(); }

    // The zoom and pan the window's drawing is made with; a change redraws.
    const ViewTransform& GetViewTransform() const { return m_view; }
    void SetViewTransform(const ViewTransform& view);

    // Tests wrap every job made from now on, for example to inject a failure; an empty hook
    // takes the wrapper away.
    using PaintJobHook = std::function<PaintJob(PaintJob)>;
    static void SetPaintJobHook(PaintJobHook hook);

    // How long paintEvent waits for a new drawing before it shows the last finished one, and
    // how long a drawing runs before the busy cursor shows.
    static constexpr int kSyncWaitMs = 16;
    static constexpr int kBusyCursorMs = 200;
    // Tests on a loaded machine wait longer, so that a small drawing still counts as quick; a
    // negative value brings the frame back.
    static void SetSyncWait(int ms);

    // Faults in every page of the image at once, keeping its pixels: a resized window paints
    // into a new shared-memory image, and its pages faulted in one call cost less than the
    // paint's first writes fault them one by one. False where the system has no such call.
    static bool PrefaultImage(const QImage& image);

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
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class Document;
    class DrawingWorker;
    // Which drawing an image is: the state's generation and the device geometry.
    struct PaintKey {
        uint64_t generation = 0;
        QSize deviceSize;
        qreal ratio = 1.0;
        friend bool operator==(const PaintKey&, const PaintKey&) = default;
    };

    Application* App() const;
    PaintKey CurrentKey() const;
    QImage DrawNow(const PaintKey& key); // OnDraw on the UI thread
    bool StartDrawing(const PaintKey& key);
    void ShowBackgroundOnly(const PaintKey& key);
    // Takes the finished drawing, if any; true when the shown image changed.
    bool TakeFinished();
    // Asks for the overlay on the shown drawing, unless a newer drawing will bring it.
    void RequestOverlay();
    // The image paintEvent shows: the drawing, with the overlay when it is current.
    const QImage& ShownImage() const;
    Q_INVOKABLE void OnDrawingFinished(); // queued from the worker
    void UpdateBusyCursor();
    void ReportOutOfMemory();
    void DrawSunkenEdge(QPainter& painter) const;
    // The window's image, once for each new one.
    void PrefaultWindowImage();

    Document* m_pDocument = nullptr;
    PrintPreview* m_pPreview = nullptr;
    // The frame's bars and keys, set aside while the preview shows.
    std::unique_ptr<FrameWindow::SuspendGuard> m_pPreviewSuspension;

    ViewTransform m_view;
    uint64_t m_generation = 1; // raised by every change of what the window shows
    std::unique_ptr<DrawingWorker> m_pWorker;
    std::optional<PaintKey> m_requested; // the drawing asked for last
    std::optional<PaintKey> m_failed;    // ran out of memory; not asked for again
    PaintKey m_shownKey;                 // what m_image is a drawing of
    std::optional<PaintKey> m_loggedKey; // the last drawing shown whole, for the bench log
    ViewTransform m_shownView;           // the zoom and pan m_image was drawn with
    double m_lastDrawingMs = 0;          // how long the last finished drawing ran
    QImage m_image; // the last finished drawing; null before the first and for the background
    // m_image with the overlay of generation m_overlaidGeneration on it, when it is a drawing of
    // m_overlaidKey; shown in its place while both are current.
    QImage m_overlaid;
    PaintKey m_overlaidKey;
    uint64_t m_overlaidGeneration = 0;
    uint64_t m_overlayGeneration = 0; // raised by every InvalidateOverlay
    bool m_bHasOverlay = false;       // the current overlay job draws something
    std::optional<std::pair<PaintKey, uint64_t>> m_overlayAsked; // the last overlay asked for
    bool m_bOutOfMemoryReported = false;
    QTimer* m_pBusyTimer = nullptr;
    bool m_bBusyCursor = false;
    const uchar* m_prefaulted = nullptr; // the window image's pixels last faulted in
    qsizetype m_prefaultedBytes = 0;
};
