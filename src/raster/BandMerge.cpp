#include "raster/BandMerge.h"

#include <algorithm>
#include <bit>
#include <cassert>

template <typename Row> void BandMerge::Gather(std::vector<uint64_t>& into, const Row& row) const {
    const std::size_t across = into.size();
    std::copy_n(row(m_masks[0]), across, into.data());
    for (std::size_t l = 1; l < m_masks.size(); ++l) {
        const uint64_t* from = row(m_masks[l]);
        for (std::size_t t = 0; t < across; ++t) {
            into[t] |= from[t];
        }
    }
}

void BandMerge::Put(uint8_t* top, std::size_t t, uint64_t bits, uint32_t pixel) const {
    for (; bits != 0; bits &= bits - 1) {
        const int bit = std::countr_zero(bits);
        reinterpret_cast<uint32_t*>(top + (bit >> 3) * m_rows.stride)[t * 8 + (bit & 7)] = pixel;
    }
}

void BandMerge::Band(int32_t band) const {
    const auto [rowLo, rowHi] = m_geometry.BandRows(band);
    // Each band writes the rows of its own tiles only, the bands at once: none may begin
    // inside a tile another one writes.
    assert(rowLo % 8 == 0);
    const bool dotsInMasks = m_geometry.DotsInMasks();
    const auto across = std::size_t(m_geometry.Across());
    std::vector<uint64_t> merged(across);
    std::vector<uint64_t> dots(dotsInMasks ? across : 0);
    for (int64_t tileY = rowLo >> 3; tileY * 8 < rowHi; ++tileY) {
        Gather(merged, [&](const LaneMask& m) { return m.TileRow(tileY); });
        if (dotsInMasks) {
            Gather(dots, [&](const LaneMask& m) { return m.DotRow(tileY); });
        }
        uint8_t* const top = m_rows.bits + tileY * 8 * m_rows.stride;
        for (std::size_t t = 0; t < across; ++t) {
            if (dotsInMasks) {
                Put(top, t, dots[t] & ~merged[t], m_vertexPixel);
            }
            Put(top, t, merged[t], m_edgePixel);
        }
    }
}
