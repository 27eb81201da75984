/*
 * Sets up a lane's tile memory: Allocate once, then Start for each stripe, which clears the tiles
 * and recounts the blocks.
 */
#include "raster/LaneMask.h"

#include <algorithm>
#include <cassert>

// The arrays are left uninitialised, as Start fills the part it uses; the sizes must cover the
// largest stripe.
void LaneMask::Allocate(std::size_t tiles, std::size_t blocks, bool dots) {
    m_tiles.reset(new uint64_t[tiles]);
    m_left.reset(new uint8_t[blocks]);
    if (dots) {
        m_dots.reset(new uint64_t[tiles]);
    }
}

void LaneMask::Start(int64_t across, int32_t rowLo, int32_t rows, std::atomic<uint8_t>* anyFull) {
    // A tile's word holds 8 rows: a stripe that began inside a tile would share its words
    // with the stripe before.
    assert(rowLo % 8 == 0);
    m_anyFull = anyFull;
    m_across = int32_t(across);
    m_tileRowLo = rowLo >> 3;
    const int32_t down = (rows + 7) >> 3;
    std::fill_n(m_tiles.get(), std::size_t(across * down), uint64_t{0});
    if (m_dots) {
        std::fill_n(m_dots.get(), std::size_t(across * down), uint64_t{0});
    }
    m_blocksAcross = (m_across + 7) >> 3;
    // Blocks at the edges count only the tiles they have: 10 tiles across and 8 down give 64 and
    // 16.
    for (int32_t by = 0; by * 8 < down; ++by) {
        for (int32_t bx = 0; bx < m_blocksAcross; ++bx) {
            m_left[std::size_t(by * m_blocksAcross + bx)] =
                uint8_t(std::min(8, m_across - bx * 8) * std::min(8, down - by * 8));
        }
    }
}
