#pragma once

// A large block of fresh memory, filled once from start to end. From a huge page on it is a
// mapping aligned to huge pages and advised to use them, so that its first touch costs a
// fault a huge page instead of one every small page; smaller blocks, or when that mapping
// fails, come from the heap. Either way it starts on a page.

#include <cstddef>

class WorkerPool;

class HugePageBuffer {
public:
    static constexpr std::size_t kPage = 4096;
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;

    HugePageBuffer() = default;
    // At least `size` bytes, or none (Data() null) when there is no memory for them. The
    // bytes of a mapping are zero, those from the heap undefined.
    explicit HugePageBuffer(std::size_t size) { Allocate(size, true); }
    ~HugePageBuffer() { Release(); }
    HugePageBuffer(HugePageBuffer&& other) noexcept;
    HugePageBuffer& operator=(HugePageBuffer&& other) noexcept;
    HugePageBuffer(const HugePageBuffer&) = delete;
    HugePageBuffer& operator=(const HugePageBuffer&) = delete;

    // From the heap only, as when the mapping fails.
    static HugePageBuffer FromHeap(std::size_t size);

    char* Data() const { return m_data; }
    explicit operator bool() const { return m_data != nullptr; }
    // The usable bytes: the size asked for, rounded up to pages or, mapped, to huge pages.
    std::size_t Size() const { return m_size; }
    bool Mapped() const { return m_mapped; }
    // The huge pages a mapping spans, 0 from the heap.
    std::size_t HugePages() const { return m_mapped ? m_size / kHugePage : 0; }
    // Faults every huge page of a mapping in, one task of `pool` (null: the shared pool) a
    // page, leaving the bytes as they are; nothing from the heap or for a single huge page.
    // Threads that touch one huge page first at the same time would each clear a page of their
    // own for it, so a mapping that several threads fill is faulted in so first.
    void TouchHugePages(WorkerPool* pool = nullptr) const;

    void Release();

private:
    void Allocate(std::size_t size, bool mapping);

    char* m_data = nullptr;
    char* m_heap = nullptr; // the block from the heap that holds m_data
    std::size_t m_size = 0;
    bool m_mapped = false;
};
