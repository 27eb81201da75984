#pragma once

#include <cstdint>

#include "raster/BandGeometry.h"
#include "raster/BandSort.h"
#include "raster/DrawingTasks.h"
#include "raster/PixelRows.h"

class BandLabels;
namespace drawing {
class DrawingPlan;
}

// Draws the dots and labels of one band of rows straight into the image, in vertex order, from
// the band sort; a band's task writes its own rows only, so the bands are drawn at once.
template <typename Table> class BandDots {
public:
    BandDots(const drawing::DrawingPlan& plan, const Table& table, const BandSort<Table>& sort,
             const BandGeometry& geometry, const PixelRows& rows, const BandLabels& labels,
             uint32_t vertexPixel);

    // Band `band`; leaves off when `tasks` stop.
    void Draw(int32_t band, DrawingTasks& tasks) const;

private:
    const drawing::DrawingPlan& m_plan;
    const Table m_table;
    const BandSort<Table>& m_sort;
    const BandGeometry& m_geometry;
    const PixelRows& m_rows;
    const BandLabels& m_labels;
    uint32_t m_vertexPixel;
};
