#pragma once

#include <cstdint>

// The pixels of the line from a point to each point at most kNear pixels away each way, as a
// square about the first: the row dy + kNear in byte dy + kNear, the column dx + kNear at bit
// dx + kNear of it. They are stepped as any other line is (StepsBetween), and the stepping does
// not depend on where the line starts, so one 7 x 7 table serves every vertex.
class ShortLineSquares {
public:
    static constexpr int kNear = 3;
    static constexpr int kSide = 2 * kNear + 1; // within the 8 x 8 bits of a word
    // RasterSurface's 2 x 2 dot in such a square: the pixels left of and above its point.
    static constexpr uint64_t kDot = uint64_t{0x03u << (kNear - 1)} << ((kNear - 1) * 8) |
                                     uint64_t{0x03u << (kNear - 1)} << (kNear * 8);

    // The table, worked out once.
    static const ShortLineSquares& Table();

    // ORs the square of pixels about (px, py) (row j of it in byte j, column i at bit i), all
    // of them inside the image and the stripe, into the mask through `put` (tile, bits): it
    // lies in at most 2 x 2 tiles. Inlined in every use: it is called for every vertex.
    template <typename Visit>
    [[gnu::always_inline]] static void Put(int32_t px, int32_t py, uint64_t square,
                                           const Visit& put) {
        constexpr uint64_t kBytes = 0x0101010101010101u;
        // The square's left column and top row are the point - kNear, in the tiles left of and
        // above those of the point - kNear + 8; from -kNear on.
        const int64_t x = int64_t{px} + (8 - kNear);
        const int64_t y = int64_t{py} + (8 - kNear);
        const int64_t tileX = (x >> 3) - 1;
        const int64_t tileY = (y >> 3) - 1;
        const auto ox = unsigned(x & 7);
        const auto oy = unsigned(y & 7) * 8;
        const uint64_t left = (square << ox) & (kBytes * ((0xffu << ox) & 0xffu));
        const uint64_t right = (square >> (8 - ox)) & (kBytes * ((1u << ox) - 1));
        // Words outside the image and the stripe have no bits.
        auto some = [&](int64_t tx, int64_t ty, uint64_t bits) {
            if (bits != 0) {
                put(tx, ty, bits);
            }
        };
        some(tileX, tileY, left << oy);
        some(tileX + 1, tileY, right << oy);
        some(tileX, tileY + 1, (left >> 1) >> (63 - oy));
        some(tileX + 1, tileY + 1, (right >> 1) >> (63 - oy));
    }

    uint64_t square[kSide * kSide] = {};
};
