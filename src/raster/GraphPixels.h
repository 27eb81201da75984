#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/DrawSurface.h"
#include "core/GraphDrawing.h"
#include "raster/PixelRows.h"

class GraphModel;
namespace drawing {
class DrawingPlan;
}

// Whether the parallel drawing puts every vertex's position in a table first (faster, and 4 or
// 8 bytes a vertex) or works each out where it is needed. Either gives the same pixels; by
// default very large graphs go without.
enum class PositionTable { Auto, Always, Never };

// Vertex numbers drawn straight into the rows, a band of rows at a time.
class BandLabels {
public:
    virtual ~BandLabels() = default;
    // The text's box: its height, and how it is drawn from its top-left corner at (x, y), only
    // the pixels in rows [rowLo, rowHi) and columns [0, width).
    virtual int32_t Height() const = 0;
    virtual void Draw(uint8_t* bits, int64_t stride, int32_t width, int32_t rowLo, int32_t rowHi,
                      int64_t x, int64_t y, std::string_view digits) const = 0;
};

// A line with an end beyond our stepping's reach, left for QPainter.
struct WideLine {
    int32_t x1, y1, x2, y2;
};

// Finds the fit and every position of `graph` in pixels of `client`'s size, with a table as
// `table` asks, over `threads` tasks of the shared pool.
DrawStatus PreparePixelPlan(const GraphModel& graph, SurfaceSize client, const DrawControl& control,
                            int threads, PositionTable table, drawing::DrawingPlan& plan);

// Draws what DrawGraph draws on a RasterSurface of rows already filled with the background,
// pixel for pixel, over `threads` tasks of the shared pool: dots, labels through `labels`, then
// lines, all from `plan`. With labels shown and no `labels`, neither dots nor labels are drawn:
// the caller has drawn them first. The lines that only QPainter draws are left in `wide`, in
// their order, to be drawn after the rest. Done, Cancelled or OutOfMemory; never throws.
DrawStatus DrawPlanPixels(const drawing::DrawingPlan& plan, const DisplayOptions& options,
                          const PixelRows& rows, const BandLabels* labels,
                          const DrawControl& control, int threads, std::vector<WideLine>& wide);
