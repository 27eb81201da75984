#include "framework/View.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QFontInfo>
#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "core/BackgroundThread.h"
#include "draw/RasterSurface.h"
#include "framework/Application.h"
#include "framework/Document.h"
#include "framework/FrameWindow.h"
#include "framework/StandardIds.h"
#include "framework/ViewTimings.h"

namespace {

// The view's font on a surface of device pixels: labels keep their logical size.
QFont DeviceFont(const QFont& font, qreal ratio) {
    if (ratio == 1.0)
        return font;
    QFont scaled = font;
    scaled.setPixelSize(qMax(1, qRound(QFontInfo(font).pixelSize() * ratio)));
    return scaled;
}

int g_nSyncWaitMs = View::kSyncWaitMs;

View::PaintJobHook& JobHook() {
    static View::PaintJobHook hook;
    return hook;
}

} // namespace

// The view's one worker thread: runs the newest job asked for, one at a time, and hands the
// finished image back to the UI thread. A newer job cancels the running one. The current
// overlay goes onto a copy of every image finished, and onto a copy of the shown one when it
// changes; a drawing to make comes first.
class View::DrawingWorker {
public:
    struct Request {
        PaintKey key;
        PaintJob job;
        QColor background;
        ViewTransform view;
    };
    struct Result {
        PaintKey key;
        QImage image;
        DrawStatus status = DrawStatus::Done;
        ViewTransform view; // the zoom and pan it was drawn with
        double ms = 0;      // how long the job ran
        QImage overlaid;    // a copy of image with the overlay of overlayGeneration on it
        uint64_t overlayGeneration = 0;
    };
    // The shown drawing, for its overlay alone.
    struct OverlayRequest {
        PaintKey key;
        QImage image;
        ViewTransform view;
    };

    explicit DrawingWorker(View* owner)
        : m_owner(owner), m_thread(
                              m_mutex,
                              [this] {
                                  return m_pending || m_pendingOverlay || !m_spent.empty() ||
                                         !m_spentOverlays.empty();
                              },
                              [this](std::unique_lock<std::mutex>& lock) { Step(lock); }) {}

    ~DrawingWorker() {
        m_thread.Stop([this] {
            m_pending.reset();
            m_cancel.store(true, std::memory_order_relaxed);
        });
    }

    void Start(Request request) {
        {
            std::lock_guard lock(m_mutex);
            m_pending = std::move(request);
            m_pendingOverlay.reset();                        // the new drawing brings its own
            m_cancel.store(true, std::memory_order_relaxed); // whatever runs is older
            m_overlayCancel.store(true, std::memory_order_relaxed);
        }
        WakeOrRunHere();
    }

    // The overlay for every drawing from now on; the one running for an older overlay stops.
    // The old one is released on the thread, not on the UI's: it may hold the last of a model.
    void SetOverlay(OverlayJob job, uint64_t generation) {
        OverlayJob old;
        {
            std::lock_guard lock(m_mutex);
            old = std::exchange(m_overlay, std::move(job));
            m_overlayGeneration = generation;
            m_overlayCancel.store(true, std::memory_order_relaxed);
            if (!m_overlay)
                m_pendingOverlay.reset();
            if (!old || !m_thread.Started())
                return; // nothing to hand over, or no thread to hand it to: it goes here
            m_spentOverlays.push_back(std::move(old));
        }
        m_thread.Wake();
    }

    // The overlay on `request`'s image, unless a drawing is to come, which brings its own.
    // False when not taken.
    bool StartOverlay(OverlayRequest request) {
        {
            std::lock_guard lock(m_mutex);
            if (m_pending || m_running || !m_overlay)
                return false;
            m_pendingOverlay = std::move(request);
            m_overlayCancel.store(true, std::memory_order_relaxed);
        }
        WakeOrRunHere();
        return true;
    }

    // Cancels the running job and drops the waiting one; with wait, returns once none runs.
    void Cancel(bool wait) {
        std::unique_lock lock(m_mutex);
        m_pending.reset();
        m_pendingOverlay.reset();
        m_cancel.store(true, std::memory_order_relaxed);
        m_overlayCancel.store(true, std::memory_order_relaxed);
        if (wait)
            m_done.wait(lock, [this] { return !m_running && !m_runningOverlay; });
    }

    bool Idle() const {
        std::lock_guard lock(m_mutex);
        return !m_running && !m_pending;
    }

    // Whether an overlay is being made or waits to be.
    bool OverlayIdle() const {
        std::lock_guard lock(m_mutex);
        return !m_runningOverlay && !m_pendingOverlay;
    }

    // Waits until the drawing for `key` has finished, or nothing is left to run.
    bool WaitFor(const PaintKey& key, std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        return m_done.wait_for(lock, timeout, [&] {
            return (m_result && m_result->key == key) || (!m_running && !m_pending);
        });
    }

    std::optional<Result> Take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_result, std::nullopt);
    }

    // A finished overlay on its own: key, overlaid and overlayGeneration are set.
    std::optional<Result> TakeOverlay() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_overlayResult, std::nullopt);
    }

    // An image the window no longer shows, released on this thread rather than the UI's:
    // giving back a window-sized block takes a while.
    void Release(QImage image) {
        if (image.isNull())
            return;
        {
            std::lock_guard lock(m_mutex);
            if (!m_thread.Started())
                return; // no thread to hand it to: it goes here and now
            m_spent.push_back(std::move(image));
        }
        m_thread.Wake();
    }

private:
    // The current overlay on a copy of `image`, with the lock held on entry and on return.
    // Null when there is none or it was cancelled.
    QImage Overlay(std::unique_lock<std::mutex>& lock, const QImage& image,
                   const ViewTransform& view, uint64_t& generation) {
        if (!m_overlay || image.isNull())
            return {};
        OverlayJob job = m_overlay;
        generation = m_overlayGeneration;
        m_overlayCancel.store(false, std::memory_order_relaxed);
        m_runningOverlay = true;
        lock.unlock();
        QImage overlaid = image.copy();
        DrawStatus status = DrawStatus::OutOfMemory;
        if (!overlaid.isNull()) {
            overlaid.setDevicePixelRatio(1.0);
            status = job(overlaid, DrawControl{view, &m_overlayCancel});
            overlaid.setDevicePixelRatio(image.devicePixelRatio());
        }
        job = nullptr;
        lock.lock();
        m_runningOverlay = false;
        if (status != DrawStatus::Done || m_overlayCancel.load(std::memory_order_relaxed))
            return {};
        return overlaid;
    }

    // Starts the thread if it has not started yet and wakes it. When no thread can start (the
    // system is short of memory or of threads), the work is done here on the caller's thread,
    // and the next call tries to start the thread again.
    void WakeOrRunHere() {
        {
            std::lock_guard lock(m_mutex);
            if (m_thread.Start()) {
                m_thread.Wake();
                return;
            }
        }
        std::unique_lock lock(m_mutex);
        while (m_pending || m_pendingOverlay)
            Step(lock);
    }

    // One piece of work, with the lock held on entry and on return: the spent images, or the
    // waiting drawing, or the waiting overlay.
    void Step(std::unique_lock<std::mutex>& lock) {
        if (!m_spent.empty() || !m_spentOverlays.empty()) {
            std::vector<QImage> spent = std::exchange(m_spent, {});
            std::vector<OverlayJob> spentOverlays = std::exchange(m_spentOverlays, {});
            lock.unlock();
            spent.clear();
            spentOverlays.clear();
            lock.lock();
            return;
        }
        if (!m_pending) {
            OverlayRequest request = std::move(*m_pendingOverlay);
            m_pendingOverlay.reset();
            Result result{request.key, {}, DrawStatus::Done, request.view, 0, {}, 0};
            result.overlaid = Overlay(lock, request.image, request.view, result.overlayGeneration);
            lock.unlock();
            request.image = QImage(); // shared with the window's; dropped outside the lock
            lock.lock();
            if (!result.overlaid.isNull()) {
                m_overlayResult = std::move(result);
                QMetaObject::invokeMethod(m_owner, "OnDrawingFinished", Qt::QueuedConnection);
            }
            m_done.notify_all();
            return;
        }
        Request request = std::move(*m_pending);
        m_pending.reset();
        m_running = true;
        m_cancel.store(false, std::memory_order_relaxed);
        lock.unlock();

        Result result{request.key, {}, DrawStatus::Done, request.view, 0, {}, 0};
        const auto start = std::chrono::steady_clock::now();
        {
            QImage image(request.key.deviceSize, QImage::Format_RGB32);
            if (image.isNull() && !request.key.deviceSize.isEmpty()) {
                result.status = DrawStatus::OutOfMemory;
            } else {
                image.fill(request.background);
                result.status = request.job(image, DrawControl{request.view, &m_cancel});
                image.setDevicePixelRatio(request.key.ratio);
                result.image = std::move(image);
            }
        }
        request.job = nullptr; // the job's snapshot goes here, on the worker
        result.ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();

        lock.lock();
        // The overlay comes with the drawing, so that the two show together.
        if (result.status == DrawStatus::Done && !m_cancel.load(std::memory_order_relaxed))
            result.overlaid = Overlay(lock, result.image, result.view, result.overlayGeneration);
        m_running = false;
        if (result.status != DrawStatus::Cancelled) {
            m_result = std::move(result);
            // The view is destroyed only after this thread has been joined, and Qt drops
            // a call still queued for a destroyed object. The result itself goes through
            // m_result under our mutex; the call carries nothing.
            QMetaObject::invokeMethod(m_owner, "OnDrawingFinished", Qt::QueuedConnection);
        }
        m_done.notify_all();
    }

    View* m_owner;
    mutable std::mutex m_mutex;
    std::condition_variable m_done; // a job finished, for the UI thread
    std::optional<Request> m_pending;
    std::optional<Result> m_result;
    std::vector<QImage> m_spent; // given back by the window, to be released here
    std::vector<OverlayJob> m_spentOverlays;
    bool m_running = false;
    std::atomic<bool> m_cancel{false};
    OverlayJob m_overlay; // the current one, of m_overlayGeneration
    uint64_t m_overlayGeneration = 0;
    std::optional<OverlayRequest> m_pendingOverlay;
    std::optional<Result> m_overlayResult;
    bool m_runningOverlay = false;
    std::atomic<bool> m_overlayCancel{false};
    BackgroundThread m_thread; // last: it goes first
};

View::View() : m_pWorker(std::make_unique<DrawingWorker>(this)) {
    // We clear the background ourselves, in the window colour of the system (white).
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // The client area's sunken edge; the drawing is fitted to the area inside it.
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    m_pBusyTimer = new QTimer(this);
    m_pBusyTimer->setSingleShot(true);
    m_pBusyTimer->setInterval(kBusyCursorMs);
    connect(m_pBusyTimer, &QTimer::timeout, this, &View::UpdateBusyCursor);
    ViewTimings::StartProbe();
}

View::~View() {
    // No worker may outlive what its job reads.
    m_pWorker.reset();
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

FrameWindow* View::GetParentFrame() const {
    return qobject_cast<FrameWindow*>(window());
}

SurfaceSize View::ClientSize() const {
    const QRect client = contentsRect();
    return {client.width(), client.height()};
}

QSize View::DeviceClientSize() const {
    const QSize logical = contentsRect().size();
    const qreal ratio = devicePixelRatioF();
    if (ratio == 1.0)
        return logical;
    return QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio));
}

PaintJob View::MakePaintJob(const PaintTarget&) {
    return {};
}

bool View::DrawsNothing() const {
    return false;
}

OverlayJob View::MakeOverlayJob() {
    return {};
}

void View::InvalidateOverlay() {
    OverlayJob job = MakeOverlayJob();
    m_bHasOverlay = static_cast<bool>(job);
    m_pWorker->SetOverlay(std::move(job), ++m_overlayGeneration);
    if (!m_bHasOverlay)
        m_pWorker->Release(std::exchange(m_overlaid, QImage()));
    RequestOverlay();
    update();
}

bool View::ShowsOverlay() const {
    return m_bHasOverlay && !m_overlaid.isNull() && m_overlaidKey == m_shownKey &&
           m_overlaidGeneration == m_overlayGeneration;
}

const QImage& View::ShownImage() const {
    return ShowsOverlay() ? m_overlaid : m_image;
}

void View::RequestOverlay() {
    if (!m_bHasOverlay || m_image.isNull() || ShowsOverlay())
        return;
    // Once per drawing and overlay: a second request would cancel the first.
    const std::pair<PaintKey, uint64_t> asked{m_shownKey, m_overlayGeneration};
    if (m_overlayAsked == asked)
        return;
    if (m_pWorker->StartOverlay({m_shownKey, m_image, m_shownView}))
        m_overlayAsked = asked;
}

void View::OnInitialUpdate() {
    OnUpdate(nullptr, 0);
}

void View::OnUpdate(View*, int) {
    Invalidate(true);
}

void View::Invalidate(bool) {
    // Every drawing starts from a filled client area, so erasing is always done.
    ++m_generation;
    m_failed.reset();
    m_pWorker->Cancel(false);
    update();
}

void View::CancelDrawing() {
    m_pWorker->Cancel(true);
    m_requested.reset();
    UpdateBusyCursor();
}

bool View::IsDrawing() const {
    return !m_pWorker->Idle();
}

void View::SetViewTransform(const ViewTransform& view) {
    m_view = view;
    Invalidate(true);
}

void View::SetSyncWait(int ms) {
    g_nSyncWaitMs = ms < 0 ? kSyncWaitMs : ms;
}

void View::SetPaintJobHook(PaintJobHook hook) {
    JobHook() = std::move(hook);
}

View::PaintKey View::CurrentKey() const {
    return {m_generation, DeviceClientSize(), devicePixelRatioF()};
}

QImage View::DrawNow(const PaintKey& key) {
    QImage image(key.deviceSize, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(palette().color(QPalette::Base));
    {
        RasterSurface surface(image, {key.deviceSize.width(), key.deviceSize.height()});
        surface.SetFont(DeviceFont(font(), key.ratio));
        OnDraw(surface);
    }
    image.setDevicePixelRatio(key.ratio);
    return image;
}

bool View::StartDrawing(const PaintKey& key) {
    m_requested = key;
    PaintJob job = MakePaintJob({key.deviceSize, key.ratio, DeviceFont(font(), key.ratio)});
    if (!job)
        return false;
    if (const PaintJobHook& hook = JobHook())
        job = hook(std::move(job));
    m_pWorker->Start({key, std::move(job), palette().color(QPalette::Base), m_view});
    if (!m_bBusyCursor && !m_pBusyTimer->isActive())
        m_pBusyTimer->start();
    return true;
}

void View::ShowBackgroundOnly(const PaintKey& key) {
    // A blank image would only hold a window's worth of memory, and the next drawing would be
    // made beside it. Nothing older may replace the background afterwards.
    m_pWorker->Cancel(true);
    m_requested.reset();
    if (std::optional<DrawingWorker::Result> stale = m_pWorker->Take())
        m_pWorker->Release(std::move(stale->image));
    m_pWorker->Release(std::exchange(m_image, QImage()));
    m_pWorker->Release(std::exchange(m_overlaid, QImage()));
    m_shownKey = key;
    m_shownView = m_view;
    m_lastDrawingMs = 0;
    m_bOutOfMemoryReported = false;
}

bool View::TakeFinished() {
    bool changed = false;
    if (std::optional<DrawingWorker::Result> overlay = m_pWorker->TakeOverlay()) {
        // Only on the drawing it was made for, and only the overlay as it is now.
        if (overlay->key == m_shownKey && overlay->overlayGeneration == m_overlayGeneration &&
            m_bHasOverlay) {
            m_pWorker->Release(std::exchange(m_overlaid, std::move(overlay->overlaid)));
            m_overlaidKey = overlay->key;
            m_overlaidGeneration = overlay->overlayGeneration;
            changed = true;
        } else {
            m_pWorker->Release(std::move(overlay->overlaid));
        }
    }
    std::optional<DrawingWorker::Result> result = m_pWorker->Take();
    if (!result) {
        RequestOverlay();
        return changed;
    }
    if (result->status == DrawStatus::OutOfMemory) {
        if (result->key == m_requested)
            m_failed = result->key;
        if (!m_bOutOfMemoryReported) {
            m_bOutOfMemoryReported = true;
            // Never a modal box from inside a paint.
            QTimer::singleShot(0, this, &View::ReportOutOfMemory);
        }
        return false;
    }
    ViewTimings::DrawingDone(result->key.deviceSize.width(), result->key.deviceSize.height(),
                             result->ms);
    m_bOutOfMemoryReported = false;
    m_pWorker->Release(std::exchange(m_image, std::move(result->image)));
    m_shownKey = result->key;
    m_shownView = result->view;
    m_lastDrawingMs = result->ms;
    m_pWorker->Release(std::exchange(m_overlaid, std::move(result->overlaid)));
    m_overlaidKey = result->key;
    m_overlaidGeneration = result->overlayGeneration;
    // Made for an older overlay, or none: the current one on this drawing, then.
    RequestOverlay();
    return true;
}

void View::OnDrawingFinished() {
    if (TakeFinished())
        update();
    UpdateBusyCursor();
}

void View::UpdateBusyCursor() {
    const bool busy = !m_pWorker->Idle();
    if (busy && !m_bBusyCursor && !m_pBusyTimer->isActive()) {
        m_bBusyCursor = true;
        setCursor(Qt::BusyCursor);
    } else if (!busy) {
        m_pBusyTimer->stop();
        if (m_bBusyCursor) {
            m_bBusyCursor = false;
            unsetCursor();
        }
    }
}

void View::ReportOutOfMemory() {
    if (Application* pApp = App())
        pApp->DoMessageBox(pApp->Strings().Load(ids::AFX_IDP_FAILED_MEMORY_ALLOC));
}

bool View::PrefaultImage(const QImage& image) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // Whole pages inside the pixels only: the partial ones at either end are shared with
    // memory the image does not own. Faulting in for writing never changes what is there.
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<uintptr_t>(image.constBits());
    const uintptr_t first = (begin + page - 1) & ~(page - 1);
    const uintptr_t end = (begin + static_cast<uintptr_t>(image.sizeInBytes())) & ~(page - 1);
    if (image.isNull() || end <= first)
        return false;
    return madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE) == 0;
#else
    Q_UNUSED(image);
    return false;
#endif
}

void View::PrefaultWindowImage() {
    // A new image comes with every resize of the window, which then repaints all of it.
    QBackingStore* store = window()->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return;
    const QImage& image = *static_cast<const QImage*>(device);
    if (image.constBits() == m_prefaulted && image.sizeInBytes() == m_prefaultedBytes)
        return;
    m_prefaulted = image.constBits();
    m_prefaultedBytes = image.sizeInBytes();
    PrefaultImage(image);
}

void View::paintEvent(QPaintEvent* event) {
    PrefaultWindowImage();
    const QRect client = contentsRect();
    const PaintKey want = CurrentKey();
    TakeFinished(); // a drawing may have finished since its notice was queued
    if (m_shownKey != want && m_failed != want && m_requested != want) {
        if (DrawsNothing()) {
            ShowBackgroundOnly(want);
            UpdateBusyCursor();
        } else if (StartDrawing(want)) {
            // A drawing that finishes within a frame shows as if it were synchronous. Waiting
            // for one when the last took longer than the wait only holds up the UI thread, at
            // every resize, option and zoom step: the last drawing shows meanwhile.
            if (m_lastDrawingMs <= g_nSyncWaitMs &&
                m_pWorker->WaitFor(want, std::chrono::milliseconds(g_nSyncWaitMs)))
                TakeFinished();
            UpdateBusyCursor();
        } else {
            m_image = DrawNow(want);
            m_shownKey = want;
            m_shownView = m_view;
            if (m_image.isNull()) {
                m_failed = want;
                if (!std::exchange(m_bOutOfMemoryReported, true))
                    QTimer::singleShot(0, this, &View::ReportOutOfMemory);
            } else {
                m_bOutOfMemoryReported = false;
            }
        }
    }

    QPainter painter(this);
    const QRect area = event->rect() & client;
    painter.setClipRect(area);
    // The last finished drawing at its place; what it does not cover is blank. While a newer
    // zoom or pan draws, the last drawing shows moved and scaled to where it now belongs.
    const double f = m_view.scale / m_shownView.scale;
    const QImage& image = ShownImage();
    const QPointF shift((m_view.offsetX - m_shownView.offsetX * f) / image.devicePixelRatio(),
                        (m_view.offsetY - m_shownView.offsetY * f) / image.devicePixelRatio());
    if (image.isNull() || (f == 1.0 && shift.isNull())) {
        QRegion blank(area);
        if (!image.isNull()) {
            painter.drawImage(client.topLeft(), image);
            blank -= QRect(client.topLeft(), image.deviceIndependentSize().toSize());
        }
        for (const QRect& r : blank)
            painter.fillRect(r, palette().color(QPalette::Base));
    } else {
        painter.fillRect(area, palette().color(QPalette::Base));
        const QRectF target(QPointF(client.topLeft()) + shift, image.deviceIndependentSize() * f);
        if (f == 1.0)
            painter.drawImage(target.topLeft(), image);
        else
            painter.drawImage(target, image);
    }
    painter.setClipping(false);
    DrawSunkenEdge(painter);
    if (m_shownKey == want && event->rect().contains(client)) {
        const bool newDrawing = m_loggedKey != m_shownKey;
        m_loggedKey = m_shownKey;
        ViewTimings::ViewShown(newDrawing);
    }
}

void View::DrawSunkenEdge(QPainter& painter) const {
    // The lines of a sunken window panel, as filled logical pixels so that they scale with the
    // device pixel ratio: dark outside and shadow inside above and left, light outside and
    // midlight inside below and right.
    const QPalette& pal = palette();
    const int w = width(), h = height();
    painter.fillRect(0, 0, w - 1, 1, pal.color(QPalette::Dark));
    painter.fillRect(0, 0, 1, h - 1, pal.color(QPalette::Dark));
    painter.fillRect(1, 1, w - 3, 1, pal.color(QPalette::Shadow));
    painter.fillRect(1, 1, 1, h - 3, pal.color(QPalette::Shadow));
    painter.fillRect(0, h - 1, w, 1, pal.color(QPalette::Light));
    painter.fillRect(w - 1, 0, 1, h, pal.color(QPalette::Light));
    painter.fillRect(1, h - 2, w - 2, 1, pal.color(QPalette::Midlight));
    painter.fillRect(w - 2, 1, 1, h - 2, pal.color(QPalette::Midlight));
}

void View::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // The drawing for the old size is of no use any more.
    if (m_requested && m_requested->deviceSize != DeviceClientSize())
        m_pWorker->Cancel(false);
}

void View::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    m_pWorker->Cancel(false);
    m_requested.reset();
}

void View::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        Invalidate(true);
}
