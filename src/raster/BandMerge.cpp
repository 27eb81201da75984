#include "raster/BandMerge.h"

#include <algorithm>
#include <bit>
#include <cassert>

namespace {

// The OR of every lane's tiles in a row of tiles, `row(mask)` the first of them.
template <typename Row>
void Gather(const std::vector<LaneMask>& masks, std::vector<uint64_t>& into, const Row& row) {
    const std::size_t across = into.size();
    std::copy_n(row(masks[0]), across, into.data());
    for (std::size_t l = 1; l < masks.size(); ++l) {
        const uint64_t* from = row(masks[l]);
        for (std::size_t t = 0; t < across; ++t) {
            into[t] |= from[t];
        }
    }
}

// Gives the pixels of the bits of `bits` `pixel`, in tile t of the row of tiles from `top`.
void Put(uint8_t* top, int64_t stride, std::size_t t, uint64_t bits, uint32_t pixel) {
    for (; bits != 0; bits &= bits - 1) {
        const int bit = std::countr_zero(bits);
        reinterpret_cast<uint32_t*>(top + (bit >> 3) * stride)[t * 8 + (bit & 7)] = pixel;
    }
}

} // namespace

void BandMerge::Band(int32_t band) const {
    const auto [rowLo, rowHi] = m_geometry.BandRows(band);
    // Each band writes the rows of its own tiles only, the bands at once: none may begin
    // inside a tile another one writes.
    assert(rowLo % 8 == 0);
    const bool dotsInMasks = m_geometry.DotsInMasks();
    const auto across = std::size_t(m_geometry.Across());
    const int64_t stride = m_rows.stride;
    std::vector<uint64_t> merged(across);
    std::vector<uint64_t> dots(dotsInMasks ? across : 0);
    for (int64_t tileY = rowLo >> 3; tileY * 8 < rowHi; ++tileY) {
        Gather(m_masks, merged, [&](const LaneMask& m) { return m.TileRow(tileY); });
        if (dotsInMasks) {
            Gather(m_masks, dots, [&](const LaneMask& m) { return m.DotRow(tileY); });
        }
        uint8_t* const top = m_rows.bits + tileY * 8 * stride;
        for (std::size_t t = 0; t < across; ++t) {
            if (dotsInMasks) {
                Put(top, stride, t, dots[t] & ~merged[t], m_vertexPixel);
            }
            Put(top, stride, t, merged[t], m_edgePixel);
        }
    }
}
