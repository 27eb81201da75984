#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>

#include "raster/BandGeometry.h"

// The cut of a parallel drawing into bands and stripes. The bands are merged at once, each
// writing whole tiles of 8 rows, and a lane's mask starts with its stripe: the drawing is free
// of races only while every band and stripe starts on a multiple of 8 and a stripe is whole
// bands. The debug build asserts it where it is relied on; these cases hold it in every build.

namespace {

struct Cut {
    const char* name;
    int32_t width, height;
    int64_t vertices;
    int threads;
    bool dotsInMasks;
};
void PrintTo(const Cut& cut, std::ostream* out) {
    *out << cut.name;
}

class BandGeometryCut : public ::testing::TestWithParam<Cut> {};

TEST_P(BandGeometryCut, BandsAndStripesStartOnWholeTilesAndCoverTheImage) {
    const Cut& cut = GetParam();
    const BandGeometry g(cut.width, cut.height, cut.vertices, cut.threads, cut.dotsInMasks);
    ASSERT_GE(g.Bands(), 1);
    int32_t row = 0;
    for (int32_t b = 0; b < g.Bands(); ++b) {
        const BandGeometry::Span rows = g.BandRows(b);
        EXPECT_EQ(rows.lo, row) << "band " << b;
        EXPECT_EQ(rows.lo % 8, 0) << "band " << b;
        EXPECT_LT(rows.lo, rows.hi) << "band " << b;
        EXPECT_EQ(g.BandOf(rows.lo), b);
        EXPECT_EQ(g.BandOf(rows.hi - 1), b);
        row = rows.hi;
    }
    EXPECT_EQ(row, cut.height);
    EXPECT_EQ(g.BandOf(-3), 0);
    EXPECT_EQ(g.BandOf(int64_t{cut.height} + 3), g.Bands() - 1);

    ASSERT_GE(g.Stripes(), 1);
    row = 0;
    int32_t band = 0;
    for (int32_t s = 0; s < g.Stripes(); ++s) {
        const BandGeometry::Span rows = g.StripeRows(s);
        EXPECT_EQ(rows.lo, row) << "stripe " << s;
        EXPECT_EQ(rows.lo % 8, 0) << "stripe " << s;
        // Whole bands, the next ones in turn.
        EXPECT_EQ(g.FirstBand(s), band) << "stripe " << s;
        ASSERT_LT(g.FirstBand(s), g.EndBand(s)) << "stripe " << s;
        EXPECT_EQ(g.BandRows(g.FirstBand(s)).lo, rows.lo) << "stripe " << s;
        EXPECT_EQ(g.BandRows(g.EndBand(s) - 1).hi, rows.hi) << "stripe " << s;
        band = g.EndBand(s);
        row = rows.hi;
    }
    EXPECT_EQ(row, cut.height);
    EXPECT_EQ(band, g.Bands());
    // A lane's mask holds the tiles of the tallest stripe.
    EXPECT_GE(int64_t(g.MaskTiles()), g.Across() * ((g.StripeRows(0).hi + 7) / 8));
    EXPECT_EQ(g.Across(), (int64_t{cut.width} + 7) / 8);
}

TEST_P(BandGeometryCut, LinesAndLanesCoverTheVertices) {
    const Cut& cut = GetParam();
    const BandGeometry g(cut.width, cut.height, cut.vertices, cut.threads, cut.dotsInMasks);
    EXPECT_GE(g.LineChunks() * BandGeometry::kLineChunk, cut.vertices);
    EXPECT_LT((g.LineChunks() - 1) * BandGeometry::kLineChunk, cut.vertices);
    EXPECT_GE(g.Lanes(), 1);
    EXPECT_LE(g.Lanes(), std::max(1, cut.threads));
    EXPECT_LE(g.Lanes(), g.LineChunks());
    EXPECT_GE(g.SortChunks(), 1);
    EXPECT_LE(g.SortChunks(), 2 * int64_t{std::max(1, cut.threads)});
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, BandGeometryCut,
    ::testing::Values(Cut{"OnePixel", 1, 1, 1, 1, true}, Cut{"Small", 7, 9, 10, 3, false},
                      Cut{"FullHdAllCores", 1920, 1080, 1000000, 15, true},
                      Cut{"FullHdTwoLabelled", 1920, 1080, 1000000, 2, false},
                      Cut{"OddHeightOneThread", 1000, 1001, 5000, 1, true},
                      Cut{"ShorterThanBands", 800, 13, 1000000, 15, true},
                      // Masks beyond the budget: stripes of one band and of several.
                      Cut{"WideTallOneBandAStripe", 65536, 20000, 1000000, 15, true},
                      Cut{"TallStripesOfBands", 2000, 30001, 1000000, 4, false},
                      Cut{"Largest", 32767, 32767, 100000, 64, true}),
    [](const ::testing::TestParamInfo<Cut>& row) { return std::string(row.param.name); });

} // namespace
