#include "core/VertexPick.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/GraphModel.h"
#include "core/VertexIndex.h"

namespace {

bool Usable(const GraphModel& graph, const VertexIndex& index) {
    return graph.IsLoaded() && graph.VertexCount() >= 1 &&
           index.VertexCount() == graph.VertexCount();
}

// The search for the nearest drawn dot, from the single block at the top of the index down to
// the cells, nearer blocks first, leaving out blocks too far to matter. Positions never
// decrease along an axis (where the plan is monotone): the corners of a block's bounds bound
// its dots, and where they land on one dot, every vertex of the block does, and its lowest
// number is the block's.
struct Nearest {
    const VertexIndex& index;
    const drawing::DrawingPlan& plan;
    double px, py;
    double bestDistance; // squared; the radius's until a dot is found
    bool monotone;
    int32_t c0, c1, r0, r1; // the cells that may hold a candidate
    int32_t best = -1;

    // Where a block's dots can be: its corners' dots.
    struct Reach {
        drawing::Point low, high;
    };
    Reach Reach(int32_t level, int32_t column, int32_t row) const {
        if (!monotone) {
            return {};
        }
        const drawing::BoundingBox b = index.BlockBounds(level, column, row);
        return {plan.PlacePoint(b.minX, b.minY), plan.PlacePoint(b.maxX, b.maxY)};
    }
    double Distance(const struct Reach& reach) const {
        if (!monotone) {
            return 0.0;
        }
        const double dx = std::max({reach.low.x - px, px - reach.high.x, 0.0});
        const double dy = std::max({reach.low.y - py, py - reach.high.y, 0.0});
        return dx * dx + dy * dy;
    }

    void Consider(int32_t v, drawing::Point p) {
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
    }

    void Descend(int32_t level, int32_t column, int32_t row, const struct Reach& reach) {
        const int32_t lowest = index.Lowest(level, column, row);
        if (lowest == VertexIndex::kNone) {
            return;
        }
        const double distance = Distance(reach);
        if (distance > bestDistance || (distance == bestDistance && best >= 0 && lowest > best)) {
            return;
        }
        if (monotone && reach.low.x == reach.high.x && reach.low.y == reach.high.y) {
            Consider(lowest, reach.low);
            return;
        }
        if (level == 0) {
            for (const int32_t v : index.Cell(column, row)) {
                Consider(v, plan.Place(v));
            }
            return;
        }
        // The children within the cells that may hold a candidate, nearest first.
        struct Child {
            int32_t column, row;
            struct Reach reach;
            double distance;
        };
        Child children[4];
        int count = 0;
        const int32_t below = level - 1;
        const int64_t span = int64_t{1} << below; // cells a child block spans
        for (int32_t r = 2 * row; r < std::min(2 * row + 2, index.LevelRows(below)); ++r) {
            if ((r + 1) * span - 1 < r0 || r * span > r1) {
                continue;
            }
            for (int32_t c = 2 * column; c < std::min(2 * column + 2, index.LevelColumns(below));
                 ++c) {
                if ((c + 1) * span - 1 < c0 || c * span > c1) {
                    continue;
                }
                const struct Reach at = Reach(below, c, r);
                children[count++] = {c, r, at, Distance(at)};
            }
        }
        for (int k = 1; k < count; ++k) {
            for (int j = k; j > 0 && children[j].distance < children[j - 1].distance; --j) {
                std::swap(children[j], children[j - 1]);
            }
        }
        for (int k = 0; k < count; ++k) {
            Descend(below, children[k].column, children[k].row, children[k].reach);
        }
    }
};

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

    Nearest nearest{index,
                    plan,
                    px,
                    py,
                    radius * radius,
                    plan.Monotone(),
                    index.Column(x0),
                    index.Column(x1),
                    index.Row(y0),
                    index.Row(y1)};
    const int32_t top = index.Levels() - 1;
    nearest.Descend(top, 0, 0, nearest.Reach(top, 0, 0));
    return nearest.best;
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
