/*
 * Checks ComputeStatistics and StatisticsJson in three ways: against figures worked out by hand
 * for small graphs, against fixed JSON texts, and against a plain set-based count on random
 * graphs. The counting tests wrap a vertex list in a TestGraph and run ComputeStatistics on its
 * model with pools of several sizes and with each plan in kPlans. Neither the thread count nor the
 * plan may change a figure, so every run is compared with the same expected GraphStatistics.
 * RandomGraph makes the random vertex lists, Reference counts them, and Show turns figures into
 * text for failure messages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TestGraph.h"
#include "core/GraphStatistics.h"
#include "core/WorkerPool.h"

namespace {

// The figures as text, so that a mismatch shows every one of them.
std::string Show(const GraphStatistics& s) {
    return StatisticsJson(s);
}

struct Fixture {
    // Becomes part of the test's name, so it has to be unique in its table and made of letters,
    // digits and underscores only, as GoogleTest demands.
    const char* name;
    std::vector<Vertex> vertices;
    GraphStatistics expected;
};

// Every way of counting, buckets also one bucket a round.
struct NamedPlan {
    // Only printed in failure messages, so spaces are fine here, unlike in the fixture names.
    const char* name;
    StatisticsPlan plan;
};
// Each graph is counted once per row, and all rows have to give equal figures: a plan may change
// how the counting is done, never its result.
const NamedPlan kPlans[] = {
    {"fastest", {}},
    {"lists", {StatisticsPlan::Way::Lists, 0}},
    {"buckets", {StatisticsPlan::Way::Buckets, 0}},
    {"bucket a round", {StatisticsPlan::Way::Buckets, 1}},
};

// GoogleTest finds this overload when it prints a test's parameter; without it the parameter would
// be shown as raw bytes. It has to stay in the namespace of Fixture to be found.
std::ostream& operator<<(std::ostream& out, const Fixture& fixture) {
    return out << fixture.name;
}

// Fills a GraphStatistics by position, so that a table row stays short. Nine counts of the same
// type stand side by side and the compiler can't notice two that are swapped. The box has to hold
// four values, in the order min x, min y, max x, max y, as they are read without a check.
GraphStatistics Figures(int64_t vertices, int64_t entries, int64_t outOfRange, int64_t selfLoops,
                        int64_t repeated, int64_t edges, int64_t oneWay, int64_t isolated,
                        int64_t degreeMin, double degreeMean, int64_t degreeMax,
                        std::vector<double> box) {
    GraphStatistics s;
    s.vertices = vertices;
    s.entries = entries;
    s.out_of_range_entries = outOfRange;
    s.self_loops = selfLoops;
    s.repeated_entries = repeated;
    s.edges = edges;
    s.one_way_entries = oneWay;
    s.isolated_vertices = isolated;
    s.degree_min = degreeMin;
    s.degree_mean = degreeMean;
    s.degree_max = degreeMax;
    s.bbox_min_x = box[0];
    s.bbox_min_y = box[1];
    s.bbox_max_x = box[2];
    s.bbox_max_y = box[3];
    return s;
}

// Vertex 0 with a list longer than the short lists' search takes: it names 1..79 (1 twice),
// itself, -5 twice and 100 (n = 100, so out of range); 1 names 0 twice, 2..49 name 0, 80..99
// name 0 which does not name them. Vertex i lies at (i, -i).
std::vector<Vertex> LongListGraph() {
    std::vector<Vertex> vertices;
    for (int32_t i = 0; i < 100; ++i) {
        vertices.emplace_back(double(i), -double(i));
    }
    for (int32_t j = 1; j <= 79; ++j) {
        vertices[0].neighbours.push_back(j);
    }
    // Brings vertex 0 to 79 + 5 = 84 entries. With 2 from vertex 1, 48 from 2..49 and 20 from
    // 80..99 this makes the 154 entries expected in kFixtures. The second 1, the second -5 and the
    // second 0 in vertex 1's list are the 3 repeats.
    vertices[0].neighbours.insert(vertices[0].neighbours.end(), {1, -5, 0, -5, 100});
    vertices[1].neighbours = {0, 0};
    for (int32_t i = 2; i <= 49; ++i) {
        vertices[static_cast<std::size_t>(i)].neighbours = {0};
    }
    // These 20 entries get no answer from vertex 0, and neither do its own 30 entries to 50..79,
    // which gives 50 one-way entries. The edges are 79 from vertex 0's list plus these 20, so 99,
    // and the mean degree is 2 * 99 / 100 = 1.98.
    for (int32_t i = 80; i <= 99; ++i) {
        vertices[static_cast<std::size_t>(i)].neighbours = {0};
    }
    return vertices;
}

// Two long lists: 0 names 1..99, 1 names 0 and 2..99, the rest name nobody.
std::vector<Vertex> TwoLongListsGraph() {
    std::vector<Vertex> vertices;
    for (int32_t i = 0; i < 100; ++i) {
        vertices.emplace_back(0.5 * i, 3.0);
    }
    for (int32_t j = 1; j <= 99; ++j) {
        vertices[0].neighbours.push_back(j);
        // Naming 1 here would be a self loop, so 0 takes its place. That makes 0-1 the one edge
        // listed at both ends: of 198 entries 196 are one-way, and there are 1 + 98 + 98 = 197
        // edges. Vertices 2..99 each have degree 2, the minimum.
        vertices[1].neighbours.push_back(j == 1 ? 0 : j);
    }
    return vertices;
}

// Rules the rows pin down: a repeat counts even when the entry is a self loop or out of range, a
// one-way entry counts once per occurrence, and self loops add neither an edge nor a degree. Means
// are written as quotients where they have no short decimal form, so that the expected value is
// the full double and not a rounded one.
const Fixture kFixtures[] = {
    {"OneVertex", {{2.5, -1.0}}, Figures(1, 0, 0, 0, 0, 0, 0, 1, 0, 0.0, 0, {2.5, -1, 2.5, -1})},
    {"NoEdges",
     {{0, 0}, {3, 1}, {-2, 4}},
     Figures(3, 0, 0, 0, 0, 0, 0, 3, 0, 0.0, 0, {-2, 0, 3, 4})},
    // Every edge at both ends.
    {"Triangle",
     {{0, 0, {1, 2}}, {1, 0, {0, 2}}, {0, 1, {0, 1}}},
     Figures(3, 6, 0, 0, 0, 3, 0, 0, 2, 2.0, 2, {0, 0, 1, 1})},
    // 0 -> 1 and 2 -> 1, listed at one end only.
    {"OneWay",
     {{0, 0, {1}}, {1, 1}, {2, 2, {1}}},
     Figures(3, 2, 0, 0, 0, 2, 2, 0, 1, 4.0 / 3.0, 2, {0, 0, 2, 2})},
    // 0 names itself twice (the second a repeat) and 1, which names it back.
    {"SelfLoops",
     {{0, 0, {0, 0, 1}}, {1, 0, {0}}},
     Figures(2, 4, 0, 2, 1, 1, 0, 0, 1, 1.0, 1, {0, 0, 1, 0})},
    // 0 names 1 three times and 2 once; only 1 names 0 back.
    {"Repeats",
     {{0, 0, {1, 1, 2, 1}}, {1, 0, {0}}, {2, 0}},
     Figures(3, 5, 0, 0, 2, 2, 1, 0, 1, 4.0 / 3.0, 2, {0, 0, 2, 0})},
    // Each of the two entries 0 -> 1 is one way.
    {"OneWayRepeated",
     {{0, 0, {1, 1}}, {0, 1}},
     Figures(2, 2, 0, 0, 1, 1, 2, 0, 1, 1.0, 1, {0, 0, 0, 1})},
    // n = 2: -1 (twice), 2 and 5 in 0's list, 2 in 1's; the one edge at both ends.
    {"OutOfRange",
     {{0, 0, {-1, 2, 5, -1, 1}}, {1, 1, {0, 2}}},
     Figures(2, 7, 5, 0, 1, 1, 0, 0, 1, 1.0, 1, {0, 0, 1, 1})},
    {"OutOfRangeExtremes",
     {{0, 0, {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}}},
     Figures(1, 2, 2, 0, 0, 0, 0, 1, 0, 0.0, 0, {0, 0, 0, 0})},
    // Three vertices on one point; 2 is in no edge.
    {"Coincident",
     {{1, 1, {1}}, {1, 1, {0}}, {1, 1}},
     Figures(3, 2, 0, 0, 0, 1, 0, 1, 0, 2.0 / 3.0, 1, {1, 1, 1, 1})},
    {"LongList", LongListGraph(),
     Figures(100, 154, 3, 1, 3, 99, 50, 0, 1, 1.98, 99, {0, -99, 99, 0})},
    {"TwoLongLists", TwoLongListsGraph(),
     Figures(100, 198, 0, 0, 0, 197, 196, 0, 2, 3.94, 99, {0, 3, 49.5, 3})},
};

class StatisticsFixtureTest : public ::testing::TestWithParam<Fixture> {};

TEST_P(StatisticsFixtureTest, CountsAsWorkedOutByHand) {
    TestGraph graph(GetParam().vertices);
    for (const int threads : {1, 4}) {
        WorkerPool pool(threads);
        for (const NamedPlan& plan : kPlans) {
            const auto figures = ComputeStatistics(graph.model, pool, nullptr, plan.plan);
            // Stops the test here on failure, since the lines below dereference the result.
            ASSERT_TRUE(figures.has_value()) << plan.name;
            // Compares inside EXPECT_TRUE and adds the figures by hand, so that a failure prints
            // both sides as JSON.
            EXPECT_TRUE(*figures == GetParam().expected)
                << plan.name << ", threads " << threads << "\n got  " << Show(*figures)
                << "\n want " << Show(GetParam().expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StatisticsFixtureTest, ::testing::ValuesIn(kFixtures),
                         [](const auto& row) { return std::string(row.param.name); });

// A model without vertices is a valid input: the result is present and equal to a default
// GraphStatistics, unlike a cancelled run, which has no result. In the JSON, degree and bbox
// become null, as there is nothing to take a minimum or maximum of.
TEST(GraphStatisticsTest, EmptyAndUnloadedModelsHaveNoFigures) {
    WorkerPool pool(2);
    TestGraph empty({});
    GraphModel unloaded;
    for (const GraphModel* model : {&empty.model, &unloaded}) {
        const auto figures = ComputeStatistics(*model, pool, nullptr);
        ASSERT_TRUE(figures.has_value());
        EXPECT_TRUE(*figures == GraphStatistics{}) << Show(*figures);
        EXPECT_EQ(StatisticsJson(*figures),
                  "{\"vertices\":0,\"entries\":0,\"out_of_range_entries\":0,\"self_loops\":0,"
                  "\"repeated_entries\":0,\"edges\":0,\"one_way_entries\":0,"
                  "\"isolated_vertices\":0,\"degree\":null,\"bbox\":null}");
    }
}

TEST(GraphStatisticsTest, RaisedCancelGivesNothing) {
    TestGraph graph(LongListGraph());
    WorkerPool pool(3);
    // Raised before the call, so the run has to give up however small the graph is.
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(ComputeStatistics(graph.model, pool, &cancel).has_value());
    // The same pool and model are used again: a cancelled run must leave both fit for a full one.
    cancel = false;
    EXPECT_TRUE(ComputeStatistics(graph.model, pool, &cancel).has_value());
}

struct JsonCase {
    const char* name;
    GraphStatistics figures;
    const char* json;
};

std::ostream& operator<<(std::ostream& out, const JsonCase& c) {
    return out << c.name;
}

class StatisticsJsonTest : public ::testing::TestWithParam<JsonCase> {};

// Compares the whole text, so the order of the keys, the spacing and the form of the numbers all
// matter.
TEST_P(StatisticsJsonTest, PrintsEveryKeyInOrder) {
    EXPECT_EQ(StatisticsJson(GetParam().figures), GetParam().json);
}

// The second row's figures fit no real graph; they only exercise the number format. It has counts
// beyond 32 bits, a mean that needs 17 digits to read back as the same double, the smallest
// positive double 5e-324, an exponent printed as e+300, and a negative zero that keeps its sign.
// Whole doubles are printed without a fraction, as 2 in the first row.
const JsonCase kJsonCases[] = {
    {"Integers", Figures(3, 2, 0, 0, 0, 2, 2, 0, 1, 4.0 / 3.0, 2, {0, 0, 2, 2}),
     "{\"vertices\":3,\"entries\":2,\"out_of_range_entries\":0,\"self_loops\":0,"
     "\"repeated_entries\":0,\"edges\":2,\"one_way_entries\":2,\"isolated_vertices\":0,"
     "\"degree\":{\"min\":1,\"mean\":1.3333333333333333,\"max\":2},"
     "\"bbox\":{\"min_x\":0,\"min_y\":0,\"max_x\":2,\"max_y\":2}}"},
    {"ShortestDoubles",
     Figures(10000000000, 123456789012, 7, 8, 9, 10, 11, 12, 0, 0.30000000000000004, 2147483647,
             {-0.1, 5e-324, 1e300, -0.0}),
     "{\"vertices\":10000000000,\"entries\":123456789012,\"out_of_range_entries\":7,"
     "\"self_loops\":8,\"repeated_entries\":9,\"edges\":10,\"one_way_entries\":11,"
     "\"isolated_vertices\":12,\"degree\":{\"min\":0,\"mean\":0.30000000000000004,"
     "\"max\":2147483647},\"bbox\":{\"min_x\":-0.1,\"min_y\":5e-324,\"max_x\":1e+300,"
     "\"max_y\":-0}}"},
};

INSTANTIATE_TEST_SUITE_P(Cases, StatisticsJsonTest, ::testing::ValuesIn(kJsonCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The figures counted the plain way, with sets.
GraphStatistics Reference(const std::vector<Vertex>& vertices) {
    GraphStatistics s;
    const auto n = static_cast<int32_t>(vertices.size());
    s.vertices = n;
    std::set<std::pair<int32_t, int32_t>> listed; // (i, k): i lists k, in range, k != i
    for (int32_t i = 0; i < n; ++i) {
        std::set<int32_t> seen;
        for (const int32_t k : vertices[static_cast<std::size_t>(i)].neighbours) {
            ++s.entries;
            // insert reports false for a value already in this list, so 1, 1, 2, 1 adds 2. This
            // stands before the range check because repeats of out-of-range values and self loops
            // count too.
            s.repeated_entries += !seen.insert(k).second;
            if (k < 0 || k >= n) {
                ++s.out_of_range_entries;
            } else if (k == i) {
                ++s.self_loops;
            } else {
                listed.insert({i, k});
            }
        }
    }
    std::set<std::pair<int32_t, int32_t>> edges;
    for (const auto& [i, k] : listed) {
        // Puts the smaller end first, so that 0 -> 1 and 1 -> 0 become the one edge (0, 1).
        edges.insert({std::min(i, k), std::max(i, k)});
    }
    // Needs a second pass, because whether k lists i is known only once all lists are in the set.
    // It walks the raw lists rather than the set, so that repeats count: 0 naming 1 twice with no
    // answer adds 2.
    for (int32_t i = 0; i < n; ++i) {
        for (const int32_t k : vertices[static_cast<std::size_t>(i)].neighbours) {
            s.one_way_entries += k >= 0 && k < n && k != i && listed.count({k, i}) == 0;
        }
    }
    s.edges = static_cast<int64_t>(edges.size());
    std::vector<int64_t> degree(static_cast<std::size_t>(n), 0);
    for (const auto& [i, k] : edges) {
        ++degree[static_cast<std::size_t>(i)];
        ++degree[static_cast<std::size_t>(k)];
    }
    // With no vertices there is no smallest element to dereference, no vertices[0] and no divisor,
    // so those fields keep their defaults.
    if (n > 0) {
        s.degree_min = *std::min_element(degree.begin(), degree.end());
        s.degree_max = *std::max_element(degree.begin(), degree.end());
        // Each edge has two ends, so the degrees add up to twice the edge count.
        s.degree_mean = static_cast<double>(2 * s.edges) / n;
        s.isolated_vertices = std::count(degree.begin(), degree.end(), 0);
        // Starts the box at a real point rather than at zero, which would wrongly stretch it to
        // the origin.
        s.bbox_min_x = s.bbox_max_x = vertices[0].x;
        s.bbox_min_y = s.bbox_max_y = vertices[0].y;
        for (const Vertex& v : vertices) {
            s.bbox_min_x = std::min(s.bbox_min_x, v.x);
            s.bbox_max_x = std::max(s.bbox_max_x, v.x);
            s.bbox_min_y = std::min(s.bbox_min_y, v.y);
            s.bbox_max_y = std::max(s.bbox_max_y, v.y);
        }
    }
    return s;
}

struct RandomShape {
    const char* name;
    // At least 1, since vertices are drawn from 0..n-1.
    int32_t n;
    int maxList;       // each list's length is drawn from 0..maxList
    // An upper limit: the same vertex may be drawn twice and then counts once.
    int longLists;     // vertices with a list of 65..300 entries
    double reverse;    // chance that an in-range entry is also listed the other way
    double outOfRange; // chance that an entry lies outside 0..n-1
    double repeat;     // chance that an entry repeats one before it
};

std::ostream& operator<<(std::ostream& out, const RandomShape& shape) {
    return out << shape.name;
}

// Builds a graph from the shape and the seed alone, so a failing seed can be run again. The
// standard leaves the distributions' algorithms to the library, so another library may build
// another graph; the test doesn't mind, as it counts its expected figures from the graph it got.
std::vector<Vertex> RandomGraph(const RandomShape& shape, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> coordinate(-50.0, 50.0);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::uniform_int_distribution<int32_t> anyVertex(0, shape.n - 1);
    std::uniform_int_distribution<int> length(0, shape.maxList);
    std::uniform_int_distribution<int> longLength(65, 300);
    std::uniform_int_distribution<int32_t> outside(-3, 3);
    std::vector<Vertex> vertices(static_cast<std::size_t>(shape.n));
    for (Vertex& v : vertices) {
        v.x = coordinate(random);
        v.y = coordinate(random);
    }
    std::set<int32_t> longOnes;
    for (int l = 0; l < shape.longLists; ++l) {
        longOnes.insert(anyVertex(random));
    }
    for (int32_t i = 0; i < shape.n; ++i) {
        auto& list = vertices[static_cast<std::size_t>(i)].neighbours;
        const int count = longOnes.count(i) ? longLength(random) : length(random);
        for (int e = 0; e < count; ++e) {
            int32_t k = 0;
            // The chances are tried in turn, so each later one applies only when those before it
            // failed: with repeat 0.3 and outOfRange 0.3, a fresh out-of-range entry comes up in
            // 0.7 * 0.3 = 21% of the draws. A repeat may copy any earlier entry, including an
            // out-of-range one or one that another vertex put here.
            if (!list.empty() && chance(random) < shape.repeat) {
                k = list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)];
            } else if (chance(random) < shape.outOfRange) {
                const int32_t o = outside(random);
                // Maps -3..-1 to themselves and 0..3 to n..n+3, so the result is just outside the
                // range on either side.
                k = o < 0 ? o : shape.n + o;
            } else if (!longOnes.empty() && chance(random) < 0.2) {
                // Sends about a fifth of the remaining entries to the long-list vertices, so that
                // many lists point at them. The emptiness check before it also keeps the remainder
                // from dividing by zero.
                k = *std::next(longOnes.begin(),
                               static_cast<std::ptrdiff_t>(random() % longOnes.size()));
            } else {
                k = anyVertex(random);
            }
            list.push_back(k);
            // The answer is added on top of the drawn count, so lists can grow past maxList or
            // 300. The draws lie in [0, 1), so a reverse of 1.0 answers every in-range entry. When
            // k is i the answer lands in the list being built; the reference to it stays valid,
            // since only the list grows and not the vector of vertices.
            if (k >= 0 && k < shape.n && chance(random) < shape.reverse) {
                vertices[static_cast<std::size_t>(k)].neighbours.push_back(i);
            }
        }
    }
    return vertices;
}

class StatisticsRandomTest : public ::testing::TestWithParam<RandomShape> {};

TEST_P(StatisticsRandomTest, AgreesWithAPlainCount) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        const std::vector<Vertex> vertices = RandomGraph(GetParam(), seed);
        const GraphStatistics expected = Reference(vertices);
        // Checks the generator and Reference rather than ComputeStatistics: if each in-range entry
        // was answered, the plain count must find no one-way entry.
        if (GetParam().reverse == 1.0) {
            ASSERT_EQ(expected.one_way_entries, 0) << "seed " << seed;
        }
        // One graph serves all 12 runs of a seed, three thread counts times four plans.
        TestGraph graph(vertices);
        for (const int threads : {1, 3, 8}) {
            WorkerPool pool(threads);
            for (const NamedPlan& plan : kPlans) {
                const auto figures = ComputeStatistics(graph.model, pool, nullptr, plan.plan);
                ASSERT_TRUE(figures.has_value()) << plan.name;
                EXPECT_TRUE(*figures == expected)
                    << plan.name << ", seed " << seed << ", threads " << threads << "\n got  "
                    << Show(*figures) << "\n want " << Show(expected);
            }
        }
    }
}

// In Single every in-range entry is a self loop, so there is never an edge. Exactly 1.0 for
// reverse also switches on the extra check in the test above.
const RandomShape kShapes[] = {
    {"Single", 1, 4, 0, 0.5, 0.3, 0.3},
    {"Pair", 2, 5, 0, 0.5, 0.2, 0.3},
    {"SmallDense", 12, 10, 0, 0.5, 0.1, 0.2},
    {"Sparse", 300, 4, 0, 0.3, 0.05, 0.05},
    {"MostlyMutual", 2000, 8, 0, 0.9, 0.01, 0.02},
    {"WithLongLists", 2000, 6, 12, 0.5, 0.02, 0.05},
    // Enough vertices for several parts.
    {"ManyParts", 70000, 6, 20, 0.7, 0.01, 0.02},
    // Every in-range entry listed both ways: no entry is one-way.
    {"AllMutual", 3000, 8, 0, 1.0, 0.02, 0.05},
    {"AllMutualLongLists", 70000, 6, 20, 1.0, 0.01, 0.02},
};

INSTANTIATE_TEST_SUITE_P(Shapes, StatisticsRandomTest, ::testing::ValuesIn(kShapes),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
