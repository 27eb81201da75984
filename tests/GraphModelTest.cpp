#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <utility>

#include "core/GraphModel.h"

namespace {

// A two-vertex graph built by hand: 0 -> 1 listed at one end only (n + m = 3 slots of 4).
GraphModel MakeSmall() {
    GraphModel g;
    EXPECT_TRUE(g.Allocate(2, 4));
    int32_t* buffer = g.m_pVertices[0].pSlots;
    buffer[0] = 0;
    buffer[1] = 1;
    buffer[2] = 1;
    g.m_pVertices[0] = {2, buffer};
    g.m_pVertices[1] = {1, buffer + 2};
    g.m_pCoords[0][0] = 1.5;
    g.m_pCoords[0][1] = -2.0;
    g.m_pCoords[1][0] = 3.0;
    g.m_pCoords[1][1] = 4.0;
    g.m_nVertices = 2;
    g.m_nEdges = 1;
    return g;
}

TEST(GraphModel, StartsEmpty) {
    GraphModel g;
    EXPECT_FALSE(g.IsLoaded());
    EXPECT_EQ(g.m_pVertices, nullptr);
    EXPECT_EQ(g.m_pCoords, nullptr);
    EXPECT_EQ(g.X(), nullptr);
    EXPECT_EQ(g.Y(), nullptr);
}

TEST(GraphModel, AllocateGivesFiveBlocksWithBufferBehindRecordZero) {
    GraphModel g = MakeSmall();
    ASSERT_TRUE(g.IsLoaded());
    EXPECT_EQ(g.X(), g.m_pCoords[0]);
    EXPECT_EQ(g.Y(), g.m_pCoords[1]);
    EXPECT_NE(g.X(), g.Y());
    EXPECT_EQ(g.m_pVertices[1].pSlots, g.m_pVertices[0].pSlots + g.m_pVertices[0].nSlots);
    EXPECT_EQ(g.Y()[1], 4.0);
}

TEST(GraphModel, AllocateThatCannotBeHadLeavesTheModelEmpty) {
    GraphModel g = MakeSmall();
    // Far beyond any address space: the size computation itself must refuse it.
    EXPECT_FALSE(g.Allocate(INT64_MAX / 4, 1));
    EXPECT_FALSE(g.IsLoaded());
    EXPECT_EQ(g.m_pVertices, nullptr);
    EXPECT_EQ(g.m_pCoords, nullptr);
    EXPECT_FALSE(g.Allocate(1, 0));
    EXPECT_FALSE(g.IsLoaded());
}

TEST(GraphModel, ClearReleasesEverythingAndCanRepeat) {
    GraphModel g = MakeSmall();
    g.Clear();
    EXPECT_FALSE(g.IsLoaded());
    EXPECT_EQ(g.m_pVertices, nullptr);
    EXPECT_EQ(g.m_pCoords, nullptr);
    EXPECT_EQ(g.m_nVertices, 0);
    EXPECT_EQ(g.m_nEdges, 0);
    g.Clear(); // nothing more to release
    EXPECT_FALSE(g.IsLoaded());
}

TEST(GraphModel, MoveAndSwapHandOverTheBlocks) {
    GraphModel a = MakeSmall();
    VertexRecord* table = a.m_pVertices;
    GraphModel b(std::move(a));
    EXPECT_FALSE(a.IsLoaded());
    EXPECT_EQ(b.m_pVertices, table);
    EXPECT_EQ(b.m_nVertices, 2);

    GraphModel c = MakeSmall();
    c = std::move(b); // c's own blocks are released
    EXPECT_EQ(c.m_pVertices, table);
    EXPECT_FALSE(b.IsLoaded());

    GraphModel d;
    d.Swap(c);
    EXPECT_EQ(d.m_pVertices, table);
    EXPECT_EQ(d.m_nEdges, 1);
    EXPECT_FALSE(c.IsLoaded());

    GraphModel& same = d;
    d = std::move(same); // self-move keeps the graph
    EXPECT_EQ(d.m_pVertices, table);
}

TEST(FreeVertexTable, NullTablePointerStaysNull) {
    VertexRecord* table = nullptr;
    FreeVertexTable(&table);
    EXPECT_EQ(table, nullptr);
    FreeVertexTable(static_cast<VertexRecord*>(nullptr));
}

TEST(FreeVertexTable, ReleasesTableAndBufferThenNothingMore) {
    GraphModel g = MakeSmall();
    VertexRecord* table = g.m_pVertices;
    g.m_pVertices = nullptr; // take the table over; the model keeps only the coordinates
    FreeVertexTable(&table);
    EXPECT_EQ(table, nullptr);
    FreeVertexTable(&table); // a second call releases nothing (the sanitizer build would see)
    EXPECT_EQ(table, nullptr);
}

TEST(FreeVertexTable, RecordZeroWithoutBufferReleasesTheTableAlone) {
    auto* table = static_cast<VertexRecord*>(std::malloc(sizeof(VertexRecord)));
    ASSERT_NE(table, nullptr);
    table[0] = {1, nullptr};
    FreeVertexTable(&table);
    EXPECT_EQ(table, nullptr);
}

} // namespace
