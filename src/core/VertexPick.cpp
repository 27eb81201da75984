#include "core/VertexPick.h"

#include <algorithm>
#include <cmath>

#include "core/GraphModel.h"
#include "core/VertexIndex.h"

namespace {

bool Usable(const GraphModel& graph, const VertexIndex& index) {
    return graph.IsLoaded() && graph.VertexCount() >= 1 &&
           index.VertexCount() == graph.VertexCount();
}

} // namespace

int32_t PickVertex(const GraphModel& graph, const VertexIndex& index, const ViewTransform& view,
                   int32_t clientWidth, int32_t clientHeight, double px, double py, double radius) {
    if (!Usable(graph, index) || !(radius >= 0.0) || !std::isfinite(radius) || !std::isfinite(px) ||
        !std::isfinite(py)) {
        return -1;
    }
    drawing::DrawingPlan plan;
    plan.Fit(graph, SurfaceSize{clientWidth, clientHeight}, view, index.Box());

    // A dot lies within a pixel of its real position, which it truncates.
    const double reach = radius + 2.0;
    double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
    if (!plan.ModelSpanX(px - reach, px + reach, x0, x1) ||
        !plan.ModelSpanY(py - reach, py + reach, y0, y1)) {
        return -1;
    }
    const drawing::BoundingBox& box = index.Box();
    if (x1 < box.minX || x0 > box.maxX || y1 < box.minY || y0 > box.maxY) {
        return -1;
    }

    int32_t best = -1;
    double bestDistance = radius * radius;
    const auto consider = [&](int32_t v, drawing::Point p) {
        if (!plan.DotShows(p)) {
            return;
        }
        const double dx = p.x - px;
        const double dy = p.y - py;
        const double distance = dx * dx + dy * dy;
        if (distance < bestDistance || (distance == bestDistance && (best < 0 || v < best))) {
            best = v;
            bestDistance = distance;
        }
    };
    const bool monotone = plan.Monotone();
    const int32_t c0 = index.Column(x0), c1 = index.Column(x1);
    const int32_t r0 = index.Row(y0), r1 = index.Row(y1);
    for (int32_t r = r0; r <= r1; ++r) {
        for (int32_t c = c0; c <= c1; ++c) {
            const auto cell = index.Cell(c, r);
            if (cell.empty()) {
                continue;
            }
            // Positions never decrease along an axis: when the cell's corners land on one
            // dot, all its vertices do, and the first is the lowest.
            if (cell.size() > 1 && monotone) {
                const drawing::BoundingBox bounds = index.CellBounds(c, r);
                const drawing::Point low = plan.PlacePoint(bounds.minX, bounds.minY);
                const drawing::Point high = plan.PlacePoint(bounds.maxX, bounds.maxY);
                if (low.x == high.x && low.y == high.y) {
                    consider(cell.front(), low);
                    continue;
                }
            }
            for (const int32_t v : cell) {
                consider(v, plan.Place(v));
            }
        }
    }
    return best;
}

bool VertexDevicePosition(const GraphModel& graph, const VertexIndex& index,
                          const ViewTransform& view, int32_t clientWidth, int32_t clientHeight,
                          int32_t v, drawing::Point& at, bool* shows) {
    if (!Usable(graph, index) || v < 0 || v >= graph.VertexCount()) {
        return false;
    }
    drawing::DrawingPlan plan;
    plan.Fit(graph, SurfaceSize{clientWidth, clientHeight}, view, index.Box());
    at = plan.Place(v);
    if (shows != nullptr) {
        *shows = plan.DotShows(at);
    }
    return true;
}
