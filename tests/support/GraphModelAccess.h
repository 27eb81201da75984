#pragma once

#include <cstdint>

#include "core/GraphModel.h"

// The model's storage for tests that must build or inspect it directly: hand-made graphs that
// no reader produces, and the blocks themselves.
struct GraphModelAccess {
    static VertexRecord*& Vertices(GraphModel& g) { return g.m_pVertices; }
    static double**& Coords(GraphModel& g) { return g.m_pCoords; }
    static int32_t& VertexCount(GraphModel& g) { return g.m_nVertices; }
    static int32_t& EdgeCount(GraphModel& g) { return g.m_nEdges; }
    static bool Allocate(GraphModel& g, int64_t records, int64_t slotCount) {
        return g.Allocate(records, slotCount);
    }
};
