#pragma once

// Allocations that fail on demand. A test program includes this in one of its source files:
// it then replaces operator new and delete for the whole program, Qt's libraries included.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

// While armed (0 or more), the n-th allocation of at least g_failMinimumSize bytes from now
// fails with std::bad_alloc; -1 disarms.
inline std::atomic<int64_t> g_failCountdown{-1};
inline std::atomic<std::size_t> g_failMinimumSize{64 * 1024};

void* operator new(std::size_t size) {
    if (size >= g_failMinimumSize.load(std::memory_order_relaxed) &&
        g_failCountdown.load(std::memory_order_relaxed) >= 0 && g_failCountdown.fetch_sub(1) == 0)
        throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
// The arrays and the nothrow forms too: a sanitizer's runtime has forms of its own that would
// pass ours by, and would then see our delete free what it had allocated.
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
