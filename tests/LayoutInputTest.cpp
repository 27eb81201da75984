// The reader's input side: lines longer than a round, sparse files and the memory they take at
// every thread count; compressed files; pipes, FIFOs and devices; cancelling.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/GraphText.h"
#include "core/LayoutReader.h"
#include "core/LayoutSource.h"
#include "core/WorkerPool.h"

#include "AddressSpace.h"
#include "LayoutFuzzPacking.h"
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
// 0 when the read gives `expected`, from the file within `maxReports` progress reports, or from
// a pipe that a thread fills with the file's bytes (the writer's own buffer in the limit too).
int ReadUnderLimit(const std::string& path, const BoundedCase& c, int threads, bool fromPipe) {
    if (WorkerPool::Shared().Threads() != threads)
        return 2;
    int ends[2] = {-1, -1};
    if (fromPipe && ::pipe2(ends, O_CLOEXEC) != 0)
        return 7;
    ::signal(SIGPIPE, SIG_IGN);
    std::thread writer;
    if (fromPipe) {
        writer = std::thread([&path, fd = ends[1]] {
            const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            std::vector<char> buffer(std::size_t{1} << 18);
            for (ssize_t n; in >= 0 && (n = ::read(in, buffer.data(), buffer.size())) > 0;)
                if (::write(fd, buffer.data(), static_cast<std::size_t>(n)) != n)
                    break; // the reader is done
            ::close(fd);
            if (in >= 0)
                ::close(in);
        });
    }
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
    const LayoutProgress counted = [&reports](uint64_t, uint64_t) { ++reports; };
    const LayoutReadResult r = fromPipe ? ReadLayoutDescriptor(ends[0], "pipe", g, counted)
                                        : ReadLayoutFile(path.c_str(), g, counted);
    if (fromPipe) {
        ::close(ends[0]);
        writer.join();
    }
    if (Described(r, g) != c.expected) {
        std::fprintf(stderr, "got %s\n", Described(r, g).c_str());
        return 5;
    }
    if (!fromPipe && reports > c.maxReports) {
        std::fprintf(stderr, "%d progress reports\n", reports);
        return 6;
    }
    return 0;
}

class BoundedMemory : public ::testing::TestWithParam<std::tuple<BoundedCase, int, bool>> {};

// A gigabyte of zeros: within one vertex line it is skipped as what follows the list's end,
// at the start it is the header's fault on line 1, found in the first round.
const BoundedCase kBoundedCases[] = {
    {"LineOfAGigabyte", "1 1\n0.5 2 1", "\n9 9 9\n", "1 1\n0.5 2 0 0\n", 1 << 20},
    {"LineOfAGigabyteThenAFault", "2 1\n0.5 2 1", "\n1e999 0\n", "error BadCoordinate 3", 1 << 20},
    {"SparseFile", "", "", "error BadHeader 1", 1},
    {"SparseAfterTheHeader", "3 1\n", "", "error MissingCoordinate 2", 1},
};

TEST_P(BoundedMemory, SameResultAtEveryThreadCountWithinALimit) {
    const auto& [c, threads, fromPipe] = GetParam();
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
    EXPECT_EXIT(_exit(ReadUnderLimit(path, c, threads, fromPipe)), ::testing::ExitedWithCode(0),
                "");
    ::unsetenv("QUORIMAP_THREADS");
    ::unsetenv("QUORIMAP_TEST_INPUT");
    std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Reader, BoundedMemory,
                         ::testing::Combine(::testing::ValuesIn(kBoundedCases),
                                            ::testing::Values(1, 3, 15), ::testing::Bool()),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) + "_" +
                                    std::to_string(std::get<1>(test.param)) + "Threads" +
                                    (std::get<2>(test.param) ? "_FromAPipe" : "");
                         });

// ---------------------------------------------------------------------------------------------
// Compressed files and streams, each against the plain file's read

using Kind = LayoutSource::Compression;

std::string Folder(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return value && *value ? value : fallback;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = Temp().Path() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A read's outcome without the file's name: what must agree between the ways of reading.
std::string Seen(const LayoutReadResult& r, const GraphModel& g) {
    if (r)
        return GraphText(g);
    return "error "s + KindName(r.kind) + " " + std::to_string(r.line) +
           (r.coordinate ? " "s + r.coordinate : ""s) + " " + std::to_string(r.systemError);
}

const char kSquare[] = "4 5\n0 0 2 4 3\n1 0 1 3\n1 1 2 4 1\n0 1 3 1\n";

// A graph of several rounds' bytes, every edge at both ends.
std::string LargeGraph(int n) {
    std::mt19937 random(5);
    std::string text = std::to_string(n) + " " + std::to_string(2 * n) + "\n";
    for (int i = 0; i < n; ++i) {
        text += std::to_string(random() % 100000) + "." + std::to_string(random() % 1000) + " " +
                std::to_string(random() % 1000) + " " + std::to_string(1 + (i + 1) % n) + " " +
                std::to_string(1 + (i + n - 1) % n) + (i % 997 == 0 ? " \xe6\xb3\xa8\n" : "\n");
    }
    return text;
}

// Texts whose reads cover the reader's ways: the corpora of reader cases, and inputs made here.
std::vector<std::pair<std::string, std::string>> ReaderCases() {
    std::vector<std::pair<std::string, std::string>> cases;
    for (const std::string& folder : {Folder("QUORIMAP_FUZZ_CORPUS", QUORIMAP_FUZZ_CORPUS_DIR),
                                      Folder("QUORIMAP_SAMPLES", QUORIMAP_SAMPLES_DIR),
                                      Folder("QUORIMAP_TEST_DATA", QUORIMAP_TEST_DATA_DIR)}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().extension() == ".layout")
                cases.emplace_back(entry.path().string(), FileText(entry.path().string()));
    }
    const std::string large = LargeGraph(400000);
    const std::size_t late = large.rfind('\n', large.size() - 1000) + 1;
    cases.emplace_back("empty", "");
    cases.emplace_back("square", kSquare);
    cases.emplace_back("header claims 2^31-1 vertices", "2147483647 0\n0 0\n");
    cases.emplace_back("large", large);
    cases.emplace_back("large with a fault late", large.substr(0, late) + "0 1e999\n");
    cases.emplace_back("large, one vertex line short", large.substr(0, late));
    cases.emplace_back("line of 6 MB", "2 2\n0 0" + std::string(6 << 20, ' ') + "2 2\n1 1 1 1\n");
    return cases;
}

class Compressed : public ::testing::TestWithParam<Kind> {};

TEST_P(Compressed, EveryReaderCaseReadsAsThePlainFile) {
    const auto cases = ReaderCases();
    ASSERT_GE(cases.size(), 25u);
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        GraphModel plain;
        const LayoutReadResult expected =
            ReadLayoutFile(WriteFile("plain.layout", text).c_str(), plain);
        const std::string packed = PackLayout(GetParam(), text);
        ASSERT_FALSE(packed.empty());
        ASSERT_NE(LayoutSource::KindOf(reinterpret_cast<const unsigned char*>(packed.data()),
                                       packed.size()),
                  Kind::None);
        // Named as plain text: the first bytes tell, not the name.
        GraphModel g;
        const LayoutReadResult r = ReadLayoutFile(WriteFile("packed.layout", packed).c_str(), g);
        EXPECT_EQ(r.path, Temp().Path() + "/packed.layout");
        EXPECT_TRUE(Seen(r, g) == Seen(expected, plain)) << Seen(r, g).substr(0, 200);
    }
}

TEST_P(Compressed, StreamsOneAfterAnotherReadAsTheirTextsJoined) {
    const std::string first = "% made in two runs\n4 5\n0 0 2 4 3\n1 0 1 3\n";
    const std::string second = "1 1 2 4 1\n0 1 3 1\n";
    const std::string packed = PackLayout(GetParam(), first) + PackLayout(GetParam(), second);
    const std::string joined = first + second;
    GraphModel plain;
    const LayoutReadResult expected = ReadLayoutBuffer(joined.data(), joined.size(), plain);
    ASSERT_TRUE(expected);
    GraphModel g;
    const LayoutReadResult r = ReadLayoutBytes(packed, g, "two.layout");
    EXPECT_EQ(Seen(r, g), Seen(expected, plain));
}

// A stream cut short: its own error at the line the text reached, after every line the
// decompressed part holds; the graph loaded before stays.
TEST_P(Compressed, TruncatedStreamIsCorruptDataAtTheLineReached) {
    const std::string text = LargeGraph(400000);
    const std::string packed = PackLayout(GetParam(), text);
    for (const double keep : {0.0, 0.5, 0.999}) {
        SCOPED_TRACE(keep);
        const std::string cut = packed.substr(
            0, std::max<std::size_t>(6, static_cast<std::size_t>(packed.size() * keep)));
        GraphModel g;
        ASSERT_TRUE(ReadLayoutBuffer(kSquare, sizeof kSquare - 1, g));
        const LayoutReadResult r = ReadLayoutFile(WriteFile("cut.layout", cut).c_str(), g);
        EXPECT_EQ(r.kind, LayoutErrorKind::CorruptData);
        EXPECT_GE(r.line, 1);
        EXPECT_LE(r.line, 400002);
        if (keep > 0.9) {
            EXPECT_GT(r.line, 300000); // the lines before the cut were all read
        }
        EXPECT_EQ(Dump(g), Load(kSquare).dump);
        EXPECT_NE(r.Message().find("压缩数据已损坏或不完整"), std::string::npos) << r.Message();
    }
}

// Damage right behind the signature, where each format checks what it reads: the error on
// line 1, with its own message; the graph loaded before stays.
TEST_P(Compressed, DamagedStreamIsCorruptData) {
    std::string packed = PackLayout(GetParam(), kSquare);
    const std::size_t at = GetParam() == Kind::Gzip ? 2 : GetParam() == Kind::Xz ? 7 : 4;
    packed[at] = static_cast<char>(packed[at] ^ 0x0F);
    GraphModel g;
    ASSERT_TRUE(ReadLayoutBuffer("1 0\n5 5\n", 8, g));
    const LayoutReadResult r = ReadLayoutBytes(packed, g, "bad.layout");
    EXPECT_EQ(r.kind, LayoutErrorKind::CorruptData);
    EXPECT_EQ(r.line, 1);
    EXPECT_EQ(r.Message(), "无法读取文件“bad.layout”：第 1 行：压缩数据已损坏或不完整。");
    EXPECT_EQ(Dump(g), "1 0\n5 5 0\n");
}

// Progress counts the compressed bytes, of the compressed file's size.
TEST_P(Compressed, ProgressCountsTheCompressedBytes) {
    std::string text = "1 0\n0 0";
    std::mt19937 random(3);
    while (text.size() < (std::size_t{24} << 20))
        text += (random() % 2 ? " " : ",") + std::string(random() % 7, '\t');
    text += "\n";
    const std::string packed = PackLayout(GetParam(), text);
    ASSERT_GT(packed.size(), std::size_t{0});
    const std::string path = WriteFile("progress.layout", packed);
    std::vector<std::pair<uint64_t, uint64_t>> seen;
    GraphModel g;
    const LayoutReadResult r = ReadLayoutFile(
        path.c_str(), g, [&](uint64_t done, uint64_t total) { seen.emplace_back(done, total); });
    ASSERT_TRUE(r) << r.Message();
    for (const auto& [done, total] : seen) {
        EXPECT_EQ(total, packed.size());
        EXPECT_LE(done, total);
    }
    EXPECT_EQ(seen.size() >= 1, packed.size() >= (std::size_t{4} << 20)) << packed.size();
}

INSTANTIATE_TEST_SUITE_P(Reader, Compressed, ::testing::Values(Kind::Gzip, Kind::Xz, Kind::Zstd),
                         [](const auto& test) {
                             return test.param == Kind::Gzip ? "Gzip"s
                                    : test.param == Kind::Xz ? "Xz"s
                                                             : "Zstd"s;
                         });

// Writes `bytes` into `fd` from a thread of its own, then closes it, unless `hold` keeps it
// open until released (a writer that has more to say later). A `trickle` writes them in pieces
// of that size with a pause after each, so that the reader often finds nothing to read.
class Writer {
public:
    Writer(int fd, std::string bytes, bool hold = false, std::size_t trickle = 0)
        : m_thread([this, fd, bytes = std::move(bytes), hold, trickle] {
              for (std::size_t at = 0; at < bytes.size();) {
                  if (trickle > 0 && at > 0)
                      std::this_thread::sleep_for(std::chrono::microseconds(300));
                  const std::size_t piece = trickle > 0 ? trickle : bytes.size();
                  const ssize_t n =
                      ::write(fd, bytes.data() + at, std::min(piece, bytes.size() - at));
                  if (n <= 0)
                      break; // the reader has gone
                  at += static_cast<std::size_t>(n);
              }
              for (int k = 0; hold && k < 1000 && !m_release; ++k)
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              ::close(fd);
          }) {}
    ~Writer() {
        m_release = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_release{false};
    std::thread m_thread;
};

enum class Channel { Pipe, Fifo };

// `bytes` read through a pipe (by descriptor) or a FIFO (by name), written from a thread.
LayoutReadResult ReadStreamed(Channel channel, const std::string& bytes, GraphModel& g,
                              bool hold = false, std::size_t trickle = 0) {
    if (channel == Channel::Pipe) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return {};
        LayoutReadResult r;
        {
            Writer writer(ends[1], bytes, hold, trickle);
            r = ReadLayoutDescriptor(ends[0], "pipe", g);
            ::close(ends[0]); // before the writer's join: a writer blocked on a full pipe ends
        }
        return r;
    }
    const std::string path = Temp().Path() + "/fifo.layout";
    ::unlink(path.c_str());
    if (::mkfifo(path.c_str(), 0600) != 0)
        return {};
    std::thread opener;
    std::unique_ptr<Writer> writer;
    opener = std::thread([&] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC); // waits for the reader
        if (fd >= 0)
            writer = std::make_unique<Writer>(fd, bytes, hold, trickle);
    });
    LayoutReadResult r = ReadLayoutFile(path.c_str(), g);
    opener.join();
    writer.reset();
    ::unlink(path.c_str());
    return r;
}

struct StreamCase {
    const char* name;
    Channel channel;
    Kind kind;
    std::size_t trickle; // the writer's pieces, 0 for all at once
};

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

class Streamed : public ::testing::TestWithParam<StreamCase> {};

TEST_P(Streamed, ReadsAsThePlainFile) {
    ::signal(SIGPIPE, SIG_IGN);
    const auto cases = ReaderCases();
    for (const auto& [name, text] : cases) {
        if (text.size() > (std::size_t{1} << 20) && name != "large" &&
            name != "large with a fault late")
            continue; // the rest of the large ones: as the file reads them, above
        SCOPED_TRACE(name);
        GraphModel plain;
        const LayoutReadResult expected = ReadLayoutBuffer(text.data(), text.size(), plain);
        GraphModel g;
        const LayoutReadResult r = ReadStreamed(
            GetParam().channel, PackLayout(GetParam().kind, text), g, false, GetParam().trickle);
        EXPECT_TRUE(Seen(r, g) == Seen(expected, plain)) << Seen(r, g).substr(0, 200);
    }
}

// A fault on the first line ends the read while the writer still holds the stream open.
TEST_P(Streamed, StopsAtTheFirstDecidedResult) {
    ::signal(SIGPIPE, SIG_IGN);
    const auto start = std::chrono::steady_clock::now();
    GraphModel g;
    const LayoutReadResult r =
        ReadStreamed(GetParam().channel, PackLayout(GetParam().kind, "x 1\n0 0\n"), g, true);
    EXPECT_EQ(r.kind, LayoutErrorKind::BadHeader);
    EXPECT_EQ(r.line, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

INSTANTIATE_TEST_SUITE_P(
    Reader, Streamed,
    ::testing::Values(StreamCase{"Pipe", Channel::Pipe, Kind::None, 0},
                      StreamCase{"Fifo", Channel::Fifo, Kind::None, 0},
                      StreamCase{"PipeZstd", Channel::Pipe, Kind::Zstd, 0},
                      StreamCase{"FifoGzip", Channel::Fifo, Kind::Gzip, 0},
                      StreamCase{"PipeXz", Channel::Pipe, Kind::Xz, 0},
                      StreamCase{"TrickledPipe", Channel::Pipe, Kind::None, 65536},
                      StreamCase{"TrickledPipeGzip", Channel::Pipe, Kind::Gzip, 16384},
                      StreamCase{"TrickledPipeXz", Channel::Pipe, Kind::Xz, 16384},
                      StreamCase{"TrickledFifoZstd", Channel::Fifo, Kind::Zstd, 16384}),
    [](const auto& test) { return std::string(test.param.name); });

// A stream whose writer pauses: asked for more while nothing has come, again and again, the
// source still reads on to the end once the rest comes, with every byte.
TEST_P(Compressed, SourceReadsOnAfterPauses) {
    std::string text;
    std::mt19937 random(9);
    while (text.size() < 100000)
        text += std::to_string(random() % 100000) + " " + std::to_string(random() % 1000) + "\n";
    const std::string packed = PackLayout(GetParam(), text);
    ASSERT_LT(packed.size(), 65536u); // the first half fits the pipe
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const std::size_t half = packed.size() / 2;
    ASSERT_EQ(::write(ends[1], packed.data(), half), static_cast<ssize_t>(half));
    LayoutSource source(ends[0], true, nullptr, 0);
    std::string out;
    char buffer[4096];
    for (int idle = 0; idle < 3;) {
        const std::size_t n = source.Read(buffer, sizeof buffer, false);
        idle += n == 0;
        out.append(buffer, n);
        ASSERT_EQ(source.Status(), LayoutSource::State::Reading);
    }
    EXPECT_LT(out.size(), text.size());
    ASSERT_EQ(::write(ends[1], packed.data() + half, packed.size() - half),
              static_cast<ssize_t>(packed.size() - half));
    ::close(ends[1]);
    while (source.Status() == LayoutSource::State::Reading)
        out.append(buffer, source.Read(buffer, sizeof buffer, true));
    ::close(ends[0]);
    EXPECT_EQ(source.Status(), LayoutSource::State::End);
    EXPECT_EQ(source.Kind(), GetParam());
    EXPECT_TRUE(out == text) << out.size() << " of " << text.size();
    EXPECT_EQ(source.RawBytes(), packed.size());
}

// A FIFO that no one writes: the read waits, and ends at once when cancelled, the graph kept.
TEST(ReadLayoutFile, CancelEndsAWaitForAWriter) {
    GraphModel g;
    ASSERT_TRUE(ReadLayoutBuffer(kSquare, sizeof kSquare - 1, g));
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel = true;
    });
    const std::string path = Temp().Path() + "/unwritten.layout";
    ::unlink(path.c_str());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    const LayoutReadResult r = ReadLayoutFile(path.c_str(), g, {}, &cancel);
    const auto took = std::chrono::steady_clock::now() - start;
    ::unlink(path.c_str());
    canceller.join();
    EXPECT_EQ(r.kind, LayoutErrorKind::Cancelled);
    EXPECT_GE(took, std::chrono::milliseconds(200));
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_EQ(Dump(g), Load(kSquare).dump);
}

// A cancel set before the read: no file, however large or compressed, is read.
TEST(ReadLayoutFile, CancelledBeforeTheStartReadsNothing) {
    const std::string large = LargeGraph(400000);
    for (const Kind kind : {Kind::None, Kind::Zstd}) {
        const std::string path = WriteFile("cancelled.layout", PackLayout(kind, large));
        const std::atomic<bool> cancel{true};
        GraphModel g;
        const LayoutReadResult r = ReadLayoutFile(path.c_str(), g, {}, &cancel);
        EXPECT_EQ(r.kind, LayoutErrorKind::Cancelled);
        EXPECT_FALSE(g.IsLoaded());
        EXPECT_EQ(r.Message(), "无法读取文件“" + path + "”：读取已取消。");
    }
}

// A device of endless bytes, also through a link: its first line decides, at once.
TEST(ReadLayoutFile, EndlessDeviceThroughALinkFailsOnItsFirstLine) {
    const std::string link = Temp().Path() + "/zero.layout";
    ::unlink(link.c_str());
    ASSERT_EQ(::symlink("/dev/zero", link.c_str()), 0);
    GraphModel g;
    const LayoutReadResult r = ReadLayoutFile(link.c_str(), g);
    EXPECT_EQ(r.kind, LayoutErrorKind::BadHeader);
    EXPECT_EQ(r.line, 1);
}

// The same bytes give the same result from a file, a pipe and a compressed file, even where
// the header claims far more than the memory holds: in a child, under an address-space limit.
int ReadHugeHeaderEveryWay() {
    ::signal(SIGPIPE, SIG_IGN);
    const std::string text = "2147483647 0\n0 0\n";
    const std::string path = WriteFile("huge.layout", text);
    const std::string packed = PackLayout(Kind::Gzip, text);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    const std::size_t used = AddressSpaceBytes();
    const rlimit limit{used + (std::size_t{512} << 20), used + (std::size_t{512} << 20)};
    if (used == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
        return 2;
#endif
    GraphModel g;
    const std::string expected = "error MissingVertexLine 3 0";
    const std::string ways[] = {Seen(ReadLayoutFile(path.c_str(), g), g),
                                Seen(ReadStreamed(Channel::Pipe, text, g), g),
                                Seen(ReadLayoutBytes(packed, g, "huge.layout.gz"), g)};
    // The child's own folder: nothing runs its destructor.
    std::error_code ignored;
    std::filesystem::remove_all(Temp().Path(), ignored);
    for (const std::string& seen : ways) {
        if (seen != expected) {
            std::fprintf(stderr, "got %s\n", seen.c_str());
            return 3;
        }
    }
    return 0;
}

TEST(ReadLayoutFile, HugeHeaderGivesOneErrorEveryWay) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(ReadHugeHeaderEveryWay()), ::testing::ExitedWithCode(0), "");
}

} // namespace
