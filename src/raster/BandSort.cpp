/*
 * Sorts vertex indices by the bands of rows their dots or labels reach. Each chunk is a run of
 * neighbouring indices and fills only its own entry of m_bins, so the chunks can be sorted at once
 * without locks. A vertex that reaches over a border goes into every band it touches, and the
 * bands later clip what they draw.
 */
#include "raster/BandSort.h"

#include <algorithm>

#include "core/GraphDrawingPlan.h"
#include "core/WorkerPool.h"
#include "raster/PlacedOnTheFly.h"

using drawing::DrawingPlan;
using drawing::Point;

template <typename Table>
BandSort<Table>::BandSort(const DrawingPlan& plan, const Table& table, const BandGeometry& geometry,
                          int32_t labelRows)
    : m_plan(plan), m_table(table), m_geometry(geometry), m_labelRows(labelRows),
      m_bins(std::size_t(geometry.SortChunks())) {}

template <typename Table> void BandSort<Table>::Sort(int64_t chunk, DrawingTasks& tasks) {
    const int64_t n = m_plan.Count();
    const int64_t chunks = m_geometry.SortChunks();
    const int32_t bands = m_geometry.Bands();
    const int64_t begin = PartBegin(n, chunks, chunk);
    const int64_t end = PartBegin(n, chunks, chunk + 1);
    std::vector<std::vector<int32_t>>& out = m_bins[std::size_t(chunk)];
    out.resize(std::size_t(bands));
    // Room for an even share; the bins grow where the drawing is denser.
    const auto dotShare = std::size_t((end - begin) / bands * 5 / 4 + 16);
    for (std::vector<int32_t>& bin : out) {
        bin.reserve(dotShare);
    }
    const int32_t height = m_geometry.Height();
    for (int64_t i = begin; i < end; ++i) {
        if ((i - begin) % DrawingPlan::kCancelEvery == 0 && tasks.StopNow()) {
            return;
        }
        const Point p{m_table[i].x, m_table[i].y};
        // The dot covers rows y - 1 and y, the label the rows from y + 2 on.
        const bool dot = m_plan.DotShows(p);
        const bool label = m_plan.LabelShows(p);
        if (dot || label) {
            const int64_t top =
                label ? std::min<int64_t>(p.y - 1, int64_t(p.y) + drawing::kLabelOffset)
                      : int64_t(p.y) - 1;
            // The last row reached, inclusive: with y = 10 and labels 12 rows high it is 23, the
            // label covering rows 12 to 23.
            const int64_t bottom = label ? int64_t(p.y) + 1 + m_labelRows : int64_t(p.y);
            // BandOf clamps rows outside the image to the first or last band, so without this test
            // vertices wholly above or below would be listed there.
            if (bottom >= 0 && top < height) {
                const int32_t first = m_geometry.BandOf(top);
                const int32_t last = m_geometry.BandOf(bottom);
                for (int32_t b = first; b <= last; ++b) {
                    out[std::size_t(b)].push_back(int32_t(i));
                }
            }
        }
    }
}

template class BandSort<const drawing::SmallPoint*>;
template class BandSort<const drawing::Point*>;
template class BandSort<PlacedOnTheFly>;
