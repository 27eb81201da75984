// The reader's input side: lines longer than a round, sparse files and the memory they take at
// every thread count.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "core/GraphText.h"
#include "core/LayoutReader.h"
#include "core/WorkerPool.h"

#include "AddressSpace.h"
#include "LayoutOutcome.h"

using namespace std::string_literals;

namespace {

// A folder of its own, removed at the end of the run.
class TempFolder {
public:
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/layout-input-XXXXXX";
        if (const char* made = ::mkdtemp(pattern.data()))
            m_path = made;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

const TempFolder& Temp() {
    static const TempFolder folder;
    return folder;
}

// `head`, then a hole of `hole` bytes (zeros that take no disk), then `tail`.
std::string WriteSparse(const std::string& name, const std::string& head, uint64_t hole,
                        const std::string& tail) {
    const std::string path = Temp().Path() + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    bool ok = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size());
    ok = ok && ::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(head.size() + hole)) ==
                   static_cast<ssize_t>(tail.size());
    ok = ok && ::ftruncate(fd, static_cast<off_t>(head.size() + hole + tail.size())) == 0;
    ::close(fd);
    return ok ? path : std::string();
}

struct BoundedCase {
    const char* name;
    std::string head;
    std::string tail;
    // What the read gives: the dump on success, else "error KIND LINE".
    std::string expected;
    int maxReports; // progress reports at most: how far the read may run before it stops
};

void PrintTo(const BoundedCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Described(const LayoutReadResult& r, const GraphModel& g) {
    if (r)
        return GraphText(g);
    return "error "s + KindName(r.kind) + " " + std::to_string(r.line);
}

// In a child with `threads` threads, under an address-space limit far below the file's size:
// 0 when the read gives `expected` within `maxReports` progress reports.
int ReadUnderLimit(const std::string& path, const BoundedCase& c, int threads) {
    if (WorkerPool::Shared().Threads() != threads)
        return 2;
        // A sanitizer's allocator fits no tight limit: there only the results are compared.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    const std::size_t used = AddressSpaceBytes();
    if (used == 0)
        return 3;
    const rlimit limit{used + (std::size_t{160} << 20), used + (std::size_t{160} << 20)};
    if (::setrlimit(RLIMIT_AS, &limit) != 0)
        return 4;
#endif
    GraphModel g;
    int reports = 0;
    const LayoutReadResult r =
        ReadLayoutFile(path.c_str(), g, [&reports](uint64_t, uint64_t) { ++reports; });
    if (Described(r, g) != c.expected) {
        std::fprintf(stderr, "got %s\n", Described(r, g).c_str());
        return 5;
    }
    if (reports > c.maxReports) {
        std::fprintf(stderr, "%d progress reports\n", reports);
        return 6;
    }
    return 0;
}

class BoundedMemory : public ::testing::TestWithParam<std::tuple<BoundedCase, int>> {};

// A gigabyte of zeros: within one vertex line it is skipped as what follows the list's end,
// at the start it is the header's fault on line 1, found in the first round.
const BoundedCase kBoundedCases[] = {
    {"LineOfAGigabyte", "1 1\n0.5 2 1", "\n9 9 9\n", "1 1\n0.5 2 0 0\n", 1 << 20},
    {"LineOfAGigabyteThenAFault", "2 1\n0.5 2 1", "\n1e999 0\n", "error BadCoordinate 3", 1 << 20},
    {"SparseFile", "", "", "error BadHeader 1", 1},
    {"SparseAfterTheHeader", "3 1\n", "", "error MissingCoordinate 2", 1},
};

TEST_P(BoundedMemory, SameResultAtEveryThreadCountWithinALimit) {
    const auto& [c, threads] = GetParam();
    // The child is a fresh run of this program, which finds the file and the thread count in
    // its environment; its shared pool reads the latter.
    const char* inherited = std::getenv("QUORIMAP_TEST_INPUT");
    const std::string path =
        inherited ? std::string(inherited)
                  : WriteSparse(std::string(c.name) + ".layout", c.head, uint64_t{1} << 30, c.tail);
    ASSERT_FALSE(path.empty());
    ::setenv("QUORIMAP_TEST_INPUT", path.c_str(), 1);
    ::setenv("QUORIMAP_THREADS", std::to_string(threads).c_str(), 1);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(ReadUnderLimit(path, c, threads)), ::testing::ExitedWithCode(0), "");
    ::unsetenv("QUORIMAP_THREADS");
    ::unsetenv("QUORIMAP_TEST_INPUT");
    std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Reader, BoundedMemory,
                         ::testing::Combine(::testing::ValuesIn(kBoundedCases),
                                            ::testing::Values(1, 3, 15)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) + "_" +
                                    std::to_string(std::get<1>(test.param)) + "Threads";
                         });

} // namespace
