/*
 * Draws a graph on a surface in two stages. The plan's Prepare finds the box around the vertices,
 * derives a scale and offset for each axis and stores every vertex's device position in one table;
 * DrawWithPositions then sends dots, labels and finally lines from that table. Placing can be
 * split over worker threads, while the surface calls here all come from the calling thread. The
 * plan holds pointers into the graph, which must outlive it unchanged. A raised cancel flag is
 * noticed at intervals in both stages and ends the drawing early.
 */
#include "core/GraphDrawing.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <vector>

#include "core/DrawSurface.h"
#include "core/GraphDrawingPlan.h"
#include "core/GraphModel.h"
#include "core/LineClip.h"
#include "core/WorkerPool.h"

namespace drawing {

namespace {

// Splits [first, n) into at most `threads` tasks of at least kMinChunk items each.
int64_t TaskCount(int64_t n, int threads) {
    // Rounding down keeps each task at kMinChunk items or more; a count below that gives 0 here
    // and is raised to a single task.
    const int64_t byWork = n / DrawingPlan::kMinChunk;
    return std::max<int64_t>(1, std::min<int64_t>(threads, byWork));
}

} // namespace

// Cuts a line to the client area widened by kClipMargin on each side. Returns false where there is
// nothing to draw, and a and b are then left unwritten.
bool DrawingPlan::ClipToView(double x1, double y1, double x2, double y2, Point& a, Point& b) const {
    // An infinite or NaN end would make dx, dy and every point computed from them meaningless, so
    // such a line is not drawn.
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) {
        return false;
    }
    const double lo = -kClipMargin;
    const double hiX = double(m_client.width) + kClipMargin;
    const double hiY = double(m_client.height) + kClipMargin;
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    // The kept stretch of the line as fractions of its length, the whole line to begin with.
    double t0 = 0.0;
    double t1 = 1.0;
    if (!ClipSegment(x1, y1, dx, dy, lo, lo, hiX, hiY, t0, t1)) {
        return false;
    }
    // t = 0 and t = 1 give the ends themselves, bit for bit.
    const double ax = t0 == 0.0 ? x1 : x1 + t0 * dx;
    const double ay = t0 == 0.0 ? y1 : y1 + t0 * dy;
    const double bx = t1 == 1.0 ? x2 : x1 + t1 * dx;
    const double by = t1 == 1.0 ? y2 : y1 + t1 * dy;
    // Rounding in x1 + t * dx can land a hair outside the bounds, so the points are clamped before
    // they become integers.
    a = {TruncSat(std::clamp(ax, lo, hiX)), TruncSat(std::clamp(ay, lo, hiY))};
    b = {TruncSat(std::clamp(bx, lo, hiX)), TruncSat(std::clamp(by, lo, hiY))};
    return true;
}

// Fills `table` with one P for each vertex. `fits` is set only when Done is returned; after any
// other status it says nothing.
template <typename P>
DrawStatus DrawingPlan::PlaceAll(HugePageBuffer& table, const DrawControl& control, int threads,
                                 bool& fits) {
    using Coord = decltype(P::x);
    constexpr int32_t lo = std::numeric_limits<Coord>::min();
    constexpr int32_t hi = std::numeric_limits<Coord>::max();
    // Every entry is written below before the table is used, or the table is dropped.
    table = HugePageBuffer(static_cast<std::size_t>(m_n) * sizeof(P));
    if (!table) {
        return DrawStatus::OutOfMemory;
    }
    const int64_t tasks = TaskCount(m_n, threads);
    if (tasks > 1) {
        table.TouchHugePages();
    }
    // One char for each task, not vector<bool>, whose packed bits would make neighbouring tasks
    // write to the same byte. The flags are read only after the run.
    std::vector<char> taskFits(static_cast<std::size_t>(tasks), 1);
    std::vector<char> taskCancelled(static_cast<std::size_t>(tasks), 0);
    P* const out = reinterpret_cast<P*>(table.Data());
    WorkerPool::RunOnShared(tasks, [&](int64_t t) {
        const int64_t begin = PartBegin(m_n, tasks, t);
        const int64_t end = PartBegin(m_n, tasks, t + 1);
        for (int64_t i = begin; i < end; ++i) {
            // Counting from the task's own begin makes each task look at the flag before its first
            // vertex.
            if ((i - begin) % kCancelEvery == 0 && control.Cancelled()) {
                taskCancelled[static_cast<std::size_t>(t)] = 1;
                return;
            }
            const Point p = Place(i);
            // Only the narrow table needs the test, since Place already gives 32-bit values. A dot
            // at x = 70000 fits no 16-bit coordinate, so the task stops and the whole table is
            // given up.
            if constexpr (sizeof(Coord) < sizeof(int32_t)) {
                if (p.x < lo || p.x > hi || p.y < lo || p.y > hi) {
                    taskFits[static_cast<std::size_t>(t)] = 0;
                    return;
                }
            }
            out[i] = {static_cast<Coord>(p.x), static_cast<Coord>(p.y)};
        }
    });
    // Looked at before the fit: a cancelled task leaves entries unwritten, so the table must not
    // be used even if no position failed to fit.
    if (std::find(taskCancelled.begin(), taskCancelled.end(), 1) != taskCancelled.end()) {
        return DrawStatus::Cancelled;
    }
    fits = std::find(taskFits.begin(), taskFits.end(), 0) == taskFits.end();
    return DrawStatus::Done;
}

// Needs at least one vertex, because vertex 0 is read unconditionally; Prepare returns early for
// an empty graph.
BoundingBox FindBoundingBox(const GraphModel& graph, WorkerPool& pool, int threads) {
    // Each task scans its part on top of vertex 0's point, and the parts are joined in order
    // with the same strict comparisons: the scan's result exactly.
    const int64_t n = graph.VertexCount();
    const double* xs = graph.X();
    const double* ys = graph.Y();
    const int64_t tasks = TaskCount(n, threads);
    const BoundingBox first{xs[0], xs[0], ys[0], ys[0]};
    std::vector<BoundingBox> boxes(static_cast<std::size_t>(tasks), first);
    pool.Run(tasks, [&](int64_t t) {
        // Vertex 0 is already in every starting box, so the first task begins at 1.
        const int64_t begin = std::max<int64_t>(1, PartBegin(n, tasks, t));
        ExtendBox(boxes[static_cast<std::size_t>(t)], xs, ys, begin, PartBegin(n, tasks, t + 1));
    });
    BoundingBox box = boxes[0];
    // An equal value does not replace the earlier one, so of 0.0 and -0.0 the first met stays, as
    // in a single scan.
    for (std::size_t t = 1; t < boxes.size(); ++t) {
        const BoundingBox& part = boxes[t];
        if (part.minX < box.minX) {
            box.minX = part.minX;
        }
        if (part.maxX > box.maxX) {
            box.maxX = part.maxX;
        }
        if (part.minY < box.minY) {
            box.minY = part.minY;
        }
        if (part.maxY > box.maxY) {
            box.maxY = part.maxY;
        }
    }
    return box;
}

// Maps the box onto a centred square whose side is 0.9 of the shorter client side. A client of 800
// x 600 gives S = 540, offX = 130 and offY = 30. Each axis is stretched on its own: ranges of 10
// and 5 get scales of 54 and 108, so proportions are not kept.
void DrawingPlan::Fit(const GraphModel& graph, SurfaceSize client, const ViewTransform& view,
                      const BoundingBox& box) {
    // The fitting rectangle, from (0, 0).
    m_client = client;
    const int32_t W = client.width;
    const int32_t H = client.height;
    m_xs = graph.X();
    m_ys = graph.Y();
    m_graph = &graph;
    m_view = view;
    m_fitted = view.IsFitted();

    // Ranges, the square's side (kept fractional), its offsets, one scale per axis.
    const double RX = box.maxX - box.minX;
    const double RY = box.maxY - box.minY;
    const int32_t D = W < H ? W : H;
    const double S = D * 0.9;
    const int32_t offX = TruncSat((W - S) * 0.5);
    const int32_t offY = TruncSat((H - S) * 0.5);
    m_fitX = AxisFit{box.minX, 0.0, offX, RX == 0.0, S};
    m_fitY = AxisFit{box.minY, 0.0, offY, RY == 0.0, S};
    // With a range of zero, S / RX would divide by zero; the axis stays flat with its scale at 0.
    if (!m_fitX.flat) {
        m_fitX.scale = S / RX;
    }
    if (!m_fitY.flat) {
        m_fitY.scale = S / RY;
    }
    // Set last: m_n stays 0 from the start of Prepare until the fit is complete.
    m_n = graph.VertexCount();
}

// Builds the plan anew. Done may also mean that there is nothing to draw, so the caller has to ask
// Empty as well. With `table` false it stops after the fit, and no position table exists.
DrawStatus DrawingPlan::Prepare(const GraphModel& graph, SurfaceSize client,
                                const DrawControl& control, int threads, bool table) {
    // Dropping the old plan first leaves it empty on every early return, and its tables are freed
    // before new ones are allocated.
    m_n = 0;
    m_small.Release();
    m_wide.Release();
    if (control.Cancelled()) {
        return DrawStatus::Cancelled;
    }
    // Nothing loaded, or no vertices.
    if (!graph.IsLoaded() || graph.VertexCount() < 1) {
        return DrawStatus::Done;
    }
    try {
        Fit(graph, client, control.view, FindBoundingBox(graph, WorkerPool::Shared(), threads));
        if (!table) {
            return DrawStatus::Done;
        }

        // Positions; no vertical flip. One table only: 16-bit when every position fits, else
        // the 32-bit one, built after the small one is freed.
        bool fits = false;
        DrawStatus status = PlaceAll<SmallPoint>(m_small, control, threads, fits);
        // Every position is computed again for the wide table, as the narrow pass may have stopped
        // at the first one out of range.
        if (status == DrawStatus::Done && !fits) {
            m_small.Release();
            status = PlaceAll<Point>(m_wide, control, threads, fits);
        }
        // A partly written table must not be read, so the plan goes back to empty.
        if (status != DrawStatus::Done) {
            m_n = 0;
            m_small.Release();
            m_wide.Release();
        }
        return status;
    } catch (const std::bad_alloc&) {
        // Reached when the box or flag vectors, for example, cannot be allocated; PlaceAll reports
        // a table it could not get through its status instead.
        m_n = 0;
        m_small.Release();
        m_wide.Release();
        return DrawStatus::OutOfMemory;
    }
}

} // namespace drawing

namespace {

using drawing::DrawingPlan;
using drawing::Point;

// The dots (with labels) and the lines, from the positions table.
template <typename P>
DrawStatus DrawWithPositions(const DrawingPlan& plan, const P* table, const DisplayOptions& options,
                             DrawSurface& surface, const DrawControl& control) {
    // P is either of the two table types; each entry is widened to Point on use, so one body
    // serves both.
    const int32_t n = plan.Count();
    const GraphModel& graph = plan.Graph();
    const bool fitted = plan.Fitted();
    constexpr int64_t kCheck = DrawingPlan::kCancelEvery;

    // Pens; remember the surface's own.
    const Pen vertexPen{ColourFromIndex(options.nVertexColor), false};
    const Pen edgePen{ColourFromIndex(options.nEdgeColor), false};
    const Pen previousPen = surface.SelectPen(vertexPen);

    // Every dot, each followed by its label.
    drawing::LabelText label;
    // All dots come before the first line, so lines run over the dots. The check at i = 0 means
    // that a flag raised beforehand lets nothing be drawn.
    for (int32_t i = 0; i < n; ++i) {
        if (i % kCheck == 0 && control.Cancelled()) {
            surface.RestorePen(previousPen);
            return DrawStatus::Cancelled;
        }
        plan.DrawMarks(surface, i, Point{table[i].x, table[i].y}, options.bShowLabels, label);
    }

    // One line per listed neighbour; an index outside the table draws none. The
    // neighbours' positions are gathered a batch at a time, apart from the surface calls, so
    // that the scattered reads overlap.
    surface.SelectPen(edgePen);
    constexpr std::size_t kBatch = 512;
    Point from[kBatch];
    Point to[kBatch];
    // Stays below kBatch whenever an entry is stored, because emit empties the arrays as soon as
    // they are full.
    std::size_t pending = 0;
    auto emit = [&] {
        for (std::size_t b = 0; b < pending; ++b) {
            surface.MoveTo(from[b].x, from[b].y);
            surface.LineTo(to[b].x, to[b].y);
        }
        pending = 0;
    };
    for (int32_t i = 0; i < n; ++i) {
        if (i % kCheck == 0 && control.Cancelled()) {
            // Lines gathered but not yet sent are dropped; the pen is still put back.
            pending = 0;
            surface.RestorePen(previousPen);
            return DrawStatus::Cancelled;
        }
        const Point origin{table[i].x, table[i].y};
        // A fitted view takes both ends straight from the table; any other view asks LineEnds for
        // each line.
        if (fitted) {
            for (const int32_t k : graph.Neighbours(i)) {
                // Guards the read of table[k]. Nothing else is filtered: an edge listed by both
                // its vertices is drawn twice, once each way.
                if (k < 0 || k >= n) {
                    continue;
                }
                from[pending] = origin;
                const P target = table[k];
                to[pending] = {target.x, target.y};
                if (++pending == kBatch) {
                    emit();
                }
            }
            continue;
        }
        for (const int32_t k : graph.Neighbours(i)) {
            if (k < 0 || k >= n) {
                continue;
            }
            const P target = table[k];
            // Writes its ends into the next free slot; on false `pending` does not move, and the
            // next line reuses that slot.
            if (!plan.LineEnds(i, origin, k, Point{target.x, target.y}, from[pending],
                               to[pending])) {
                continue;
            }
            if (++pending == kBatch) {
                emit();
            }
        }
    }
    // Sends the last, partly filled batch: of 1200 lines, 1024 went out in two full batches and
    // 176 go here. It must come before the pen is restored, or they would be drawn in the wrong
    // colour.
    emit();

    // The surface's own pen again.
    surface.RestorePen(previousPen);
    return DrawStatus::Done;
}

} // namespace

// Every index other than 0 and 2, negative ones included, gives red.
Rgb ColourFromIndex(int32_t index) {
    switch (index) {
    case 0:
        return {0, 0, 0};
    case 2:
        return {0, 0, 255};
    default:
        return {255, 0, 0};
    }
}

// The default control has no cancel flag, so Cancelled cannot come back, and running out of memory
// is the one status turned into an exception.
void DrawGraph(const GraphModel& graph, const DisplayOptions& options, DrawSurface& surface) {
    if (DrawGraph(graph, options, surface, DrawControl{}) == DrawStatus::OutOfMemory) {
        throw std::bad_alloc();
    }
}

DrawStatus DrawGraph(const GraphModel& graph, const DisplayOptions& options, DrawSurface& surface,
                     const DrawControl& control) {
    try {
        // On the caller alone: surfaces draw one call after the other anyway, and pages, files
        // and traces need no worker threads.
        DrawingPlan plan;
        const DrawStatus status = plan.Prepare(graph, surface.ClientSize(), control, 1);
        // An empty graph returns Done here, before any pen is selected.
        if (status != DrawStatus::Done || plan.Empty()) {
            return status;
        }
        // Prepare keeps only one table, so a null small one means that the positions are in the
        // wide one.
        if (plan.SmallPositions() != nullptr) {
            return DrawWithPositions(plan, plan.SmallPositions(), options, surface, control);
        }
        return DrawWithPositions(plan, plan.Positions(), options, surface, control);
    } catch (const std::bad_alloc&) {
        return DrawStatus::OutOfMemory;
    }
}
