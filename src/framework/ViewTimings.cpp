#include "framework/ViewTimings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/TimingLog.h"

namespace {

bool g_bFirstPaintShown = false; // UI thread only

struct Probe {
    // Opened once and written over in place, never truncated: freeing a file's blocks can
    // wait on the disk, and that wait would show as a gap of the UI thread itself.
    FILE* file = std::fopen(qgetenv("QUORIMAP_UI_PROBE").constData(), "w"); // the name's bytes
    QElapsedTimer clock;
    qint64 lastNs = -1;
    qint64 longestNs = 0;     // over the whole run
    qint64 longestUsedNs = 0; // once the first complete paint was shown
    qint64 ticks = 0;

    void Tick() {
        const qint64 now = clock.nsecsElapsed();
        const qint64 gap = lastNs < 0 ? 0 : now - lastNs;
        lastNs = now;
        ++ticks;
        bool longer = false;
        if (gap > longestNs) {
            longestNs = gap;
            longer = true;
        }
        if (g_bFirstPaintShown && gap > longestUsedNs) {
            longestUsedNs = gap;
            longer = true;
        }
        if (longer || ticks % 100 == 0)
            Write();
    }

    void Write() const {
        if (!file)
            return;
        char line[128];
        const int n =
            std::snprintf(line, sizeof line,
                          "longest UI gap %.1f ms after the first paint, %.1f ms "
                          "in all, %lld ticks",
                          longestUsedNs / 1e6, longestNs / 1e6, static_cast<long long>(ticks));
        // As long as any earlier line, so that none of it is left over.
        std::fprintf(file, "%-*s\n", std::max(n, 100), line);
        std::fflush(file);
        std::rewind(file);
    }
};

} // namespace

void ViewTimings::StartProbe() {
    static bool started = false;
    if (started || qEnvironmentVariableIsEmpty("QUORIMAP_UI_PROBE") ||
        !QCoreApplication::instance())
        return;
    started = true;
    auto probe = std::make_shared<Probe>();
    probe->clock.start();
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [probe] { probe->Tick(); });
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     [probe] { probe->Write(); });
    timer->start();
}

void ViewTimings::ViewShown(bool newDrawing) {
    if (!g_bFirstPaintShown) {
        g_bFirstPaintShown = true;
        LogMoment("first paint done");
    }
    if (newDrawing)
        LogMoment("drawing shown");
}

void ViewTimings::DrawingDone(int width, int height, double ms) {
    if (TimingLogOn())
        std::fprintf(stderr, "quorimap: drawing of %dx%d done in %.1f ms\n", width, height, ms);
}
