/*
 * Runs the passes of one drawing as batches on the pool, each relying on the whole result of the
 * one before. Dots and labels, when bands draw them, go straight into the image, and the lines
 * merged afterwards cover them. For the lines, each stripe reuses the same lane masks: the lanes
 * fill them, then the stripe's bands merge them. A stop is remembered in m_tasks, so later batches
 * run through without doing work.
 */
#include "raster/BandedDrawing.h"

#include <atomic>
#include <memory>

#include "core/GraphDrawingPlan.h"
#include "raster/BandDots.h"
#include "raster/BandMerge.h"
#include "raster/BandSort.h"
#include "raster/LaneLines.h"
#include "raster/PlacedOnTheFly.h"

using drawing::DrawingPlan;

template <typename Table>
BandedDrawing<Table>::BandedDrawing(const DrawingPlan& plan, const Table& table,
                                    const DisplayOptions& options, const PixelRows& rows,
                                    const BandLabels* labels, const DrawControl& control,
                                    int threads)
    : m_plan(plan), m_table(table), m_rows(rows), m_labels(labels),
      m_vertexPixel(PixelOf(ColourFromIndex(options.nVertexColor))),
      m_edgePixel(PixelOf(ColourFromIndex(options.nEdgeColor))),
      m_dotsInBands(options.bShowLabels && labels != nullptr),
      // Without labels the dots, all of one colour, go into the lanes' masks with the lines.
      m_geometry(rows.width, rows.height, plan.Count(), threads, !options.bShowLabels),
      m_tasks(control) {}

template <typename Table> DrawStatus BandedDrawing<Table>::Draw(std::vector<WideLine>& wide) {
    if (m_dotsInBands) {
        DrawDotsAndLabels();
        if (m_tasks.Stopped()) {
            return m_tasks.Status();
        }
    }
    DrawLines();
    if (m_tasks.Stopped()) {
        return m_tasks.Status();
    }
    // Reached only when nothing stopped, so a cancelled or failed drawing adds nothing to `wide`.
    // Each chunk's memory is released as soon as it is copied.
    for (std::vector<WideLine>& chunk : m_painted) {
        wide.insert(wide.end(), chunk.begin(), chunk.end());
        chunk = {};
    }
    return DrawStatus::Done;
}

template <typename Table> void BandedDrawing<Table>::DrawDotsAndLabels() {
    BandSort<Table> sort(m_plan, m_table, m_geometry, m_labels->Height());
    // If sorting stops early some bins are missing or partly filled, but the tasks of the next
    // batch then return before reading them.
    m_tasks.Run(m_geometry.SortChunks(), [&](int64_t c) { sort.Sort(c, m_tasks); });
    const BandDots<Table> bands(m_plan, m_table, sort, m_geometry, m_rows, *m_labels,
                                m_vertexPixel);
    m_tasks.Run(m_geometry.Bands(), [&](int64_t b) { bands.Draw(int32_t(b), m_tasks); });
}

template <typename Table> void BandedDrawing<Table>::DrawLines() {
    m_painted.resize(std::size_t(m_geometry.LineChunks()));
    m_masks.resize(std::size_t(m_geometry.Lanes()));
    const std::size_t maskBlocks = m_geometry.MaskBlocks();
    // Allocating inside the tasks lets Run turn a failed allocation into the OutOfMemory status.
    m_tasks.Run(m_geometry.Lanes(), [&](int64_t l) {
        m_masks[std::size_t(l)].Allocate(m_geometry.MaskTiles(), maskBlocks,
                                         m_geometry.DotsInMasks());
    });
    const std::unique_ptr<std::atomic<uint8_t>[]> anyFull(new std::atomic<uint8_t>[maskBlocks]);
    const BandMerge merge(m_masks, m_geometry, m_rows, m_edgePixel, m_vertexPixel);
    for (int32_t stripe = 0; stripe < m_geometry.Stripes() && !m_tasks.Stopped(); ++stripe) {
        for (std::size_t b = 0; b < maskBlocks; ++b) {
            anyFull[b].store(0, std::memory_order_relaxed);
        }
        StripeLines(stripe, anyFull.get());
        const int32_t firstBand = m_geometry.FirstBand(stripe);
        m_tasks.Run(m_geometry.EndBand(stripe) - firstBand,
                    [&](int64_t b) { merge.Band(firstBand + int32_t(b)); });
    }
}

template <typename Table>
void BandedDrawing<Table>::StripeLines(int32_t stripe, std::atomic<uint8_t>* anyFull) {
    const BandGeometry::Span rows = m_geometry.StripeRows(stripe);
    std::atomic<int64_t> next{0};
    m_tasks.Run(m_geometry.Lanes(), [&](int64_t l) {
        LaneMask& mask = m_masks[std::size_t(l)];
        // Every lane starts its mask, even one that finds no chunk left, because the merge reads
        // the masks of all lanes.
        mask.Start(m_geometry.Across(), rows.lo, rows.hi - rows.lo, anyFull);
        LaneLines<Table> lines(m_plan, m_table, m_geometry, mask, rows);
        // The shared counter hands each chunk to one lane: 10000 vertices make 3 chunks, and of
        // two lanes the one done first takes the third.
        for (int64_t c = next++; c < m_geometry.LineChunks() && !m_tasks.StopNow(); c = next++) {
            // Every stripe goes over all the chunks again, so only the first collects the wide
            // lines; otherwise each would be listed once per stripe.
            lines.Chunk(c, stripe == 0 ? &m_painted[std::size_t(c)] : nullptr);
        }
    });
}

template class BandedDrawing<const drawing::SmallPoint*>;
template class BandedDrawing<const drawing::Point*>;
template class BandedDrawing<PlacedOnTheFly>;
