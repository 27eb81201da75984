#include "core/GraphModel.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <utility>

#include <sys/mman.h>

namespace {

// Large blocks are filled once from start to end; huge pages spare most of the page faults,
// which cost as much as the parse on some machines. Only whole huge pages inside the block
// are advised, so the block takes no more memory than it asks for.
void AdviseHugePages(void* block, std::size_t size) {
#ifdef MADV_HUGEPAGE
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    const auto begin = reinterpret_cast<uintptr_t>(block);
    const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t last = (begin + size) & ~(kHugePage - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)size;
#endif
}

// malloc rather than new[]: a failed allocation must be an error the reader can report.
template <typename T> T* AllocateArray(int64_t count) {
    if (count < 1 || static_cast<uint64_t>(count) > SIZE_MAX / sizeof(T))
        return nullptr;
    const std::size_t size = static_cast<std::size_t>(count) * sizeof(T);
    void* block = std::malloc(size);
    if (block != nullptr)
        AdviseHugePages(block, size);
    return static_cast<T*>(block);
}

void FreeCoords(double**& pCoords) {
    if (pCoords != nullptr) {
        std::free(pCoords[0]);
        std::free(pCoords[1]);
        std::free(pCoords);
        pCoords = nullptr;
    }
}

} // namespace

void FreeVertexTable(VertexRecord* pVertices) {
    if (pVertices == nullptr)
        return;
    std::free(pVertices[0].pSlots); // record 0 starts the whole adjacency buffer
    std::free(pVertices);
}

void FreeVertexTable(VertexRecord** ppVertices) {
    FreeVertexTable(*ppVertices);
    *ppVertices = nullptr;
}

GraphModel::~GraphModel() {
    Clear();
}

GraphModel::GraphModel(GraphModel&& other) noexcept {
    Swap(other);
}

GraphModel& GraphModel::operator=(GraphModel&& other) noexcept {
    if (this != &other) {
        Clear();
        Swap(other);
    }
    return *this;
}

void GraphModel::Clear() {
    FreeVertexTable(&m_pVertices);
    FreeCoords(m_pCoords);
    m_nVertices = 0;
    m_nEdges = 0;
}

void GraphModel::Swap(GraphModel& other) noexcept {
    std::swap(m_pVertices, other.m_pVertices);
    std::swap(m_pCoords, other.m_pCoords);
    std::swap(m_nVertices, other.m_nVertices);
    std::swap(m_nEdges, other.m_nEdges);
}

bool GraphModel::Allocate(int64_t records, int64_t slots) {
    Clear();
    // The buffer before the table, so that record 0 holds it the moment the model owns the
    // table (the release reaches the buffer through record 0 only).
    int32_t* pBuffer = AllocateArray<int32_t>(slots);
    VertexRecord* pTable = pBuffer ? AllocateArray<VertexRecord>(records) : nullptr;
    double** pPair = pTable ? AllocateArray<double*>(2) : nullptr;
    double* pX = pPair ? AllocateArray<double>(records) : nullptr;
    double* pY = pX ? AllocateArray<double>(records) : nullptr;
    if (pY == nullptr) {
        std::free(pX);
        std::free(pPair);
        std::free(pTable);
        std::free(pBuffer);
        return false;
    }
    pTable[0].nSlots = 0;
    pTable[0].pSlots = pBuffer; // keeps the buffer reachable for the release at all times
    pPair[0] = pX;
    pPair[1] = pY;
    m_pVertices = pTable;
    m_pCoords = pPair;
    return true;
}

bool GraphModel::Grow(int64_t records, int64_t slots, int64_t committed) {
    // realloc of a large block remaps its pages rather than copying them.
    const auto grow = [](auto*& block, int64_t count) {
        using T = std::remove_reference_t<decltype(*block)>;
        if (count < 1 || static_cast<uint64_t>(count) > SIZE_MAX / sizeof(T))
            return false;
        void* grown = std::realloc(block, static_cast<std::size_t>(count) * sizeof(T));
        if (grown == nullptr)
            return false;
        block = static_cast<T*>(grown);
        return true;
    };
    // The buffer first, and the records that point into it moved with it at once, so that a
    // later failure leaves a consistent model.
    int32_t* pBuffer = m_pVertices[0].pSlots;
    if (!grow(pBuffer, slots))
        return false;
    const std::ptrdiff_t moved = pBuffer - m_pVertices[0].pSlots;
    if (moved != 0) {
        for (int64_t i = 0; i < std::max<int64_t>(committed, 1); ++i)
            m_pVertices[i].pSlots += moved;
    }
    return grow(m_pVertices, records) && grow(m_pCoords[0], records) && grow(m_pCoords[1], records);
}

bool GraphModel::HoldsInvariants() const {
    if (m_pVertices == nullptr || m_pCoords == nullptr)
        return m_pVertices == nullptr && m_pCoords == nullptr;
    if (m_nVertices < 1 || m_nEdges < 0)
        return false;
    const int32_t* next = m_pVertices[0].pSlots;
    int64_t used = 0;
    for (int32_t i = 0; i < m_nVertices; ++i) {
        const VertexRecord& record = m_pVertices[i];
        if (record.nSlots < 1 || record.pSlots != next || record.pSlots[0] != i)
            return false;
        next += record.nSlots;
        used += record.nSlots;
    }
    return used <= int64_t{m_nVertices} + 2 * int64_t{m_nEdges};
}
