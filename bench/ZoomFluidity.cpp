// How fluid wheel zooming and dragging are on a large layout: the program's window with the
// file, a scripted burst of wheel notches and then a left-button drag, sent as events at the
// pace of a user's hand, and three figures from the UI thread:
//   - the longest gap between two turns of the event loop (how long the UI was blocked),
//   - the longest time from an input event to the next frame shown, and from one frame to the
//     next while input keeps coming (a frame: a paint of the view, finished drawing or not),
//   - how many drawings finished during the gesture, and the last one's time after its end.
//   zoom-fluidity FILE.layout [WIDTH HEIGHT]
// Runs on any Qt platform; under xvfb-run with QT_QPA_PLATFORM=xcb it is the real window path.
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "app/MainFrame.h"
#include "app/QuorimapApp.h"
#include "framework/View.h"
#include "view/QuorimapView.h"

namespace {

QElapsedTimer g_clock;
std::atomic<int64_t> g_lastFinishUs{0};
std::atomic<int> g_finished{0};

int64_t NowUs() {
    return g_clock.nsecsElapsed() / 1000;
}

// Frames: the end of every paint of the view.
class PaintWatch final : public QObject {
public:
    std::vector<int64_t> frames;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, [this] { frames.push_back(NowUs()); });
        return false;
    }
};

// Turns of the event loop: a zero timer that notes how late it comes back.
class LoopWatch final : public QObject {
public:
    int64_t last = 0;
    bool on = false;
    std::vector<std::pair<int64_t, int64_t>> gaps; // (end, length)
    void timerEvent(QTimerEvent*) override {
        const int64_t now = NowUs();
        if (on && last)
            gaps.emplace_back(now, now - last);
        last = now;
    }
    int64_t Worst(int64_t from, int64_t to) const {
        int64_t worst = 0;
        for (auto [end, length] : gaps)
            if (end > from && end <= to)
                worst = std::max(worst, length);
        return worst;
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zoom-fluidity FILE.layout [WIDTH HEIGHT]\n");
        return 2;
    }
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication qapp(argc, argv);
    const int width = argc >= 4 ? atoi(argv[2]) : 1280, height = argc >= 4 ? atoi(argv[3]) : 800;
    g_clock.start();

    // Every drawing that ran to its end, on the worker.
    View::SetPaintJobHook([](PaintJob job) -> PaintJob {
        return [job = std::move(job)](QImage& image, const DrawControl& control) {
            const DrawStatus status = job(image, control);
            if (status == DrawStatus::Done) {
                g_lastFinishUs = NowUs();
                ++g_finished;
            }
            return status;
        };
    });

    CQuorimapApp app;
    app.SetArguments({QString::fromLocal8Bit(argv[1])});
    if (!app.InitInstance())
        return 1;
    auto* frame = static_cast<CMainFrame*>(app.m_pMainWnd);
    frame->showNormal();
    frame->resize(width, height);
    auto* view = static_cast<CQuorimapView*>(frame->GetActiveView());

    // The first drawing, to the end, before the gesture.
    const int64_t started = NowUs();
    while (g_finished == 0 && NowUs() - started < 120'000'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::printf("first drawing: %.0f ms\n", (g_lastFinishUs - started) / 1000.0);

    PaintWatch paints;
    view->installEventFilter(&paints);
    LoopWatch loop;
    loop.startTimer(0);

    // The gesture: 12 wheel notches at 40 ms, then a 1.5 s drag with a move every 16 ms.
    struct Step {
        int atMs;
        std::function<void()> send;
        bool moves = true; // changes the view; a press or release does not
    };
    std::vector<Step> steps;
    const QPoint centre = view->contentsRect().center();
    for (int i = 0; i < 12; ++i) {
        steps.push_back({i * 40, [=] {
                             const QPoint at = centre + QPoint(i * 7, -i * 5);
                             QWheelEvent e(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120),
                                           Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                             QApplication::sendEvent(view, &e);
                         }});
    }
    const int dragStart = 12 * 40 + 200;
    steps.push_back({dragStart,
                     [=] {
                         QMouseEvent e(QEvent::MouseButtonPress, centre, view->mapToGlobal(centre),
                                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                         QApplication::sendEvent(view, &e);
                     },
                     false});
    const int moves = 1500 / 16;
    for (int i = 1; i <= moves; ++i) {
        steps.push_back({dragStart + i * 16, [=] {
                             const QPoint at = centre + QPoint(i * 4, i * 2);
                             QMouseEvent e(QEvent::MouseMove, at, view->mapToGlobal(at),
                                           Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                             QApplication::sendEvent(view, &e);
                         }});
    }
    const int gestureEnd = dragStart + (moves + 1) * 16;
    steps.push_back({gestureEnd,
                     [=] {
                         const QPoint at = centre + QPoint(moves * 4, moves * 2);
                         QMouseEvent e(QEvent::MouseButtonRelease, at, view->mapToGlobal(at),
                                       Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                         QApplication::sendEvent(view, &e);
                     },
                     false});

    const int finishedBefore = g_finished;
    const int64_t t0 = NowUs();
    loop.on = true;
    size_t next = 0;
    std::vector<int64_t> inputs;
    while (next < steps.size()) {
        const int64_t due = t0 + int64_t(steps[next].atMs) * 1000;
        if (NowUs() >= due) {
            if (steps[next].moves)
                inputs.push_back(NowUs());
            steps[next++].send();
        } else
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    const int64_t t1 = NowUs();
    const int finishedDuring = g_finished - finishedBefore;
    // Then until the drawing for the final place is on screen.
    const int finishedAtEnd = g_finished;
    while (g_finished == finishedAtEnd && NowUs() - t1 < 60'000'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    loop.on = false;
    const int64_t settled = g_lastFinishUs - t1;

    // From each input to the first frame after it; and between frames within each phase of
    // the gesture (the wheel notches, the drag's moves), from its first input to its last.
    int64_t worstLatency = 0, worstFrameGap = 0;
    int framesDuring = 0;
    for (int64_t in : inputs) {
        const auto f = std::upper_bound(paints.frames.begin(), paints.frames.end(), in);
        worstLatency = std::max(worstLatency, (f == paints.frames.end() ? t1 : *f) - in);
    }
    const auto phaseGap = [&](int64_t from, int64_t to) {
        int64_t prev = from, worst = 0;
        for (int64_t f : paints.frames) {
            if (f <= from || f > to)
                continue;
            worst = std::max(worst, f - prev);
            prev = f;
        }
        return std::max(worst, to - prev);
    };
    const size_t wheels = 12;
    worstFrameGap =
        std::max(phaseGap(inputs[0], inputs[wheels - 1]), phaseGap(inputs[wheels], inputs.back()));
    for (int64_t f : paints.frames)
        framesDuring += f >= t0 && f <= t1;
    const ViewTransform t = view->GetViewTransform();
    std::printf("gesture: %.0f ms, %zu inputs, %d frames shown\n", (t1 - t0) / 1000.0,
                inputs.size(), framesDuring);
    std::printf("longest input-to-frame: %.1f ms; longest frame-to-frame in a phase: %.1f ms\n",
                worstLatency / 1000.0, worstFrameGap / 1000.0);
    std::printf(
        "longest UI-thread block: %.1f ms (wheel %.1f, drag %.1f, after the gesture %.1f)\n",
        loop.Worst(0, INT64_MAX) / 1000.0, loop.Worst(t0, inputs[wheels - 1] + 100'000) / 1000.0,
        loop.Worst(inputs[wheels], t1) / 1000.0, loop.Worst(t1, INT64_MAX) / 1000.0);
    std::printf("drawings finished during the gesture: %d; the final one %.0f ms after its end\n",
                finishedDuring, settled / 1000.0);
    std::printf("final zoom %.4g, pan %.1f,%.1f\n", t.scale, t.offsetX, t.offsetY);
    View::SetPaintJobHook({});
    return 0;
}
