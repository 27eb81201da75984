#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include "AddressSpace.h"
#include "core/HugePageBuffer.h"
#include "core/WorkerPool.h"

namespace {

constexpr std::size_t kPage = HugePageBuffer::kPage;
constexpr std::size_t kHuge = HugePageBuffer::kHugePage;

bool AlignedTo(const void* p, std::size_t alignment) {
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

// A byte that differs from page to page and within one.
char Pattern(std::size_t i) {
    return static_cast<char>((i * 131) ^ (i >> 12));
}

void Fill(const HugePageBuffer& buffer) {
    for (std::size_t i = 0; i < buffer.Size(); ++i)
        buffer.Data()[i] = Pattern(i);
}

// The first byte that does not hold its pattern, or Size() when all do.
std::size_t FirstWrong(const HugePageBuffer& buffer) {
    for (std::size_t i = 0; i < buffer.Size(); ++i)
        if (buffer.Data()[i] != Pattern(i))
            return i;
    return buffer.Size();
}

// Whether [p, p + size) is still mapped: msync fails with ENOMEM on an unmapped range.
bool Mapped(void* p, std::size_t size) {
    return ::msync(p, size, MS_ASYNC) == 0 || errno != ENOMEM;
}

struct SizeCase {
    std::size_t size;
    bool mapped;          // from a huge page on
    std::size_t expected; // the usable size
};

class HugePageBufferSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(HugePageBufferSizes, AlignedSizedZeroWhenMappedAndWritable) {
    const SizeCase c = GetParam();
    HugePageBuffer buffer(c.size);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer.Mapped(), c.mapped);
    EXPECT_EQ(buffer.Size(), c.expected);
    EXPECT_TRUE(AlignedTo(buffer.Data(), c.mapped ? kHuge : kPage));
    EXPECT_EQ(buffer.HugePages(), c.mapped ? c.expected / kHuge : 0);
    if (c.mapped) {
        for (std::size_t i = 0; i < buffer.Size(); i += 997)
            ASSERT_EQ(buffer.Data()[i], 0) << i;
    }
    Fill(buffer);
    // Faulting the huge pages in after they were written keeps every byte.
    WorkerPool pool(4);
    buffer.TouchHugePages(&pool);
    EXPECT_EQ(FirstWrong(buffer), buffer.Size());
}

INSTANTIATE_TEST_SUITE_P(Sizes, HugePageBufferSizes,
                         ::testing::Values(SizeCase{1, false, kPage}, SizeCase{kPage, false, kPage},
                                           SizeCase{kPage + 1, false, 2 * kPage},
                                           SizeCase{kHuge - 1, false, kHuge},
                                           SizeCase{kHuge, true, kHuge},
                                           SizeCase{kHuge + 1, true, 2 * kHuge},
                                           SizeCase{5 * kHuge + 123, true, 6 * kHuge}));

TEST(HugePageBuffer, EmptyAndImpossibleSizesGiveNothing) {
    for (const std::size_t size : {std::size_t{0}, SIZE_MAX, SIZE_MAX - kHuge}) {
        HugePageBuffer buffer(size);
        EXPECT_FALSE(buffer) << size;
        EXPECT_EQ(buffer.Data(), nullptr);
        EXPECT_EQ(buffer.Size(), 0u);
        EXPECT_FALSE(buffer.Mapped());
        buffer.TouchHugePages(); // nothing to touch
    }
}

TEST(HugePageBuffer, ReleaseUnmapsAndEmpties) {
    HugePageBuffer buffer(3 * kHuge);
    ASSERT_TRUE(buffer.Mapped());
    char* const data = buffer.Data();
    const std::size_t size = buffer.Size();
    Fill(buffer);
    EXPECT_TRUE(Mapped(data, size));
    buffer.Release();
    EXPECT_FALSE(buffer);
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(buffer.HugePages(), 0u);
    EXPECT_FALSE(Mapped(data, size));
    buffer.Release(); // twice is fine
}

TEST(HugePageBuffer, MovesHandOverTheBlock) {
    HugePageBuffer a(kHuge + 5);
    Fill(a);
    char* const data = a.Data();
    HugePageBuffer b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(a.Size(), 0u);
    EXPECT_EQ(b.Data(), data);
    EXPECT_EQ(FirstWrong(b), b.Size());
    HugePageBuffer c = HugePageBuffer::FromHeap(100);
    c = std::move(b); // the heap block goes, the mapping comes
    EXPECT_FALSE(b);
    EXPECT_EQ(c.Data(), data);
    EXPECT_TRUE(c.Mapped());
    EXPECT_EQ(FirstWrong(c), c.Size());
    c = HugePageBuffer();
    EXPECT_FALSE(c);
    EXPECT_FALSE(Mapped(data, 2 * kHuge));
}

TEST(HugePageBuffer, FromHeapIsPageAlignedAndNeverMapped) {
    HugePageBuffer buffer = HugePageBuffer::FromHeap(3 * kHuge + 1);
    ASSERT_TRUE(buffer);
    EXPECT_FALSE(buffer.Mapped());
    EXPECT_EQ(buffer.HugePages(), 0u);
    EXPECT_EQ(buffer.Size(), 3 * kHuge + kPage);
    EXPECT_TRUE(AlignedTo(buffer.Data(), kPage));
    Fill(buffer);
    buffer.TouchHugePages(); // not a mapping: nothing done
    EXPECT_EQ(FirstWrong(buffer), buffer.Size());
}

// Under an address-space limit with room for the block but not for the mapping's spare huge
// page the block comes from the heap; with room for neither there is none.
int AllocateUnderLimit(std::size_t room, std::size_t size, bool expectBlock) {
    const std::size_t used = AddressSpaceBytes();
    if (used == 0)
        return 2;
    const rlimit limit{used + room, used + room};
    if (::setrlimit(RLIMIT_AS, &limit) != 0)
        return 3;
    HugePageBuffer buffer(size);
    if (!expectBlock)
        return buffer ? 4 : 0;
    if (!buffer || buffer.Mapped() || !AlignedTo(buffer.Data(), kPage) || buffer.Size() != size)
        return 5;
    std::memset(buffer.Data(), 7, buffer.Size());
    return 0;
}

TEST(HugePageBufferDeathTest, FallsBackToTheHeapWhenTheMappingFails) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr std::size_t size = 32 * kHuge;
    EXPECT_EXIT(_exit(AllocateUnderLimit(size + kHuge / 2, size, true)),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(_exit(AllocateUnderLimit(kHuge, size, false)), ::testing::ExitedWithCode(0), "");
}

} // namespace
