#pragma once

#include <algorithm>
#include <cstdint>

#include "core/GraphDrawingPlan.h"

namespace raster {

// Calls visit(x, y) for each pixel of RasterSurface's 2 x 2 dot at p (the pixels left of and
// above p) in a `width` wide image and the rows [rowLo, rowHi).
template <typename Visit>
void ForEachDotPixel(drawing::Point p, int32_t width, int32_t rowLo, int32_t rowHi,
                     const Visit& visit) {
    const int64_t left = int64_t(p.x) - 1;
    const int64_t top = int64_t(p.y) - 1;
    for (int64_t y = std::max<int64_t>(top, rowLo); y <= top + 1 && y < rowHi; ++y) {
        for (int64_t x = std::max<int64_t>(left, 0); x <= left + 1 && x < width; ++x) {
            visit(x, y);
        }
    }
}

} // namespace raster
