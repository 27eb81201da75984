#pragma once

#include <cstdint>
#include <vector>

#include "core/DrawControl.h"
#include "raster/BandGeometry.h"
#include "raster/DrawingTasks.h"
#include "raster/GraphPixels.h"
#include "raster/LaneMask.h"
#include "raster/PixelRows.h"

namespace drawing {
class DrawingPlan;
}

// The parallel drawing of a plan into rows already filled with the background, positions read
// from `Table` (see PlacedOnTheFly.h). Dots and labels come first, lines after, as in the serial
// drawing. With labels, dots and labels must keep their vertex order: a first pass sorts them to
// bands of rows (BandSort), each then drawn by one task that writes only its own rows
// (BandDots). Lines, all of one colour, are drawn by lanes (tasks of the pool) that take chunks
// of vertices in turn and set their lines' pixels in a coverage mask of their own (LaneLines
// into a LaneMask), one bit a pixel, which stays in the core's cache where the image would not,
// and no cache line goes to and fro between cores; then every band of rows merges the lanes'
// masks into its rows (BandMerge). Without labels the dots, all of one colour too, go into a
// second mask of each lane in the same pass, and the merge gives a pixel the line colour where
// any lane has a line there, else the dots' colour where any has a dot. An image whose masks
// would not fit the budget is drawn a stripe of rows at a time, every stripe a pass over the
// lines (BandGeometry). The pool's batches end one before the next starts.
template <typename Table> class BandedDrawing {
public:
    // As DrawPlanPixels takes them.
    BandedDrawing(const drawing::DrawingPlan& plan, const Table& table,
                  const DisplayOptions& options, const PixelRows& rows, const BandLabels* labels,
                  const DrawControl& control, int threads);

    // Draws it all; the lines for QPainter go to `wide`, in chunk order, once it is Done.
    // Done, Cancelled or OutOfMemory; may throw std::bad_alloc.
    DrawStatus Draw(std::vector<WideLine>& wide);

private:
    // Dots and labels sorted to the bands, then every band drawn from them.
    void DrawDotsAndLabels();
    // Every line, a stripe of rows at a time: into the lanes' masks, then from them into the
    // stripe's bands.
    void DrawLines();
    // One stripe's lines into the lanes' masks, `anyFull` the blocks' flags of the stripe.
    void StripeLines(int32_t stripe, std::atomic<uint8_t>* anyFull);

    const drawing::DrawingPlan& m_plan;
    const Table m_table;
    const PixelRows& m_rows;
    const BandLabels* m_labels;
    uint32_t m_vertexPixel;
    uint32_t m_edgePixel;
    bool m_dotsInBands; // with labels, drawn by the bands before the lines
    BandGeometry m_geometry;
    DrawingTasks m_tasks;
    std::vector<LaneMask> m_masks;
    std::vector<std::vector<WideLine>> m_painted; // a chunk's lines with ends too far out
};
