#pragma once

#include <cstdint>
#include <vector>

#include "raster/BandGeometry.h"
#include "raster/LaneMask.h"
#include "raster/PixelRows.h"

// Merges the lanes' masks of a stripe into the rows of one band: a pixel takes the line colour
// where any lane has a line, else the dots' colour where any has a dot. The bands are merged at
// once, each writing the rows of its own tiles only.
class BandMerge {
public:
    BandMerge(const std::vector<LaneMask>& masks, const BandGeometry& geometry,
              const PixelRows& rows, uint32_t edgePixel, uint32_t vertexPixel)
        : m_masks(masks), m_geometry(geometry), m_rows(rows), m_edgePixel(edgePixel),
          m_vertexPixel(vertexPixel) {}

    // Band `band`, of the stripe the masks hold.
    void Band(int32_t band) const;

private:
    const std::vector<LaneMask>& m_masks;
    const BandGeometry& m_geometry;
    const PixelRows& m_rows;
    uint32_t m_edgePixel;
    uint32_t m_vertexPixel;
};
