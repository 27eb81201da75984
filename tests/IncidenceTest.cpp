/*
 * Checks that VerticesListing returns, in ascending order, the indices of the other vertices whose
 * neighbour lists name a given vertex. Each test builds a TestGraph and passes its model to the
 * call together with a worker pool. Small hand-written graphs fix the edge cases, and a large
 * random graph is compared with a plain scan at two thread counts. The last test raises the cancel
 * flag, where the result is an empty optional and not an empty list.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "TestGraph.h"
#include "core/Incidence.h"
#include "core/WorkerPool.h"

namespace {

struct ListingCase {
    const char* name;
    std::vector<Vertex> vertices;
    int32_t v;
    std::vector<int32_t> expected;
};

std::ostream& operator<<(std::ostream& out, const ListingCase& c) {
    return out << c.name;
}

// Indices count from 0, and a row without inner braces lists no neighbours. In the last row both
// vertices list -1 and -1 is asked for, yet the answer is empty: a matching number is not enough,
// it must be a vertex.
const ListingCase kCases[] = {
    {"NobodyListsIt", {{0, 0, {1}}, {1, 1}}, 0, {}},
    {"OneWayIn", {{0, 0, {1}}, {1, 1}}, 1, {0}},
    // Repeats give one listing; the vertex's own self-loop is not one.
    {"RepeatsAndSelfLoop", {{0, 0, {2, 2}}, {1, 1, {2}}, {2, 2, {2, 0}}}, 2, {0, 1}},
    {"OutOfRangeNamesNobody", {{0, 0, {-1, 5}}, {1, 1, {0}}}, 0, {1}},
    {"NotAVertex", {{0, 0, {1}}, {1, 1, {0}}}, 2, {}},
    {"NegativeNotAVertex", {{0, 0, {-1}}, {1, 1, {-1}}}, -1, {}},
};

class ListingCaseTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ListingCaseTest, ListsTheVerticesThatNameIt) {
    TestGraph graph(GetParam().vertices);
    WorkerPool pool(2);
    const auto listing = VerticesListing(graph.model, GetParam().v, pool, nullptr);
    // Stops here on an empty optional, since the next line dereferences it.
    ASSERT_TRUE(listing.has_value());
    EXPECT_EQ(*listing, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ListingCaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(IncidenceTest, AgreesWithAScanOnARandomGraph) {
    // The fixed seed makes the same graph on every run, so a failure can be repeated.
    std::mt19937 random(17);
    constexpr int32_t n = 60000; // several parts
    std::vector<Vertex> vertices(n);
    for (int32_t i = 0; i < n; ++i) {
        const int count = static_cast<int>(random() % 6);
        // Three draws in four span -1 to n, so both numbers just outside the valid range turn up
        // too. With about 150000 entries in all, each of 0 to 7 is named some 4700 times, other
        // vertices about twice.
        for (int e = 0; e < count; ++e) {
            // Small numbers often, so that some vertices are named many times over.
            const int32_t k = random() % 4 == 0 ? static_cast<int32_t>(random() % 8)
                                                : static_cast<int32_t>(random() % (n + 2)) - 1;
            vertices[static_cast<std::size_t>(i)].neighbours.push_back(k);
        }
    }
    TestGraph graph(vertices);
    for (const int threads : {1, 5}) {
        WorkerPool pool(threads);
        for (const int32_t v : {0, 3, 7, 12345, n - 1}) {
            std::vector<int32_t> expected;
            for (int32_t u = 0; u < n; ++u) {
                for (const int32_t k : vertices[static_cast<std::size_t>(u)].neighbours) {
                    // Leaving out u == v drops self-loops, and the break keeps a repeated
                    // neighbour from adding u twice.
                    if (k == v && u != v) {
                        expected.push_back(u);
                        break;
                    }
                }
            }
            const auto listing = VerticesListing(graph.model, v, pool, nullptr);
            ASSERT_TRUE(listing.has_value());
            EXPECT_EQ(*listing, expected) << "vertex " << v << ", threads " << threads;
        }
    }
}

TEST(IncidenceTest, RaisedCancelGivesNothing) {
    TestGraph graph({{0, 0, {1}}, {1, 1, {0}}});
    WorkerPool pool(2);
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(VerticesListing(graph.model, 0, pool, &cancel).has_value());
    // The same graph and pool answer normally once the flag is lowered.
    cancel = false;
    EXPECT_EQ(VerticesListing(graph.model, 0, pool, &cancel), std::vector<int32_t>{1});
}

} // namespace
