#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include "AddressSpace.h"
#include "GraphModelAccess.h"
#include "TestGraph.h"
#include "core/GraphDrawing.h"
#include "core/GraphDrawingPlan.h"
#include "core/GraphModel.h"
#include "core/TraceSurface.h"

namespace {

using Access = GraphModelAccess;

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

std::vector<std::string> Trace(const std::vector<Vertex>& vertices, SurfaceSize size,
                               const DisplayOptions& options = {}) {
    TestGraph graph(vertices);
    TraceSurface surface(size);
    DrawGraph(graph.model, options, surface);
    return surface.Lines();
}

// The dots' centres, read back from the trace.
std::vector<std::pair<int32_t, int32_t>> DotCentres(const std::vector<std::string>& trace) {
    std::vector<std::pair<int32_t, int32_t>> centres;
    for (const std::string& line : trace) {
        long long x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (std::sscanf(line.c_str(), "ellipse %lld %lld %lld %lld", &x1, &y1, &x2, &y2) == 4) {
            centres.emplace_back(static_cast<int32_t>((x1 + x2) / 2),
                                 static_cast<int32_t>((y1 + y2) / 2));
        }
    }
    return centres;
}

// --- positions: the worked examples -------------------------------------------------------

struct FitCase {
    const char* name;
    SurfaceSize size;
    std::vector<Vertex> vertices;
    std::vector<std::pair<int32_t, int32_t>> expected;
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}

class FitTest : public testing::TestWithParam<FitCase> {};

TEST_P(FitTest, PlacesVerticesAsWorkedOut) {
    const FitCase& c = GetParam();
    EXPECT_EQ(DotCentres(Trace(c.vertices, c.size)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    ClientAreas, FitTest,
    testing::Values(
        FitCase{"Wide1000x700",
                {1000, 700},
                {{0, 0}, {10, 5}, {5, 10}},
                {{185, 35}, {815, 350}, {500, 665}}},
        // S = 90.9: the fraction is kept and the product truncates to 95, not 96.
        FitCase{"Odd101", {101, 101}, {{0, 0}, {3, 3}}, {{5, 5}, {95, 95}}},
        // S = 179.1: truncated to 179 the offset would be 10 and every vertex one further.
        FitCase{"SideKeepsItsFraction199",
                {199, 199},
                {{0, 0}, {2, 2}, {1, 1}},
                {{9, 9}, {188, 188}, {98, 98}}},
        // kX = S / RX as a division: a multiply by 1 / RX would give 49 and 94.
        FitCase{"DivisionNotReciprocal",
                {100, 100},
                {{0, 0}, {3.5, 3.5}, {7, 7}},
                {{5, 5}, {50, 50}, {95, 95}}},
        FitCase{"PerAxisScale400", {400, 400}, {{0, 0}, {100, 1}}, {{20, 20}, {380, 380}}},
        FitCase{"NoFlip640x480",
                {640, 480},
                {{-2.5, 1}, {2.5, -1}, {0, 0}},
                {{104, 456}, {536, 24}, {320, 240}}},
        // Zero ranges: the middle of the square on that axis, trunc(off + S * 0.5).
        FitCase{"OneVertex", {1000, 700}, {{7, -3}}, {{500, 350}}},
        FitCase{"OneVertexOdd", {101, 101}, {{1, 1}}, {{50, 50}}},
        FitCase{"AllXEqual", {1000, 1000}, {{2, 0}, {2, 10}}, {{500, 50}, {500, 950}}},
        FitCase{"AllYEqual", {1000, 1000}, {{0, 4}, {10, 4}}, {{50, 500}, {950, 500}}},
        // Only y leaves 16 bits: S / RY overflows to inf for the tiny y range, so the top
        // vertex saturates (its dot's centre reads one below) and the other is NaN -> 0.
        FitCase{
            "OnlyYBeyond16Bits", {1000, 1000}, {{0, 0}, {1, 1e-307}}, {{50, 0}, {950, kMax - 1}}},
        // Degenerate client areas still place everything without faults.
        FitCase{"EmptyClient", {0, 0}, {{0, 0}, {1, 1}}, {{0, 0}, {0, 0}}},
        FitCase{"NegativeClient", {-100, -100}, {{0, 0}, {1, 1}}, {{-5, -5}, {-95, -95}}}),
    [](const testing::TestParamInfo<FitCase>& row) { return std::string(row.param.name); });

// --- extreme but finite input: every conversion saturates, NaN gives 0 --------------------

TEST(DrawGraphExtremes, HugeRangeGivesZeroScaleAndNaNToZero) {
    // RX = inf, kX = 0: (1e308 - -1e308) * 0 is NaN, so the right-most vertex lands on 0.
    const auto centres = DotCentres(Trace({{-1e308, 0}, {0, 0.5}, {1e308, 1}}, {1000, 1000}));
    ASSERT_EQ(centres.size(), 3u);
    EXPECT_EQ(centres[0], std::make_pair(50, 50));
    EXPECT_EQ(centres[1], std::make_pair(50, 500));
    EXPECT_EQ(centres[2], std::make_pair(0, 950));
}

TEST(DrawGraphExtremes, SubnormalRangeSaturatesCornersAndLabel) {
    // kX = 900 / 5e-324 = inf: 0 * inf is NaN -> 0, 5e-324 * inf = inf -> INT32_MAX.
    DisplayOptions options;
    options.bShowLabels = true;
    const auto trace = Trace({{0, 0}, {5e-324, 1, {0}}}, {1000, 1000}, options);
    const std::vector<std::string> expected = {
        "pen 255 0 0",
        "ellipse -1 49 1 51",
        "text 2 52 1",
        "ellipse 2147483646 949 2147483647 951",
        "text 2147483647 952 2",
        "pen 0 0 255",
        "line 2147483647 950 0 50",
    };
    EXPECT_EQ(trace, expected);
}

TEST(DrawGraphExtremes, NegativeSaturationAtTheLowEnd) {
    // A negative side makes kX = -inf: the far vertex goes to INT32_MIN and its box saturates;
    // the flat y axis puts both at trunc(-50 + -900 * 0.5) = -500.
    const auto trace = Trace({{0, 0}, {5e-324, 0}}, {-1000, -1000});
    ASSERT_EQ(trace.size(), 4u);
    EXPECT_EQ(trace[1], "ellipse -1 -501 1 -499");
    EXPECT_EQ(trace[2],
              "ellipse " + std::to_string(kMin) + " -501 " + std::to_string(kMin + 1) + " -499");
}

TEST(DrawGraphExtremes, HugeClientArea) {
    const auto centres = DotCentres(Trace({{0, 0}, {1, 1}}, {kMax, kMax}));
    const double S = kMax * 0.9;
    const auto off = static_cast<int32_t>((kMax - S) * 0.5);
    ASSERT_EQ(centres.size(), 2u);
    EXPECT_EQ(centres[0], std::make_pair(off, off));
    const auto far = static_cast<int32_t>(1.0 * (S / 1.0) + off);
    EXPECT_EQ(centres[1], std::make_pair(far, far));
}

TEST(DrawGraphExtremes, BoundingBoxUsesStrictComparisons) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN after vertex 0 never enters the box; the others fit as usual and the NaN one gets 0.
    EXPECT_EQ(DotCentres(Trace({{0, 0}, {nan, nan}, {1, 1}}, {1000, 1000})),
              (std::vector<std::pair<int32_t, int32_t>>{{50, 50}, {0, 0}, {950, 950}}));
    // A NaN at vertex 0 is the box: no comparison replaces it, every position is NaN -> 0.
    EXPECT_EQ(DotCentres(Trace({{nan, 0}, {0, 0}, {1, 1}}, {1000, 1000})),
              (std::vector<std::pair<int32_t, int32_t>>{{0, 50}, {0, 50}, {0, 950}}));
}

// --- what is drawn and in which order ------------------------------------------------------

const std::vector<Vertex> kSquare = {
    {0, 0, {1, 3, 2}}, {1, 0, {0, 2}}, {1, 1, {1, 3, 0}}, {0, 1, {2, 0}}};

TEST(DrawGraphOrder, SquareWithDiagonalFullTrace) {
    const std::vector<std::string> expected = {
        "pen 255 0 0",           "ellipse 49 49 51 51",
        "ellipse 949 49 951 51", "ellipse 949 949 951 951",
        "ellipse 49 949 51 951", "pen 0 0 255",
        "line 50 50 950 50",     "line 50 50 50 950",
        "line 50 50 950 950",    "line 950 50 50 50",
        "line 950 50 950 950",   "line 950 950 950 50",
        "line 950 950 50 950",   "line 950 950 50 50",
        "line 50 950 950 950",   "line 50 950 50 50",
    };
    EXPECT_EQ(Trace(kSquare, {1000, 1000}), expected);
}

TEST(DrawGraphOrder, EachLabelFollowsItsDotAndAllComeBeforeLines) {
    DisplayOptions options;
    options.bShowLabels = true;
    const std::vector<std::string> expected = {
        "pen 255 0 0",    "ellipse 49 49 51 51", "text 52 52 1",       "ellipse 949 949 951 951",
        "text 952 952 2", "pen 0 0 255",         "line 50 50 950 950",
    };
    EXPECT_EQ(Trace({{0, 0, {1}}, {1, 1}}, {1000, 1000}, options), expected);
}

TEST(DrawGraphOrder, LabelsOffDrawNoText) {
    for (const std::string& line : Trace(kSquare, {1000, 1000})) {
        EXPECT_NE(line.rfind("text", 0), 0u) << line;
    }
}

TEST(DrawGraphOrder, LabelsAreOneBasedDecimal) {
    DisplayOptions options;
    options.bShowLabels = true;
    std::vector<Vertex> vertices(12);
    for (int i = 0; i < 12; ++i) {
        vertices[static_cast<std::size_t>(i)] = {double(i), double(i)};
    }
    std::vector<std::string> labels;
    for (const std::string& line : Trace(vertices, {1000, 1000}, options)) {
        if (line.rfind("text ", 0) == 0) {
            labels.push_back(line.substr(line.rfind(' ') + 1));
        }
    }
    ASSERT_EQ(labels.size(), 12u);
    EXPECT_EQ(labels.front(), "1");
    EXPECT_EQ(labels[9], "10");
    EXPECT_EQ(labels.back(), "12");
}

TEST(DrawGraphOrder, EdgeListedAtBothEndsIsDrawnTwice) {
    const auto trace = Trace({{0, 0, {1}}, {1, 1, {0}}, {2, 0}}, {1000, 1000});
    const std::vector<std::string> expected = {
        "pen 255 0 0", "ellipse 49 49 51 51", "ellipse 499 949 501 951", "ellipse 949 49 951 51",
        "pen 0 0 255", "line 50 50 500 950",  "line 500 950 50 50",
    };
    EXPECT_EQ(trace, expected);
}

TEST(DrawGraphOrder, OutOfRangeNeighboursDrawNoLine) {
    // Slots as the reader stores them for 0, n + 1 and numbers beyond 32 bits.
    const auto trace = Trace({{0, 0, {-1, 1, 2, kMax, kMin, 0}}, {1, 1, {2, -2}}}, {1000, 1000});
    const std::vector<std::string> expected = {
        "pen 255 0 0", "ellipse 49 49 51 51", "ellipse 949 949 951 951",
        "pen 0 0 255", "line 50 50 950 950",  "line 50 50 50 50",
    };
    EXPECT_EQ(trace, expected);
}

// --- pens ------------------------------------------------------------------------------------

struct ColourCase {
    int32_t index;
    Rgb rgb;
};

void PrintTo(const ColourCase& c, std::ostream* os) {
    *os << "index " << c.index;
}

class ColourTest : public testing::TestWithParam<ColourCase> {};

TEST_P(ColourTest, IndexGivesColour) {
    const ColourCase& c = GetParam();
    EXPECT_EQ(ColourFromIndex(c.index), c.rgb);
}

INSTANTIATE_TEST_SUITE_P(Indexes, ColourTest,
                         testing::Values(ColourCase{0, {0, 0, 0}}, ColourCase{1, {255, 0, 0}},
                                         ColourCase{2, {0, 0, 255}}, ColourCase{3, {255, 0, 0}},
                                         ColourCase{-1, {255, 0, 0}}, ColourCase{kMax, {255, 0, 0}},
                                         ColourCase{kMin, {255, 0, 0}}));

TEST(DrawGraphPens, VertexPenThenEdgePenThenTheOldPenAgain) {
    TestGraph graph({{0, 0}, {1, 1}}); // no lines at all
    DisplayOptions options;
    options.nVertexColor = 0;
    options.nEdgeColor = 2;
    TraceSurface surface({1000, 1000});
    const Pen before{{10, 20, 30}, false};
    surface.SelectPen(before);
    DrawGraph(graph.model, options, surface);
    const std::vector<std::string> expected = {"pen 10 20 30", "pen 0 0 0", "ellipse 49 49 51 51",
                                               "ellipse 949 949 951 951", "pen 0 0 255"};
    EXPECT_EQ(surface.Lines(), expected);
    EXPECT_EQ(surface.RestoreCount(), 1u);
    EXPECT_EQ(surface.CurrentPen(), before);
}

TEST(DrawGraphPens, DefaultsAreRedDotsBlueLines) {
    const auto trace = Trace(kSquare, {1000, 1000});
    EXPECT_EQ(trace.front(), "pen 255 0 0");
    EXPECT_EQ(trace[5], "pen 0 0 255");
}

// --- nothing to draw -------------------------------------------------------------------------

TEST(DrawGraphNothing, NotLoadedDrawsNothingWhateverTheOptions) {
    GraphModel empty;
    DisplayOptions options;
    options.bShowLabels = true;
    TraceSurface surface({1000, 1000});
    DrawGraph(empty, options, surface);
    EXPECT_TRUE(surface.Lines().empty());
    EXPECT_EQ(surface.PenCount() + surface.RestoreCount(), 0u);

    // Half a model (one block missing) counts as not loaded.
    TestGraph graph(kSquare);
    double** coords = Access::Coords(graph.model);
    Access::Coords(graph.model) = nullptr;
    DrawGraph(graph.model, options, surface);
    Access::Coords(graph.model) = coords;
    VertexRecord* records = Access::Vertices(graph.model);
    Access::Vertices(graph.model) = nullptr;
    DrawGraph(graph.model, options, surface);
    Access::Vertices(graph.model) = records;
    EXPECT_TRUE(surface.Lines().empty());
    EXPECT_EQ(surface.PenCount() + surface.RestoreCount(), 0u);
}

TEST(DrawGraphNothing, NoVerticesDrawsNothing) {
    TestGraph graph(std::vector<Vertex>{});
    TraceSurface surface({1000, 1000});
    DrawGraph(graph.model, {}, surface);
    EXPECT_TRUE(surface.Lines().empty());
    EXPECT_EQ(surface.PenCount() + surface.RestoreCount(), 0u);
}

// --- the trace surface itself -------------------------------------------------------------

TEST(TraceSurfaceModes, StreamAndCountAgreeWithRecord) {
    TestGraph graph(kSquare);
    DisplayOptions options;
    options.bShowLabels = true;

    TraceSurface recorded({640, 480});
    DrawGraph(graph.model, options, recorded);
    std::string expected;
    for (const std::string& line : recorded.Lines()) {
        expected += line + "\n";
    }

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        TraceSurface streamed({640, 480}, file);
        DrawGraph(graph.model, options, streamed);
        EXPECT_TRUE(streamed.Lines().empty());
        EXPECT_TRUE(streamed.Finish());
    }
    std::string written(static_cast<std::size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    ASSERT_EQ(std::fread(written.data(), 1, written.size(), file), written.size());
    std::fclose(file);
    EXPECT_EQ(written, expected);

    std::ostringstream stream;
    {
        TraceSurface streamed({640, 480}, stream);
        DrawGraph(graph.model, options, streamed);
    }
    EXPECT_EQ(stream.str(), expected);

    TraceSurface counted = TraceSurface::Counting({640, 480});
    DrawGraph(graph.model, options, counted);
    EXPECT_TRUE(counted.Lines().empty());
    EXPECT_EQ(counted.PenCount(), 2u);
    EXPECT_EQ(counted.EllipseCount(), 4u);
    EXPECT_EQ(counted.TextCount(), 4u);
    EXPECT_EQ(counted.LineCount(), 10u);
    EXPECT_EQ(counted.RestoreCount(), 1u);
}

TEST(TraceSurfaceModes, LineStartsAtTheLastPoint) {
    TraceSurface surface({10, 10});
    surface.MoveTo(1, 2);
    surface.LineTo(3, 4);
    surface.LineTo(-5, 6);
    const std::vector<std::string> expected = {"line 1 2 3 4", "line 3 4 -5 6"};
    EXPECT_EQ(surface.Lines(), expected);
    EXPECT_EQ(surface.ClientSize().width, 10);
}

TEST(TraceSurfaceModes, FailedWriteIsReported) {
    std::FILE* full = std::fopen("/dev/full", "w");
    if (full == nullptr) {
        GTEST_SKIP() << "no /dev/full";
    }
    TestGraph graph(kSquare);
    bool ok = true;
    {
        TraceSurface streamed({1000, 1000}, full);
        DrawGraph(graph.model, {}, streamed);
        ok = streamed.Finish() && std::fflush(full) == 0;
    }
    std::fclose(full);
    EXPECT_FALSE(ok);
}

// --- zoom and pan ----------------------------------------------------------------------------

std::vector<std::string> ZoomedTrace(const std::vector<Vertex>& vertices, SurfaceSize size,
                                     const ViewTransform& view) {
    TestGraph graph(vertices);
    TraceSurface surface(size);
    DrawControl control;
    control.view = view;
    EXPECT_EQ(DrawGraph(graph.model, {}, surface, control), DrawStatus::Done);
    return surface.Lines();
}

std::vector<std::vector<long long>> TracedLines(const std::vector<std::string>& trace) {
    std::vector<std::vector<long long>> lines;
    for (const std::string& line : trace) {
        long long x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (std::sscanf(line.c_str(), "line %lld %lld %lld %lld", &x1, &y1, &x2, &y2) == 4) {
            lines.push_back({x1, y1, x2, y2});
        }
    }
    return lines;
}

TEST(DrawGraphZoom, PositionsComeFromTheCoordinates) {
    // 1000 x 1000: S = 900, offsets 50, scale 450. The third vertex is fitted at 50 + 450 / 1024
    // = 50.439453125, in the same pixel as the first; zoomed 1024 times it lies 450 pixels away.
    const std::vector<Vertex> vertices = {{0.0, 0.0}, {2.0, 2.0}, {0x1p-10, 0x1p-10}};
    const ViewTransform view{1024.0, -51200.0, -51200.0};
    const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 0}, {450, 450}};
    EXPECT_EQ(DotCentres(ZoomedTrace(vertices, {1000, 1000}, view)), expected); // (2, 2) culled
}

struct LongLineCase {
    const char* name;
    double scale;
    double t; // the point of the line shown at the view's centre, 0 at its first end
};

class LongLineTest : public testing::TestWithParam<LongLineCase> {};

TEST_P(LongLineTest, DrawnWhereTheTrueLineCrossesTheView) {
    // A line from (50, 50) to (950, 320) of the fitted 1000 x 1000 view, zoomed about one of its
    // points: its ends lie far beyond 32 bits, where saturated ends would bend it.
    const LongLineCase& c = GetParam();
    const std::vector<Vertex> vertices = {{0.0, 0.0, {1}}, {1.0, 0.3}, {1.0, 1.0}};
    const double px = 50.0 + 900.0 * c.t;
    const double py = 50.0 + 270.0 * c.t;
    const ViewTransform view{c.scale, 500.0 - px * c.scale, 500.0 - py * c.scale};
    const auto lines = TracedLines(ZoomedTrace(vertices, {1000, 1000}, view));
    ASSERT_EQ(lines.size(), 1u);
    const auto& l = lines[0];
    for (const long long v : l) {
        EXPECT_GE(v, -64);
        EXPECT_LE(v, 1064);
    }
    // The true line through (500, 500) with slope 0.3; the drawn one within a pixel of it
    // wherever it crosses the view.
    ASSERT_NE(l[0], l[2]);
    const double slope = double(l[3] - l[1]) / double(l[2] - l[0]);
    const long long from = std::max<long long>(0, std::min(l[0], l[2]));
    const long long to = std::min<long long>(1000, std::max(l[0], l[2]));
    EXPECT_LE(from, 500);
    EXPECT_EQ(to, 1000);
    for (long long x = from; x <= to; x += 10) {
        const double drawn = double(l[1]) + slope * double(x - l[0]);
        EXPECT_NEAR(drawn, 500.0 + 0.3 * double(x - 500), 1.0) << "x " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Zooms, LongLineTest,
                         testing::Values(LongLineCase{"Middle2e20", 1048576.0, 0.5},
                                         LongLineCase{"Middle2e30", 1073741824.0, 0.37},
                                         LongLineCase{"FromItsStart", 16777216.0, 0.0},
                                         LongLineCase{"Shallow", 300.0, 0.61}),
                         [](const testing::TestParamInfo<LongLineCase>& row) {
                             return std::string(row.param.name);
                         });

// A line from a vertex far outside the view to one inside it ends exactly at the inner
// vertex's dot. Zoomed about a vertex near the left of the fit, with the other end at the far
// right: the difference of their real positions is rounded to the far end's precision, so the
// inner end worked out again from the far one along the line would fall a pixel off.
struct DeepZoomCase {
    const char* name;
    double near;   // the inner vertex's coordinate along the axis, 0 to 1
    double scale;  // the zoom
    double offset; // the pan along that axis: the inner vertex just below x = 700
    bool alongY;   // the line runs down rather than across
};

void PrintTo(const DeepZoomCase& c, std::ostream* os) {
    *os << c.name;
}

class DeepZoomLine : public testing::TestWithParam<DeepZoomCase> {};

TEST_P(DeepZoomLine, EndsAtTheDotOfItsInnerVertex) {
    const DeepZoomCase& c = GetParam();
    // Vertex 0 lists vertex 1; vertex 2 sets the box's low corner. The other axis: every
    // vertex at 0.5 but vertex 2, fitted at 500 and panned to 400.
    auto at = [&](double along, double across) {
        return c.alongY ? std::pair{across, along} : std::pair{along, across};
    };
    const auto [ax, ay] = at(1.0, 0.5);
    const auto [bx, by] = at(c.near, 0.5);
    const auto [cx, cy] = at(0.0, 0.0);
    const auto [dx, dy] = at(0.0, 1.0);
    const std::vector<Vertex> vertices = {{ax, ay, {1}}, {bx, by}, {cx, cy}, {dx, dy}};
    const double across = 400.0 - 500.0 * c.scale;
    const ViewTransform view = c.alongY ? ViewTransform{c.scale, across, c.offset}
                                        : ViewTransform{c.scale, c.offset, across};
    const std::vector<std::string> trace = ZoomedTrace(vertices, {1000, 1000}, view);
    const auto dots = DotCentres(trace);
    ASSERT_EQ(dots.size(), 1u) << "only the inner vertex is in the view";
    const auto lines = TracedLines(trace);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(dots[0], (std::pair<int32_t, int32_t>{c.alongY ? 400 : 699, c.alongY ? 699 : 400}));
    EXPECT_EQ(lines[0][2], dots[0].first);
    EXPECT_EQ(lines[0][3], dots[0].second);
}

INSTANTIATE_TEST_SUITE_P(
    Zooms, DeepZoomLine,
    testing::Values(DeepZoomCase{"Across2e20", 0.0123, 0x1p20, -0x1.e88dfe28f5c30p+25, false},
                    DeepZoomCase{"Down2e20", 0.0123, 0x1p20, -0x1.e88dfe28f5c30p+25, true},
                    DeepZoomCase{"Across1e9", 0.001, 1e9, -0x1.7b3c0b4880008p+35, false},
                    DeepZoomCase{"Down1e9", 0.001, 1e9, -0x1.7b3c0b4880008p+35, true}),
    [](const testing::TestParamInfo<DeepZoomCase>& row) { return std::string(row.param.name); });

TEST(DrawGraphZoom, NothingOutsideTheViewIsDrawn) {
    // A grid whose every line and dot lies far right of the zoomed view.
    std::vector<Vertex> vertices;
    for (int i = 0; i < 400; ++i) {
        std::vector<int32_t> neighbours;
        if (i % 20 != 19) {
            neighbours.push_back(i + 1);
        }
        if (i + 20 < 400) {
            neighbours.push_back(i + 20);
        }
        vertices.emplace_back(i % 20, i / 20, neighbours);
    }
    const auto trace = ZoomedTrace(vertices, {640, 480}, {64.0, 5e6, 0.0});
    for (const std::string& line : trace) {
        EXPECT_EQ(line.rfind("pen ", 0), 0u) << line;
    }
}

// Vertices on a spiral, so that positions differ in both axes all over the table.
std::vector<Vertex> Spiral(int32_t n) {
    std::vector<Vertex> vertices;
    vertices.reserve(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const double t = i * 0.001;
        vertices.emplace_back(t * std::cos(t), t * std::sin(t));
    }
    return vertices;
}

struct TableCase {
    int32_t vertices;
    SurfaceSize client;
    bool small; // every position fits in 16 bits
    int threads;
};

class PositionTables : public ::testing::TestWithParam<TableCase> {};

// Small tables come from the heap, large ones are mapped: every entry is the vertex's Place.
TEST_P(PositionTables, HoldEveryPlace) {
    const TableCase c = GetParam();
    TestGraph graph(Spiral(c.vertices));
    drawing::DrawingPlan plan;
    ASSERT_EQ(plan.Prepare(graph.model, c.client, {}, c.threads), DrawStatus::Done);
    ASSERT_EQ(plan.Count(), c.vertices);
    ASSERT_EQ(plan.SmallPositions() != nullptr, c.small);
    ASSERT_EQ(plan.Positions() != nullptr, !c.small);
    for (int32_t i = 0; i < c.vertices; ++i) {
        const drawing::Point p = plan.Place(i);
        const drawing::Point q =
            c.small ? drawing::Point{plan.SmallPositions()[i].x, plan.SmallPositions()[i].y}
                    : plan.Positions()[i];
        ASSERT_TRUE(p.x == q.x && p.y == q.y) << "vertex " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PositionTables,
                         ::testing::Values(TableCase{1000, {900, 700}, true, 1},
                                           TableCase{70000, {900, 700}, true, 7},
                                           TableCase{700000, {900, 700}, true, 1},
                                           TableCase{700000, {900, 700}, true, 7},
                                           TableCase{700000, {60000, 50000}, false, 7}));

// With no memory for a large table, mapped or from the heap, the plan says so and holds
// nothing; with memory again it is built.
int PrepareUnderLimit() {
    // Large blocks mapped and unmapped one by one, so that no freed one lies in the heap.
    if (::mallopt(M_MMAP_THRESHOLD, 64 * 1024) != 1)
        return 1;
    TestGraph graph(Spiral(700000));
    drawing::DrawingPlan plan;
    rlimit old{};
    if (::getrlimit(RLIMIT_AS, &old) != 0)
        return 2;
    const std::size_t used = AddressSpaceBytes();
    if (used == 0)
        return 3;
    const rlimit tight{used + (std::size_t{1} << 20), old.rlim_max};
    if (::setrlimit(RLIMIT_AS, &tight) != 0)
        return 4;
    const DrawStatus failed = plan.Prepare(graph.model, {900, 700}, {}, 1);
    if (failed != DrawStatus::OutOfMemory || !plan.Empty() || plan.SmallPositions() != nullptr)
        return 5;
    if (::setrlimit(RLIMIT_AS, &old) != 0)
        return 6;
    if (plan.Prepare(graph.model, {900, 700}, {}, 1) != DrawStatus::Done ||
        plan.SmallPositions() == nullptr)
        return 7;
    return 0;
}

TEST(PositionTablesDeathTest, WithoutMemoryTheDrawingIsOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator neither takes the heap's options nor fits a tight "
                    "address-space limit";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(PrepareUnderLimit()), ::testing::ExitedWithCode(0), "");
}

} // namespace
