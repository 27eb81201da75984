/*
 * Takes a block from mmap or from operator new and gives it back the matching way, with m_mapped
 * telling which. For a mapping, m_data and m_size are exactly the range to unmap; for the heap,
 * m_data is only an aligned place inside m_heap, which is what gets freed. A failed allocation
 * leaves the object empty instead of throwing. Allocate overwrites the fields without releasing,
 * so it must start from an empty object.
 */
#include "core/HugePageBuffer.h"

#include <cstdint>
#include <new>
#include <utility>

#include <sys/mman.h>

#include "core/WorkerPool.h"

// The source is left empty, so its destructor frees nothing.
HugePageBuffer::HugePageBuffer(HugePageBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_heap(std::exchange(other.m_heap, nullptr)),
      m_size(std::exchange(other.m_size, 0)), m_mapped(std::exchange(other.m_mapped, false)) {}

HugePageBuffer& HugePageBuffer::operator=(HugePageBuffer&& other) noexcept {
    // Without this test, a self-move would release the block it is about to take.
    if (this != &other) {
        Release();
        m_data = std::exchange(other.m_data, nullptr);
        m_heap = std::exchange(other.m_heap, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, false);
    }
    return *this;
}

HugePageBuffer HugePageBuffer::FromHeap(std::size_t size) {
    HugePageBuffer buffer;
    buffer.Allocate(size, false);
    return buffer;
}

void HugePageBuffer::Allocate(std::size_t size, bool mapping) {
    // The upper bound keeps the rounding and the spare page below from wrapping around.
    if (size == 0 || size > SIZE_MAX / 2)
        return;
#ifdef MADV_HUGEPAGE
    if (mapping && size >= kHugePage) {
        // Mapped with a huge page to spare, then cut to whole huge pages on a huge page.
        const std::size_t rounded = (size + kHugePage - 1) & ~(kHugePage - 1);
        // mmap aligns only to small pages, hence the spare. For 3 MiB, rounded is 4 MiB and span 6
        // MiB; a block that begins 1 MiB past a huge page boundary loses 1 MiB in front and 1 MiB
        // behind.
        const std::size_t span = rounded + kHugePage;
        void* const block =
            ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block != MAP_FAILED) {
            const auto begin = reinterpret_cast<uintptr_t>(block);
            const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
            if (first > begin)
                ::munmap(block, first - begin);
            const std::size_t tail = begin + span - (first + rounded);
            if (tail > 0)
                ::munmap(reinterpret_cast<void*>(first + rounded), tail);
            ::madvise(reinterpret_cast<void*>(first), rounded, MADV_HUGEPAGE);
            m_data = reinterpret_cast<char*>(first);
            m_size = rounded;
            m_mapped = true;
            return;
        }
    }
#else
    (void)mapping;
#endif
    // From operator new, as the program's other large blocks, with a page to spare for the
    // alignment.
    const std::size_t rounded = (size + kPage - 1) & ~(kPage - 1);
    m_heap = static_cast<char*>(::operator new(rounded + kPage, std::nothrow));
    if (m_heap == nullptr)
        return;
    // For 5000 bytes, rounded is 8192 and 12288 are requested; alignment skips at most 4095, so
    // 8192 still fit.
    const auto first = (reinterpret_cast<uintptr_t>(m_heap) + kPage - 1) & ~(kPage - 1);
    m_data = reinterpret_cast<char*>(first);
    m_size = rounded;
    m_mapped = false;
}

void HugePageBuffer::TouchHugePages(WorkerPool* pool) const {
    if (HugePages() <= 1)
        return;
    (pool != nullptr ? *pool : WorkerPool::Shared())
        .Run(static_cast<int64_t>(HugePages()), [this](int64_t k) {
            // A write that keeps the byte: a read first would map the zero page, then fault again.
            __atomic_fetch_or(m_data + static_cast<std::size_t>(k) * kHugePage, char{0},
                              __ATOMIC_RELAXED);
        });
}

void HugePageBuffer::Release() {
    // Null exactly when nothing is held, which makes a second call harmless.
    if (m_data == nullptr)
        return;
    if (m_mapped)
        ::munmap(m_data, m_size);
    else
        ::operator delete(m_heap);
    m_heap = nullptr;
    m_data = nullptr;
    m_size = 0;
    m_mapped = false;
}
