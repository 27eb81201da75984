/*
 * Steps the line to each neighbour within three pixels when Table is first called, keeping each
 * line as a 64-bit mask.
 */
#include "raster/ShortLineSquares.h"

#include "raster/LineRaster.h"

namespace {

ShortLineSquares MakeShortLineSquares() {
    constexpr int kNear = ShortLineSquares::kNear;
    ShortLineSquares squares;
    for (int dy = -kNear; dy <= kNear; ++dy) {
        for (int dx = -kNear; dx <= kNear; ++dx) {
            const raster::LineSteps steps = raster::StepsBetween(0, 0, dx, dy);
            uint64_t bits = 0;
            raster::ForEachPixel(steps, steps.first, steps.end, [&](int64_t x, int64_t y) {
                // Adding kNear keeps the shift from going negative: (-3, -3) is bit 0, (0, 0) bit
                // 27, (3, 3) bit 54.
                bits |= uint64_t{1} << ((y + kNear) * 8 + x + kNear);
            });
            squares.square[(dy + kNear) * ShortLineSquares::kSide + dx + kNear] = bits;
        }
    }
    return squares;
}

} // namespace

const ShortLineSquares& ShortLineSquares::Table() {
    static const ShortLineSquares table = MakeShortLineSquares();
    return table;
}
