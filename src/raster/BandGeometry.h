#pragma once

#include <cstddef>
#include <cstdint>

// How one parallel drawing is cut up: the image into bands of rows, each of whole tiles of 8
// rows, and into stripes of whole bands, as many rows as the lanes' masks may hold at once; the
// vertices into chunks for the dots' sort and for the lines; the lines' work into lanes.
class BandGeometry {
public:
    // Vertices a task of the line pass takes.
    static constexpr int64_t kLineChunk = 4096;

    // Rows [lo, hi).
    struct Span {
        int32_t lo, hi;
    };

    // For `vertices` vertices drawn into a width x height image over `threads` tasks, the lines'
    // masks with a second mask for the dots when `dotsInMasks`.
    BandGeometry(int32_t width, int32_t height, int64_t vertices, int threads, bool dotsInMasks);

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    int32_t Bands() const { return m_bands; }
    int32_t Stripes() const { return m_stripes; }
    int64_t SortChunks() const { return m_sortChunks; }
    int64_t LineChunks() const { return m_lineChunks; }
    int32_t Lanes() const { return m_lanes; }
    bool DotsInMasks() const { return m_dotsInMasks; }
    // Tiles across the image, and a lane's mask for one stripe: its tiles and its blocks of
    // 8 x 8 tiles.
    int64_t Across() const { return m_across; }
    std::size_t MaskTiles() const;
    std::size_t MaskBlocks() const;

    // The band that holds `row`, rows above and below the image those of the first and last.
    int32_t BandOf(int64_t row) const;
    Span BandRows(int32_t band) const;
    Span StripeRows(int32_t stripe) const;
    // The bands [first, end) that make up a stripe.
    int32_t FirstBand(int32_t stripe) const;
    int32_t EndBand(int32_t stripe) const;

private:
    int64_t StripeTileRows() const { return (m_stripeRows + 7) / 8; }

    int32_t m_width;
    int32_t m_height;
    int32_t m_bandRows = 8;
    int32_t m_bands = 1;
    int32_t m_stripeRows = 8;
    int32_t m_stripes = 1;
    int64_t m_sortChunks = 1;
    int64_t m_lineChunks = 1;
    int32_t m_lanes = 1;
    int64_t m_across = 1;
    bool m_dotsInMasks;
};
