/*
 * Checks the graph storage at the level of its raw blocks, together with the text writer and the
 * function that frees a vertex table. Most tests start from one small hand-made graph, whose
 * slots, coordinates and counts are written through the access struct without any reader. They
 * then look at the blocks directly or through the public readers, and compare pointers where
 * ownership has to pass on without a copy. The invariant tests damage a fresh graph each time, so
 * no break can hide another.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "GraphModelAccess.h"
#include "core/GraphModel.h"
#include "core/GraphText.h"

namespace {

using Access = GraphModelAccess;

// A two-vertex graph built by hand: 0 -> 1 listed at one end only (n + m = 3 slots of 4).
GraphModel MakeSmall() {
    GraphModel g;
    // ASSERT_TRUE would not compile here, since it returns without a value and this function
    // returns a graph.
    EXPECT_TRUE(Access::Allocate(g, 2, 4));
    // All vertices share one slot buffer, reached through record 0. Each stretch opens with the
    // vertex's own index and its neighbours follow, so 0, 1 belongs to vertex 0 and the lone 1 to
    // vertex 1.
    int32_t* buffer = Access::Vertices(g)[0].pSlots;
    buffer[0] = 0;
    buffer[1] = 1;
    buffer[2] = 1;
    Access::Vertices(g)[0] = {2, buffer};
    Access::Vertices(g)[1] = {1, buffer + 2};
    Access::Coords(g)[0][0] = 1.5;
    Access::Coords(g)[0][1] = -2.0;
    Access::Coords(g)[1][0] = 3.0;
    Access::Coords(g)[1][1] = 4.0;
    Access::VertexCount(g) = 2;
    Access::EdgeCount(g) = 1;
    return g;
}

TEST(GraphModel, StartsEmpty) {
    GraphModel g;
    EXPECT_FALSE(g.IsLoaded());
    EXPECT_EQ(Access::Vertices(g), nullptr);
    EXPECT_EQ(Access::Coords(g), nullptr);
    // Without an argument these give whole coordinate rows; with no row table they must return
    // null instead of looking into it.
    EXPECT_EQ(g.X(), nullptr);
    EXPECT_EQ(g.Y(), nullptr);
}

TEST(GraphModel, AllocateGivesFiveBlocksWithBufferBehindRecordZero) {
    GraphModel g = MakeSmall();
    ASSERT_TRUE(g.IsLoaded());
    EXPECT_EQ(g.X(), Access::Coords(g)[0]);
    EXPECT_EQ(g.Y(), Access::Coords(g)[1]);
    EXPECT_NE(g.X(), g.Y());
    EXPECT_EQ(Access::Vertices(g)[1].pSlots,
              Access::Vertices(g)[0].pSlots + Access::Vertices(g)[0].nSlots);
    EXPECT_EQ(g.Y()[1], 4.0);
}

TEST(GraphModel, AllocateThatCannotBeHadLeavesTheModelEmpty) {
    // Starting from a loaded graph shows that a failed allocation also drops what the model held
    // before.
    GraphModel g = MakeSmall();
    // Far beyond any address space: the size computation itself must refuse it.
    EXPECT_FALSE(Access::Allocate(g, INT64_MAX / 4, 1));
    EXPECT_FALSE(g.IsLoaded());
    EXPECT_EQ(Access::Vertices(g), nullptr);
    EXPECT_EQ(Access::Coords(g), nullptr);
    EXPECT_FALSE(Access::Allocate(g, 1, 0));
    EXPECT_FALSE(g.IsLoaded());
}

TEST(GraphModel, ClearReleasesEverythingAndCanRepeat) {
    GraphModel g = MakeSmall();
    g.Clear();
    EXPECT_FALSE(g.IsLoaded());
    EXPECT_EQ(Access::Vertices(g), nullptr);
    EXPECT_EQ(Access::Coords(g), nullptr);
    EXPECT_EQ(Access::VertexCount(g), 0);
    EXPECT_EQ(Access::EdgeCount(g), 0);
    g.Clear(); // nothing more to release
    EXPECT_FALSE(g.IsLoaded());
}

TEST(GraphModel, MoveAndSwapHandOverTheBlocks) {
    GraphModel a = MakeSmall();
    // The address is noted before the move, so equality later proves a handover and not a copy.
    VertexRecord* table = Access::Vertices(a);
    GraphModel b(std::move(a));
    EXPECT_FALSE(a.IsLoaded());
    EXPECT_EQ(Access::Vertices(b), table);
    EXPECT_EQ(Access::VertexCount(b), 2);

    GraphModel c = MakeSmall();
    c = std::move(b); // c's own blocks are released
    EXPECT_EQ(Access::Vertices(c), table);
    EXPECT_FALSE(b.IsLoaded());

    GraphModel d;
    d.Swap(c);
    EXPECT_EQ(Access::Vertices(d), table);
    EXPECT_EQ(Access::EdgeCount(d), 1);
    EXPECT_FALSE(c.IsLoaded());

    // Going through a reference keeps compilers from warning about a plain self-move.
    GraphModel& same = d;
    d = std::move(same); // self-move keeps the graph
    EXPECT_EQ(Access::Vertices(d), table);
}

TEST(GraphModel, ReadersSeeCountsCoordinatesAndNeighbours) {
    const GraphModel g = MakeSmall();
    EXPECT_EQ(g.VertexCount(), 2);
    EXPECT_EQ(g.EdgeCount(), 1);
    EXPECT_EQ(g.X(0), 1.5);
    EXPECT_EQ(g.X(1), -2.0);
    EXPECT_EQ(g.Y(0), 3.0);
    EXPECT_EQ(g.Y(1), 4.0);
    EXPECT_EQ(g.OwnIndex(0), 0);
    EXPECT_EQ(g.OwnIndex(1), 1);
    const auto first = g.Neighbours(0);
    EXPECT_EQ(std::vector<int32_t>(first.begin(), first.end()), std::vector<int32_t>{1});
    EXPECT_TRUE(g.Neighbours(1).empty());
    // Neighbours skip the own index: vertex 0's begin at buffer + 1, vertex 1's empty range at
    // buffer + 3, hence the distance of 2.
    EXPECT_EQ(g.Neighbours(1).data(), first.data() + 2); // the stretches follow one another
    EXPECT_TRUE(g.HoldsInvariants());
    EXPECT_TRUE(GraphModel().HoldsInvariants());
}

// Each broken invariant on its own: the check must see every one.
TEST(GraphModel, HoldsInvariantsSeesEachBreak) {
    // Returns what the check says after the damage, so false means that the break was noticed.
    const auto broken = [](auto&& damage) {
        GraphModel g = MakeSmall();
        damage(g);
        return g.HoldsInvariants();
    };
    // In order: a wrong own index, a gap between stretches, no room for the own index, 2 + 3 = 5
    // slots where 4 exist, a negative edge count, and no vertices although blocks are held.
    EXPECT_FALSE(broken([](GraphModel& g) { Access::Vertices(g)[1].pSlots[0] = 0; }));
    EXPECT_FALSE(broken([](GraphModel& g) { Access::Vertices(g)[1].pSlots += 1; }));
    EXPECT_FALSE(broken([](GraphModel& g) { Access::Vertices(g)[1].nSlots = 0; }));
    EXPECT_FALSE(broken([](GraphModel& g) { Access::Vertices(g)[1].nSlots = 3; }));
    EXPECT_FALSE(broken([](GraphModel& g) { Access::EdgeCount(g) = -1; }));
    EXPECT_FALSE(broken([](GraphModel& g) { Access::VertexCount(g) = 0; }));
    EXPECT_TRUE(broken([](GraphModel& g) { Access::Vertices(g)[1].nSlots = 2; })); // 4 of 4
}

TEST(GraphText, CountsThenOneLinePerVertex) {
    // Each line is x, y, then the slots as stored, own index included: vertex 0 gives 1.5 3 and 0
    // 1.
    EXPECT_EQ(GraphText(MakeSmall()), "2 1\n1.5 3 0 1\n-2 4 1\n");
    EXPECT_EQ(GraphText(GraphModel()), "");
}

TEST(GraphText, StopsWhenTheSinkFails) {
    int calls = 0;
    EXPECT_FALSE(WriteGraphText(MakeSmall(), [&calls](std::string_view) {
        ++calls;
        return false;
    }));
    EXPECT_EQ(calls, 1);
    std::string text;
    EXPECT_TRUE(WriteGraphText(MakeSmall(), [&text](std::string_view piece) {
        text.append(piece);
        return true;
    }));
    EXPECT_EQ(text, GraphText(MakeSmall()));
}

TEST(FreeVertexTable, NullTablePointerStaysNull) {
    VertexRecord* table = nullptr;
    FreeVertexTable(&table);
    EXPECT_EQ(table, nullptr);
    FreeVertexTable(static_cast<VertexRecord*>(nullptr));
}

TEST(FreeVertexTable, ReleasesTableAndBufferThenNothingMore) {
    GraphModel g = MakeSmall();
    VertexRecord* table = Access::Vertices(g);
    // Otherwise the model's destructor would free the same table again, because the call below
    // clears only the local pointer.
    Access::Vertices(g) = nullptr; // take the table over; the model keeps only the coordinates
    FreeVertexTable(&table);
    EXPECT_EQ(table, nullptr);
    FreeVertexTable(&table); // a second call releases nothing (the sanitizer build would see)
    EXPECT_EQ(table, nullptr);
}

TEST(FreeVertexTable, RecordZeroWithoutBufferReleasesTheTableAlone) {
    // The table comes from malloc because the function under test has to release it with free.
    auto* table = static_cast<VertexRecord*>(std::malloc(sizeof(VertexRecord)));
    ASSERT_NE(table, nullptr);
    table[0] = {1, nullptr};
    FreeVertexTable(&table);
    EXPECT_EQ(table, nullptr);
}

} // namespace
