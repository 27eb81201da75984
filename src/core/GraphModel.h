#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// One vertex: a stretch of the graph's shared adjacency buffer.
//   pSlots[0]             the vertex's own 0-based index
//   pSlots[1..nSlots-1]   0-based neighbour indexes in file order (may lie outside 0..n-1)
struct VertexRecord {
    int32_t nSlots = 0; // >= 1 while loaded
    int32_t* pSlots = nullptr;
};

// Releases a vertex table and the adjacency buffer reached through record 0. Null is fine.
void FreeVertexTable(VertexRecord* pVertices);
// The same through the table pointer's address, which is null afterwards in every case.
void FreeVertexTable(VertexRecord** ppVertices);

// The in-memory graph: exactly five heap blocks, the adjacency buffer, the vertex table, the
// coordinate pair, x and y.
//   m_pVertices   n records; record 0's pSlots is the start of the adjacency buffer
//                 (n + 2m int32, fewer only where the file could not have filled them),
//                 stretches contiguous and in vertex order, their nSlots summing to <= n + 2m
//   m_pCoords     a pair of pointers: m_pCoords[0] -> n doubles of x, m_pCoords[1] -> n of y
//   m_nVertices   n >= 1 while loaded;  m_nEdges  m >= 0 while loaded
// Invariant: m_pVertices and m_pCoords are both null (no graph) or both set.
// The layout parser is the only writer: it obtains and grows the blocks (Allocate, Grow) and
// writes into them through pointers of its own (LayoutParser::Blocks), taken again after each
// Grow. Everyone else reads through the accessors below, which take no bounds checks (i runs
// over 0..VertexCount()-1). Move-only; the destructor releases all five blocks.
class GraphModel {
public:
    GraphModel() = default;
    ~GraphModel();
    GraphModel(GraphModel&& other) noexcept;
    GraphModel& operator=(GraphModel&& other) noexcept;
    GraphModel(const GraphModel&) = delete;
    GraphModel& operator=(const GraphModel&) = delete;

    bool IsLoaded() const { return m_pVertices != nullptr && m_pCoords != nullptr; }
    // Releases all five blocks; the model is empty afterwards.
    void Clear();
    void Swap(GraphModel& other) noexcept;

    // n and m as the file's header gave them; 0 and 0 while empty.
    int32_t VertexCount() const { return m_nVertices; }
    int32_t EdgeCount() const { return m_nEdges; }

    // Every vertex's x and y, n each; null while empty.
    const double* X() const { return m_pCoords ? m_pCoords[0] : nullptr; }
    const double* Y() const { return m_pCoords ? m_pCoords[1] : nullptr; }
    double X(int32_t i) const { return m_pCoords[0][i]; }
    double Y(int32_t i) const { return m_pCoords[1][i]; }

    // Vertex i's neighbours: 0-based indexes in file order, as stored (they may lie outside
    // 0..n-1, and repeat).
    std::span<const int32_t> Neighbours(int32_t i) const {
        const VertexRecord& record = m_pVertices[i];
        return {record.pSlots + 1, static_cast<std::size_t>(record.nSlots - 1)};
    }
    // Asks for vertex i's record ahead of a Neighbours(i), for passes that jump between lists.
    void PrefetchRecord(int32_t i) const { __builtin_prefetch(m_pVertices + i); }
    // Slot 0 of vertex i: its own index, i itself.
    int32_t OwnIndex(int32_t i) const { return m_pVertices[i].pSlots[0]; }

    // The storage's invariants for a loaded model: n >= 1, m >= 0, every record with at least
    // its own slot holding its index, the stretches contiguous from the buffer's start, and at
    // most n + 2m slots in all. An empty model holds them too.
    bool HoldsInvariants() const;

private:
    friend class LayoutParser;
    friend struct GraphModelAccess; // the model's own tests

    // Obtains the five blocks for `records` vertices and `slots` ints of adjacency buffer
    // (nothing in them is set; the counts stay as they are). Releases what the model held
    // first. Returns false and leaves the model empty when memory cannot be had.
    bool Allocate(int64_t records, int64_t slots);
    // Makes the blocks of an allocated model larger, keeping what they hold; the first
    // `committed` records (at least record 0) point into the buffer and move with it. Returns
    // false when memory cannot be had, leaving the model as it was or larger in some blocks.
    bool Grow(int64_t records, int64_t slots, int64_t committed);

    VertexRecord* m_pVertices = nullptr;
    double** m_pCoords = nullptr;
    int32_t m_nVertices = 0;
    int32_t m_nEdges = 0;
};
