/*
 * Checks a grid index over a graph's vertices, and the picking and placing of vertices that use
 * it, against slower answers worked out here. Point sets go through TestGraph into
 * VertexIndex::Build, and cells, levels and rectangle queries are then compared with plain scans
 * of the same vertices. Picks are compared with a scan over a drawing plan's placements and with a
 * table of hand-worked pointer positions. Device positions are compared with the ellipses of a
 * traced drawing. Queries and picks take the model as well as the index, so the two must belong
 * together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "TestGraph.h"
#include "core/GraphDrawing.h"
#include "core/GraphDrawingPlan.h"
#include "core/TraceSurface.h"
#include "core/VertexIndex.h"
#include "core/VertexPick.h"
#include "core/WorkerPool.h"

namespace {

// Point sets that stress a uniform grid: even, clustered, piled on one point, on a line, with
// extreme magnitudes.
enum class Spread { Uniform, Clusters, Coincident, FlatX, FlatY, Huge, Tiny, Integers };

struct Shape {
    const char* name;
    Spread spread;
    int32_t n;
};

// GoogleTest prints a parameter through this operator, so a failure shows the shape's name instead
// of its raw bytes.
std::ostream& operator<<(std::ostream& out, const Shape& shape) {
    return out << shape.name;
}

// Makes shape.n points that depend only on the shape and the seed, so a failure can be repeated.
// Every point starts as a draw from the unit square, which the switch then scales, moves or
// flattens.
std::vector<Vertex> Points(const Shape& shape, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Vertex> vertices;
    for (int32_t i = 0; i < shape.n; ++i) {
        double x = unit(random);
        double y = unit(random);
        switch (shape.spread) {
        case Spread::Uniform:
            x = 100 * x - 30;
            y = 50 * y + 7;
            break;
        // Three tiny squares, 0.001 wide, near (0, 0), (1000, -500) and (2000, -1000): nearly all
        // of the bounding box is empty and the vertices crowd into a few cells.
        case Spread::Clusters: {
            const int c = static_cast<int>(random() % 3);
            x = c * 1000.0 + x * 1e-3;
            y = c * -500.0 + y * 1e-3;
            break;
        }
        // Four points in five sit exactly on (2, 3), which no finer grid could separate. With 3000
        // points that is 2400 on one spot and 600 spread over the unit square.
        case Spread::Coincident:
            x = i % 5 == 0 ? x : 2.0;
            y = i % 5 == 0 ? y : 3.0;
            break;
        // The box has no width here, so a column cannot be found by dividing by the width. FlatY
        // does the same to the rows.
        case Spread::FlatX:
            x = 4.0;
            break;
        case Spread::FlatY:
            y = -1.0;
            break;
        // The heights reach towards both -1.7e308 and 1.7e308, so their difference, up to 3.4e308,
        // is more than a double can hold.
        case Spread::Huge:
            x = (2 * x - 1) * 1e300;
            y = (2 * y - 1) * 1.7e308;
            break;
        // The x values are subnormal, below about 2.2e-308. Near 1e12 neighbouring doubles are
        // about 0.00012 apart, so the y values, spread over 0.001, fall on only a handful of
        // distinct heights.
        case Spread::Tiny:
            x = x * 1e-310;
            y = 1e12 + y * 1e-3;
            break;
        // Whole numbers from 0 to 19 on both axes give at most 400 places for 3000 points, so many
        // vertices coincide and many share a row or column exactly.
        case Spread::Integers:
            x = std::floor(x * 20);
            y = std::floor(y * 20);
            break;
        }
        vertices.emplace_back(x, y);
    }
    return vertices;
}

const Shape kShapes[] = {
    {"One", Spread::Uniform, 1},          {"Uniform", Spread::Uniform, 3000},
    {"Clusters", Spread::Clusters, 3000}, {"Coincident", Spread::Coincident, 3000},
    {"FlatX", Spread::FlatX, 500},        {"FlatY", Spread::FlatY, 500},
    {"Huge", Spread::Huge, 2000},         {"Tiny", Spread::Tiny, 2000},
    {"Integers", Spread::Integers, 3000}, {"ManyParts", Spread::Uniform, 70000},
};

// Each shape's points, their graph and its index, built on a few threads.
class VertexIndexShapeTest : public ::testing::TestWithParam<Shape> {
protected:
    // Runs before each test of each shape. When the assertion here fails, GoogleTest skips the
    // test body, so the tests can use index without a null check.
    void SetUp() override {
        vertices = Points(GetParam(), 7);
        graph = std::make_unique<TestGraph>(vertices);
        index = VertexIndex::Build(graph->model, pool, nullptr);
        ASSERT_NE(index, nullptr);
    }

    std::vector<Vertex> vertices;
    std::unique_ptr<TestGraph> graph;
    WorkerPool pool{4};
    std::unique_ptr<VertexIndex> index;
};

TEST_P(VertexIndexShapeTest, HoldsEveryVertexOnceInItsCellAscending) {
    const int64_t n = GetParam().n;
    EXPECT_EQ(index->VertexCount(), n);
    // The memory limit grows with the vertices, not with the area they cover: 3000 vertices may
    // take 24000 bytes at most, even when clustered or far apart.
    EXPECT_LE(index->MemoryBytes(), 8 * n);
    std::vector<int> seen(static_cast<std::size_t>(n), 0);
    for (int32_t r = 0; r < index->Rows(); ++r) {
        for (int32_t c = 0; c < index->Columns(); ++c) {
            const auto cell = index->Cell(c, r);
            EXPECT_TRUE(std::is_sorted(cell.begin(), cell.end()));
            const drawing::BoundingBox bounds = index->CellBounds(c, r);
            for (const int32_t v : cell) {
                ++seen[static_cast<std::size_t>(v)];
                const Vertex& at = vertices[static_cast<std::size_t>(v)];
                // Filling the grid and looking up a coordinate must agree on the cell, also for
                // points on a cell's border. If they differed, a lookup by position would miss
                // vertices that the grid does hold.
                EXPECT_EQ(index->Column(at.x), c);
                EXPECT_EQ(index->Row(at.y), r);
                EXPECT_TRUE(at.x >= bounds.minX && at.x <= bounds.maxX && at.y >= bounds.minY &&
                            at.y <= bounds.maxY)
                    << "vertex " << v << " outside its cell's bounds";
            }
        }
    }
    // Counts the vertices seen exactly once. Comparing only the total would let one lost vertex
    // and one held twice cancel out.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), n);

    // Each block of every level holds the lowest number of the cells under it, and its bounds
    // hold their vertices; the top is one block.
    ASSERT_GE(index->Levels(), 1);
    EXPECT_EQ(index->LevelColumns(index->Levels() - 1), 1);
    EXPECT_EQ(index->LevelRows(index->Levels() - 1), 1);
    for (int32_t level = 1; level < index->Levels(); ++level) {
        // A block covers span by span cells. At level 3 the span is 8, so block column 2 covers
        // cell columns 16 to 23.
        const int32_t span = 1 << level;
        for (int32_t r = 0; r < index->LevelRows(level); ++r) {
            for (int32_t c = 0; c < index->LevelColumns(level); ++c) {
                // A block with no vertices must report kNone. Taking the minimum below works only
                // while kNone is larger than every vertex number.
                int32_t lowest = VertexIndex::kNone;
                const drawing::BoundingBox bounds = index->BlockBounds(level, c, r);
                // The grid need not be a multiple of span in size, so the last blocks of a row or
                // column are cut off at its edge.
                for (int32_t cr = r * span; cr < std::min(index->Rows(), (r + 1) * span); ++cr) {
                    for (int32_t cc = c * span; cc < std::min(index->Columns(), (c + 1) * span);
                         ++cc) {
                        for (const int32_t v : index->Cell(cc, cr)) {
                            lowest = std::min(lowest, v);
                            const Vertex& at = vertices[static_cast<std::size_t>(v)];
                            EXPECT_TRUE(at.x >= bounds.minX && at.x <= bounds.maxX &&
                                        at.y >= bounds.minY && at.y <= bounds.maxY);
                        }
                    }
                }
                ASSERT_EQ(index->Lowest(level, c, r), lowest) << "level " << level;
            }
        }
    }

    // The same cells on one thread.
    WorkerPool single(1);
    const auto again = VertexIndex::Build(graph->model, single, nullptr);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->Columns(), index->Columns());
    ASSERT_EQ(again->Rows(), index->Rows());
    for (int32_t r = 0; r < index->Rows(); ++r) {
        for (int32_t c = 0; c < index->Columns(); ++c) {
            const auto a = index->Cell(c, r);
            const auto b = again->Cell(c, r);
            ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
        }
    }
}

TEST_P(VertexIndexShapeTest, RectangleQueryFindsWhatAScanFinds) {
    const drawing::BoundingBox& box = index->Box();
    std::mt19937 random(5);
    // Lets corners fall up to a tenth of the box beyond each side. For Uniform, whose x runs from
    // about -30 to 70, corners range from about -40 to 80, so some rectangles reach past the
    // vertices.
    std::uniform_real_distribution<double> unit(-0.1, 1.1);
    const auto along = [&](double lo, double hi) {
        return lo + (hi * 0.5 - lo * 0.5) * 2 * unit(random);
    };
    for (int q = 0; q < 200; ++q) {
        double x0 = along(box.minX, box.maxX), x1 = along(box.minX, box.maxX);
        double y0 = along(box.minY, box.maxY), y1 = along(box.minY, box.maxY);
        // One query in four has no area. It must still find its vertex, and any others on the same
        // point, because both limits of a rectangle are inclusive.
        if (q % 4 == 0) { // a rectangle on one vertex's point exactly
            const Vertex& v = vertices[random() % vertices.size()];
            x0 = x1 = v.x;
            y0 = y1 = v.y;
        }
        // The two corners are drawn independently, and a rectangle with its limits reversed would
        // match nothing in the scan below.
        if (x0 > x1) {
            std::swap(x0, x1);
        }
        if (y0 > y1) {
            std::swap(y0, y1);
        }
        std::vector<int32_t> expected;
        for (int32_t v = 0; v < GetParam().n; ++v) {
            const Vertex& at = vertices[static_cast<std::size_t>(v)];
            if (at.x >= x0 && at.x <= x1 && at.y >= y0 && at.y <= y1) {
                expected.push_back(v);
            }
        }
        std::vector<int32_t> found;
        EXPECT_TRUE(index->ForEachInRect(graph->model, x0, y0, x1, y1, [&](int32_t v) {
            found.push_back(v);
            return true;
        }));
        // The query may report vertices in any order, while the scan lists them by number.
        // Duplicates are not removed, so a vertex reported twice fails the comparison.
        std::sort(found.begin(), found.end());
        ASSERT_EQ(found, expected) << "query " << q;
    }
}

// The pick against a scan of every vertex placed by a plan of its own (Prepare's own box).
TEST_P(VertexIndexShapeTest, PickFindsWhatAScanFinds) {
    std::mt19937 random(9);
    const SurfaceSize sizes[] = {{1, 1}, {7, 5}, {120, 90}, {1000, 700}};
    const double scales[] = {1.0, 3.7, 1000.0, 16777216.0};
    int picked = 0;
    for (const SurfaceSize size : sizes) {
        for (const double scale : scales) {
            // Centred on a vertex, or somewhere, with the view shifted a little.
            ViewTransform view;
            // Prepared with the default view, this plan gives the vertices' positions before zoom
            // and pan, from which the offsets below are worked out.
            drawing::DrawingPlan fitted;
            ASSERT_EQ(fitted.Prepare(graph->model, size, DrawControl{}, 1, false),
                      DrawStatus::Done);
            const int32_t centre = static_cast<int32_t>(random() % vertices.size());
            view.scale = scale;
            // A position p shows at p * scale + offset, so this puts the chosen vertex within 20
            // pixels of the middle on each axis. With p = 30, scale 1000 and width 120 the offset
            // is 60 - 30000 plus the shift, and the vertex lands at 60 plus the shift.
            view.offsetX = size.width * 0.5 - fitted.RealX(centre) * scale +
                           std::uniform_real_distribution<double>(-20, 20)(random);
            view.offsetY = size.height * 0.5 - fitted.RealY(centre) * scale +
                           std::uniform_real_distribution<double>(-20, 20)(random);
            // Scale 1 tests the plain fitted view, without the shift worked out above.
            if (scale == 1.0) {
                view = ViewTransform{};
            }
            drawing::DrawingPlan plan;
            ASSERT_EQ(plan.Prepare(graph->model, size, DrawControl{view, nullptr}, 1, false),
                      DrawStatus::Done);
            for (int q = 0; q < 60; ++q) {
                // The pointer may lie up to 2 pixels outside the surface, where a dot near the
                // edge can still be in reach.
                double px = std::uniform_real_distribution<double>(-2, size.width + 2)(random);
                double py = std::uniform_real_distribution<double>(-2, size.height + 2)(random);
                // Offsets of up to 5 pixels on each axis give distances from 0 to about 7, on both
                // sides of the 4 pixel reach.
                if (q % 2 == 0) { // near some vertex's dot
                    const drawing::Point p = plan.Place(random() % vertices.size());
                    px = p.x + std::uniform_real_distribution<double>(-5, 5)(random);
                    py = p.y + std::uniform_real_distribution<double>(-5, 5)(random);
                }
                int32_t expected = -1;
                // Distances stay squared, so 16 means 4 pixels. The test for expected < 0 admits a
                // dot at exactly 16 while nothing is found yet; after that only a strictly nearer
                // dot wins. If vertices 3 and 8 both lie at 9, vertex 3 is met first and stays.
                double nearest = 16.0;
                for (int32_t v = 0; v < GetParam().n; ++v) {
                    const drawing::Point p = plan.Place(v);
                    const double d = (p.x - px) * (p.x - px) + (p.y - py) * (p.y - py);
                    if (plan.DotShows(p) && (d < nearest || (d == nearest && expected < 0))) {
                        expected = v;
                        nearest = d;
                    }
                }
                picked += expected >= 0;
                ASSERT_EQ(PickVertex(graph->model, *index, view, size.width, size.height, px, py),
                          expected)
                    << size.width << "x" << size.height << " scale " << scale << " at " << px
                    << ", " << py;
            }
        }
    }
    EXPECT_GT(picked, 0); // the scan found something to pick
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, VertexIndexShapeTest, ::testing::ValuesIn(kShapes),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(VertexIndexTest, NoIndexWithoutVerticesOrWhenCancelled) {
    WorkerPool pool(2);
    TestGraph empty({});
    EXPECT_EQ(VertexIndex::Build(empty.model, pool, nullptr), nullptr);
    EXPECT_EQ(VertexIndex::Build(GraphModel{}, pool, nullptr), nullptr);
    TestGraph graph(Points({"", Spread::Uniform, 70000}, 1));
    // The flag is set before the build starts, so the outcome does not depend on timing. The same
    // graph then builds with the flag cleared, which shows that the flag caused the null result.
    std::atomic<bool> cancel{true};
    EXPECT_EQ(VertexIndex::Build(graph.model, pool, &cancel), nullptr);
    cancel = false;
    EXPECT_NE(VertexIndex::Build(graph.model, pool, &cancel), nullptr);
}

// 100x100 client, fitted: model (0, 0) and (90, 90) span the square 5..95, so model (x, y)
// lands on (5 + x, 5 + y).
struct PickCase {
    const char* name;
    std::vector<Vertex> vertices;
    ViewTransform view;
    double px, py;
    int32_t expected;
};

std::ostream& operator<<(std::ostream& out, const PickCase& c) {
    return out << c.name;
}

// Vertices 0 and 1 fix the bounding box and so the mapping to pixels, and added points are
// numbered from 2. Added points must stay within 0 to 90 on both axes, or the fit changes and the
// expected pixels no longer hold.
std::vector<Vertex> Corners(std::vector<Vertex> more) {
    std::vector<Vertex> vertices{{0, 0}, {90, 90}};
    vertices.insert(vertices.end(), more.begin(), more.end());
    return vertices;
}

// Vertices 2 and 3 share (6, 6) on the client, 4 to 3003 share (50, 50), and 3004 has its own
// model point but the same pixel.
std::vector<Vertex> CoincidentPile() {
    std::vector<Vertex> vertices = Corners({{1, 1}, {1, 1}});
    for (int i = 0; i < 3000; ++i) {
        vertices.emplace_back(45, 45); // (50, 50), vertices 4 onwards
    }
    vertices.emplace_back(45.1, 45); // (50, 50) too, numbered last
    return vertices;
}

constexpr double kDeep = 16777216.0; // the view's deepest zoom, about the client's centre
// Position 50 maps to 50 * kDeep + 50 - 50 * kDeep = 50, so the centre stays in place at this
// zoom.
constexpr ViewTransform kZoomedIn{kDeep, 50 - 50 * kDeep, 50 - 50 * kDeep};

// The diagonal cases bracket the reach: 2.83 on both axes gives 2 * 2.83 * 2.83 = 16.02, just over
// 16, and 2.82 gives 15.90. In OffTheViewNotPicked the dot's centre is only 3.5 pixels from the
// pointer, so it is missed because it is not drawn, not because it is too far.
const PickCase kPickCases[] = {
    {"OnTheDot", Corners({{45, 45}}), {}, 50, 50, 2},
    {"ExactlyFourPixels", Corners({{45, 45}}), {}, 54, 50, 2},
    {"ExactlyFourPixelsUp", Corners({{45, 45}}), {}, 50, 46, 2},
    {"JustBeyondFour", Corners({{45, 45}}), {}, 54.001, 50, -1},
    {"JustBeyondDiagonally", Corners({{45, 45}}), {}, 52.83, 52.83, -1},
    {"WithinDiagonally", Corners({{45, 45}}), {}, 52.82, 52.82, 2},
    {"NothingNear", Corners({{45, 45}}), {}, 30, 70, -1},
    // (48, 50) and (52, 50) around the pointer: the lower number either way round.
    {"TieLowerLeft", Corners({{43, 45}, {47, 45}}), {}, 50, 50, 2},
    {"TieLowerRight", Corners({{47, 45}, {43, 45}}), {}, 50, 50, 2},
    {"NearerBeatsLower", Corners({{43, 45}, {46, 45}}), {}, 50.5, 50, 3},
    {"CoincidentTakeTheLowest", CoincidentPile(), {}, 51, 50, 4},
    {"CoincidentBesideAPair", CoincidentPile(), {}, 7, 7, 2},
    // (45 + 1e-6, 45) lies 2^24 * 1e-6 = 16.8 pixels right of (45, 45): at 66.
    {"ZoomedFarIn", Corners({{45, 45}, {45 + 1e-6, 45}}), kZoomedIn, 64, 50, 3},
    {"ZoomedFarInOnTheFirst", Corners({{45, 45}, {45 + 1e-6, 45}}), kZoomedIn, 51, 49, 2},
    {"ZoomedFarInBetween", Corners({{45, 45}, {45 + 1e-6, 45}}), kZoomedIn, 57.5, 50, -1},
    // Panned 30 pixels left: (45, 45) shows at (20, 50).
    {"AfterAPan", Corners({{45, 45}}), {1.0, -30, 0}, 21, 51, 2},
    {"AfterAPanNotWhereItWas", Corners({{45, 45}}), {1.0, -30, 0}, 50, 50, -1},
    // Zoomed twice and panned: (3.5, 45) at (-3, 50) draws no dot; (4.5, 45) at (-1, 50) does.
    {"OffTheViewNotPicked", Corners({{3.5, 45}}), {2.0, -20, -50}, 0.5, 50, -1},
    {"AtTheViewsEdgePicked", Corners({{4.5, 45}}), {2.0, -20, -50}, 1.5, 50, 2},
};

class PickCaseTest : public ::testing::TestWithParam<PickCase> {};

TEST_P(PickCaseTest, PicksTheNearestDrawnDot) {
    const PickCase& c = GetParam();
    TestGraph graph(c.vertices);
    WorkerPool pool(2);
    const auto index = VertexIndex::Build(graph.model, pool, nullptr);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(PickVertex(graph.model, *index, c.view, 100, 100, c.px, c.py), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PickCaseTest, ::testing::ValuesIn(kPickCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(VertexPickTest, NothingToPickInAnEmptyModelOrAnotherGraphsIndex) {
    WorkerPool pool(1);
    TestGraph graph(Corners({{45, 45}}));
    const auto index = VertexIndex::Build(graph.model, pool, nullptr);
    ASSERT_NE(index, nullptr);
    TestGraph empty({});
    // The pointer is on the dot of vertex 2 in the indexed graph, so a pick that trusted the index
    // alone would return 2.
    EXPECT_EQ(PickVertex(empty.model, *index, {}, 100, 100, 50, 50), -1);
    EXPECT_EQ(PickVertex(GraphModel{}, *index, {}, 100, 100, 50, 50), -1);
    // This graph has two vertices and the index was built for three. The pointer is exactly on its
    // vertex 0, so only the mismatch can make the pick fail.
    TestGraph other(Corners({}));
    EXPECT_EQ(PickVertex(other.model, *index, {}, 100, 100, 5, 5), -1);
    drawing::Point at;
    EXPECT_FALSE(VertexDevicePosition(other.model, *index, {}, 100, 100, 0, at));
    // The graph's vertices are 0 to 2, so 3 is the first number past the end and -1 lies just
    // below the start.
    EXPECT_FALSE(VertexDevicePosition(graph.model, *index, {}, 100, 100, 3, at));
    EXPECT_FALSE(VertexDevicePosition(graph.model, *index, {}, 100, 100, -1, at));
}

// The dots' centres as the drawing itself draws them, in vertex order: every dot shows.
std::vector<drawing::Point> TracedDots(const GraphModel& graph, SurfaceSize size,
                                       const ViewTransform& view) {
    TraceSurface surface(size);
    DrawGraph(graph, DisplayOptions{}, surface, DrawControl{view, nullptr});
    std::vector<drawing::Point> dots;
    for (const std::string& line : surface.Lines()) {
        long long x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        // Only lines that start with ellipse and hold four numbers count as dots; everything else
        // the drawing traced is passed over.
        if (std::sscanf(line.c_str(), "ellipse %lld %lld %lld %lld", &x1, &y1, &x2, &y2) == 4) {
            // The centre is the midpoint of the ellipse's box: sides at 47 and 53 give 50. The sum
            // is made in 64 bits, so large coordinates do not overflow before the division.
            dots.push_back(
                {static_cast<int32_t>((x1 + x2) / 2), static_cast<int32_t>((y1 + y2) / 2)});
        }
    }
    return dots;
}

TEST(VertexPickTest, DevicePositionsAreTheDrawnDots) {
    const std::vector<Vertex> vertices = Points({"", Spread::Uniform, 400}, 4);
    TestGraph graph(vertices);
    WorkerPool pool(2);
    const auto index = VertexIndex::Build(graph.model, pool, nullptr);
    ASSERT_NE(index, nullptr);
    // The third view zooms six times about the middle of the surface: 320 * 6 + 320 - 6 * 320 =
    // 320, and likewise 240 for the height.
    const ViewTransform views[] = {{}, {2.5, -40.25, -10.5}, {6.0, 320 - 6 * 320, 240 - 6 * 240}};
    for (const ViewTransform& view : views) {
        const SurfaceSize size{640, 480};
        const std::vector<drawing::Point> dots = TracedDots(graph.model, size, view);
        // The traced dots carry no vertex numbers, so they are paired by order: next moves on only
        // for a vertex that shows. One wrong shows value shifts all later pairs.
        std::size_t next = 0;
        for (int32_t v = 0; v < 400; ++v) {
            drawing::Point at;
            bool shows = false;
            ASSERT_TRUE(VertexDevicePosition(graph.model, *index, view, size.width, size.height, v,
                                             at, &shows));
            // A vertex whose dot is not drawn still gets a successful call; only shows tells it
            // apart.
            if (!shows) {
                continue;
            }
            ASSERT_LT(next, dots.size());
            EXPECT_EQ(at.x, dots[next].x) << "vertex " << v << " scale " << view.scale;
            EXPECT_EQ(at.y, dots[next].y) << "vertex " << v << " scale " << view.scale;
            ++next;
        }
        // Catches drawn dots left over at the end, which belong to vertices wrongly reported as
        // not showing.
        EXPECT_EQ(next, dots.size()) << "scale " << view.scale;
        EXPECT_GT(next, 0u);
    }
}

} // namespace
