/*
 * Chooses where the parallel drawing reads vertex positions from, then runs it. PreparePixelPlan
 * decides whether the plan gets a position table; DrawPlanPixels takes the prepared plan, sees
 * which table it holds and builds BandedDrawing for that position type. The choice is thus made
 * once a drawing, not once a vertex.
 */
#include "raster/GraphPixels.h"

#include <new>

#include "core/GraphDrawingPlan.h"
#include "core/GraphModel.h"
#include "raster/BandedDrawing.h"
#include "raster/PlacedOnTheFly.h"

namespace {

// A graph whose position table would take more than this is placed on the fly from its
// coordinates: beyond the caches the table saves little time, and it is memory on top of the
// model's.
constexpr int64_t kMaxTableBytes = int64_t{16} << 20;

template <typename Table>
DrawStatus DrawWith(const drawing::DrawingPlan& plan, const Table& table,
                    const DisplayOptions& options, const PixelRows& rows, const BandLabels* labels,
                    const DrawControl& control, int threads, std::vector<WideLine>& wide) {
    return BandedDrawing<Table>(plan, table, options, rows, labels, control, threads).Draw(wide);
}

} // namespace

DrawStatus PreparePixelPlan(const GraphModel& graph, SurfaceSize client, const DrawControl& control,
                            int threads, PositionTable table, drawing::DrawingPlan& plan) {
    // The count is widened to 64 bits before the product, so that it cannot overflow. At 4 bytes a
    // small point, Auto asks for a table up to 4,194,304 vertices.
    const bool withTable =
        table == PositionTable::Always ||
        (table == PositionTable::Auto &&
         int64_t{graph.VertexCount()} * int64_t{sizeof(drawing::SmallPoint)} <= kMaxTableBytes);
    return plan.Prepare(graph, client, control, threads, withTable);
}

DrawStatus DrawPlanPixels(const drawing::DrawingPlan& plan, const DisplayOptions& options,
                          const PixelRows& rows, const BandLabels* labels,
                          const DrawControl& control, int threads, std::vector<WideLine>& wide) {
    // Running out of memory becomes a status here; `wide` may then already hold some lines.
    try {
        if (plan.Empty()) {
            return DrawStatus::Done;
        }
        if (plan.SmallPositions() != nullptr) {
            return DrawWith(plan, plan.SmallPositions(), options, rows, labels, control, threads,
                            wide);
        }
        if (plan.Positions() != nullptr) {
            return DrawWith(plan, plan.Positions(), options, rows, labels, control, threads, wide);
        }
        // With neither table, positions are computed from the plan; the temporary lives until Draw
        // returns.
        return DrawWith(plan, PlacedOnTheFly{plan}, options, rows, labels, control, threads, wide);
    } catch (const std::bad_alloc&) {
        return DrawStatus::OutOfMemory;
    }
}
