#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// One lane's lines in the current stripe of rows, in tiles of 8 x 8 pixels, one word each: a
// line's next pixels mostly fall in the tile of the last, whichever way it runs. Blocks of 8 x 8
// tiles count their tiles still short of full, so that a long line passes over a full block
// (random graphs fill the whole mask early) at one look. A block full in one lane is marked
// for all: the merge gives its every pixel the line colour whatever the other lanes have there,
// so they pass over it too.
class LaneMask {
public:
    static constexpr uint64_t kFull = ~uint64_t{0};

    void Allocate(std::size_t tiles, std::size_t blocks, bool dots);
    // Clears the tiles of the rows [rowLo, rowLo + rows), rowLo a multiple of 8.
    // `anyFull` holds a flag for every block, cleared, shared by the lanes of the stripe.
    void Start(int64_t across, int32_t rowLo, int32_t rows, std::atomic<uint8_t>* anyFull);
    static uint64_t Bit(int64_t x, int64_t y) { return uint64_t{1} << ((y & 7) << 3 | (x & 7)); }
    uint64_t& Tile(int64_t tileX, int64_t tileY) const {
        return m_tiles[std::size_t((tileY - m_tileRowLo) * m_across + tileX)];
    }
    uint64_t TileAt(int64_t tileX, int64_t tileY) const { return Tile(tileX, tileY); }
    void Or(int64_t tileX, int64_t tileY, uint64_t bits) const {
        uint64_t& tile = Tile(tileX, tileY);
        const uint64_t was = tile;
        tile = was | bits;
        if ((was | bits) == kFull && was != kFull) {
            const std::size_t block = Block(tileX, tileY);
            if (--m_left[block] == 0) {
                m_anyFull[block].store(1, std::memory_order_relaxed);
            }
        }
    }
    void Set(int64_t x, int64_t y) const { Or(x >> 3, y >> 3, Bit(x, y)); }
    // Whether the block of tiles holding tile (tileX, tileY) is full in any lane.
    bool BlockFull(int64_t tileX, int64_t tileY) const {
        return m_anyFull[Block(tileX, tileY)].load(std::memory_order_relaxed) != 0;
    }
    int64_t TileRowLo() const { return m_tileRowLo; }
    const uint64_t* TileRow(int64_t tileY) const { return &Tile(0, tileY); }
    // The dots, when they are drawn with the lines: the same tiles, of the dots' colour.
    uint64_t& DotTile(int64_t tileX, int64_t tileY) const {
        return m_dots[std::size_t((tileY - m_tileRowLo) * m_across + tileX)];
    }
    const uint64_t* DotRow(int64_t tileY) const { return m_dots ? &DotTile(0, tileY) : nullptr; }

    // Sets the pixels of majors [a, b) of a line from the 16.16 minor coordinate `minor` on, eight
    // majors at a time: with at most one pixel of minor a major, those fall in one tile or in it
    // and the one beside it, so they are gathered in two words, then written. Where those tiles are
    // full already (dense drawings, long lines) the eight are passed over, and the 64 majors of
    // a block of tiles where the blocks they cross are full.
    template <bool yMajor> void PlotRun(int64_t a, int64_t b, int64_t minor, int64_t step) {
        const int64_t side = step < 0 ? -1 : 1;
        // Blocks start at the stripe's first row, and at column 0.
        const int64_t base = yMajor ? TileRowLo() * 8 : 0;
        auto tileAt = [&](int64_t minorTile, int64_t majorTile) {
            return yMajor ? TileAt(minorTile, majorTile) : TileAt(majorTile, minorTile);
        };
        auto blockFull = [&](int64_t minorTile, int64_t majorTile) {
            return yMajor ? BlockFull(minorTile, majorTile) : BlockFull(majorTile, minorTile);
        };
        for (int64_t m = a; m < b;) {
            const int64_t runEnd = std::min(b, base + ((m - base) | 63) + 1);
            {
                // The minor coordinate moves at most a pixel a major: the run crosses at most
                // two blocks.
                const int64_t tile = minor >> 19;
                const int64_t lastTile = (minor + (runEnd - 1 - m) * step) >> 19;
                if (blockFull(tile, m >> 3) && blockFull(lastTile, m >> 3)) {
                    minor += (runEnd - m) * step;
                    m = runEnd;
                    continue;
                }
            }
            while (m < runEnd) {
                const int64_t blockEnd = std::min(runEnd, (m | 7) + 1);
                const int64_t tile = minor >> 19;
                const int64_t lastTile = (minor + (blockEnd - 1 - m) * step) >> 19;
                const int64_t majorTile = m >> 3;
                if (tileAt(tile, majorTile) == kFull &&
                    (lastTile == tile || tileAt(lastTile, majorTile) == kFull)) {
                    minor += (blockEnd - m) * step;
                    m = blockEnd;
                    continue;
                }
                uint64_t here = 0;
                uint64_t beside = 0;
                for (; m < blockEnd; ++m) {
                    const int64_t p = minor >> 16;
                    const uint64_t bit = yMajor ? Bit(p, m) : Bit(m, p);
                    const uint64_t away = uint64_t{0} - uint64_t((p >> 3) != tile);
                    here |= bit & ~away;
                    beside |= bit & away;
                    minor += step;
                }
                if (yMajor) {
                    Or(tile, majorTile, here);
                    if (beside != 0) {
                        Or(tile + side, majorTile, beside);
                    }
                } else {
                    Or(majorTile, tile, here);
                    if (beside != 0) {
                        Or(majorTile, tile + side, beside);
                    }
                }
            }
        }
    }

private:
    std::size_t Block(int64_t tileX, int64_t tileY) const {
        return std::size_t(((tileY - m_tileRowLo) >> 3) * m_blocksAcross + (tileX >> 3));
    }

    std::unique_ptr<uint64_t[]> m_tiles;
    std::unique_ptr<uint64_t[]> m_dots;
    std::atomic<uint8_t>* m_anyFull = nullptr;
    std::unique_ptr<uint8_t[]> m_left; // a block's tiles not yet full
    int32_t m_across = 0;
    int32_t m_tileRowLo = 0;
    int32_t m_blocksAcross = 0;
};
