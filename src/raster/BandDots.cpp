/*
 * Paints one band's vertices from the lists BandSort made, so every chunk must be sorted first.
 * Reading the chunks in order, and each list from its front, gives rising vertex indices, so a
 * later vertex paints over an earlier one. Dots and labels both get the band's row range, because
 * a vertex near a border is listed in several bands.
 */
#include "raster/BandDots.h"

#include "core/GraphDrawingPlan.h"
#include "raster/DotPixels.h"
#include "raster/GraphPixels.h"
#include "raster/LineRaster.h"
#include "raster/PlacedOnTheFly.h"

using drawing::DrawingPlan;
using drawing::Point;

template <typename Table>
BandDots<Table>::BandDots(const DrawingPlan& plan, const Table& table, const BandSort<Table>& sort,
                          const BandGeometry& geometry, const PixelRows& rows,
                          const BandLabels& labels, uint32_t vertexPixel)
    : m_plan(plan), m_table(table), m_sort(sort), m_geometry(geometry), m_rows(rows),
      m_labels(labels), m_vertexPixel(vertexPixel) {}

template <typename Table> void BandDots<Table>::Draw(int32_t band, DrawingTasks& tasks) const {
    const auto [rowLo, rowHi] = m_geometry.BandRows(band);
    int64_t work = 0;
    drawing::LabelText text;
    for (int64_t chunk = 0; chunk < m_geometry.SortChunks(); ++chunk) {
        for (const int32_t i : m_sort.InBand(chunk, band)) {
            // The count runs on across the chunks, so that many short lists still lead to a look
            // at StopNow.
            if (++work % DrawingPlan::kCancelEvery == 0 && tasks.StopNow()) {
                return;
            }
            const Point p{m_table[i].x, m_table[i].y};
            // Asked again here, since a vertex is listed when either its dot or its label shows.
            if (m_plan.DotShows(p)) {
                raster::ForEachDotPixel(p, m_rows.width, rowLo, rowHi, [&](int64_t x, int64_t y) {
                    m_rows.Row(y)[x] = m_vertexPixel;
                });
            }
            if (m_plan.LabelShows(p)) {
                const Point corner = drawing::LabelCorner(p);
                if (raster::WithinFastLimit(corner.x) && raster::WithinFastLimit(corner.y)) {
                    m_labels.Draw(m_rows.bits, m_rows.stride, m_rows.width, rowLo, rowHi, corner.x,
                                  corner.y, text.Of(i));
                }
            }
        }
    }
}

template class BandDots<const drawing::SmallPoint*>;
template class BandDots<const drawing::Point*>;
template class BandDots<PlacedOnTheFly>;
