#pragma once

#include <cstdint>
#include <vector>

#include "raster/BandGeometry.h"
#include "raster/DrawingTasks.h"

namespace drawing {
class DrawingPlan;
}

// The vertices whose dots or labels reach into each band of rows, in vertex order: each task
// sorts one chunk of vertices to the bands, and a band reads the chunks' lists in chunk order.
// Positions come from `Table` (see PlacedOnTheFly.h), and are looked up again when drawn.
template <typename Table> class BandSort {
public:
    // Labels `labelRows` high.
    BandSort(const drawing::DrawingPlan& plan, const Table& table, const BandGeometry& geometry,
             int32_t labelRows);

    // Sorts chunk `chunk` of the geometry's sort chunks; leaves off when `tasks` stop.
    void Sort(int64_t chunk, DrawingTasks& tasks);
    // The vertices of chunk `chunk` in band `band`, in order.
    const std::vector<int32_t>& InBand(int64_t chunk, int32_t band) const {
        return m_bins[std::size_t(chunk)][std::size_t(band)];
    }

private:
    const drawing::DrawingPlan& m_plan;
    const Table m_table;
    const BandGeometry& m_geometry;
    int32_t m_labelRows;
    std::vector<std::vector<std::vector<int32_t>>> m_bins; // a chunk's vertices in each band
};
