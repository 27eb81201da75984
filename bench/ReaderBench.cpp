// The layout reader on generated files, next to a bare std::from_chars loop over the same bytes
// (the floor for any reader that converts every number).
//   reader_bench [benchmark options]   the benchmarks
//   reader_bench --load FILE           one read, for /usr/bin/time -v: prints the model's size
// The compressed inputs' bytes per second count the compressed file.
#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/LayoutReader.h"

namespace {

std::string DataFile(const char* name) {
    return std::string(QUORIMAP_BENCH_DATA) + "/" + name;
}

// Gives -1 when stat fails, which the benchmarks take as a missing file; an empty file gives 0 and
// passes that check.
int64_t FileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

// Times whole reads. The model is local to the iteration, so building and freeing it count too,
// and no read can reuse the memory of an earlier model.
void ReadLayout(benchmark::State& state, const char* name) {
    const std::string path = DataFile(name);
    const int64_t size = FileSize(path);
    if (size < 0) {
        state.SkipWithError(("missing " + path + " (build bench_layouts)").c_str());
        return;
    }
    for (auto _ : state) {
        GraphModel graph;
        const LayoutReadResult result = ReadLayoutFile(path.c_str(), graph);
        if (!result) {
            state.SkipWithError(result.Message().c_str());
            return;
        }
        benchmark::DoNotOptimize(graph.X());
    }
    state.SetBytesProcessed(state.iterations() * size);
}

// Reads the file in 1 MiB pieces like the reader, and converts the two coordinates of every
// line with from_chars<double> and every further number with from_chars<int>. No checks, no
// model: just the conversions and the scan.
void BareFromChars(benchmark::State& state, const char* name) {
    const std::string path = DataFile(name);
    const int64_t size = FileSize(path);
    if (size < 0) {
        state.SkipWithError(("missing " + path).c_str());
        return;
    }
    constexpr std::size_t kBuffer = std::size_t{1} << 20;
    std::unique_ptr<char[]> buffer(new char[kBuffer]);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        // Bytes of an unfinished line kept at the front of the buffer; the next read appends to
        // them.
        std::size_t carry = 0;
        double sumX = 0;
        int64_t sumN = 0;
        bool header = true;
        for (;;) {
            const ssize_t got = ::read(fd, buffer.get() + carry, kBuffer - carry);
            if (got <= 0)
                break;
            const char* p = buffer.get();
            const char* end = buffer.get() + carry + got;
            const char* last = end;
            // Moves back to just after the last newline, so that no number is converted while half
            // of it is still unread. A line therefore counts only once its newline has arrived.
            while (last > p && last[-1] != '\n')
                --last;
            while (p < last) {
                if (*p == '%' || header) {
                    // Comment lines leave the flag set; the first other line, the one with the
                    // counts, clears it and is skipped as well. After that only '%' lines are
                    // skipped.
                    header = header && *p == '%';
                    // memchr cannot return null here: p is before last, and the byte before last
                    // is a newline.
                    p = static_cast<const char*>(std::memchr(p, '\n', last - p)) + 1;
                    continue;
                }
                for (int k = 0; k < 2; ++k) {
                    double v = 0;
                    // The + 1 steps over the single space or newline after the number, so the loop
                    // relies on exactly one separator between numbers.
                    p = std::from_chars(p, last, v).ptr + 1;
                    sumX += v;
                }
                // p[-1] is the separator just passed. For "1.5 2.5 7 9\n" it is a space after 2.5
                // and after 7, and the newline after 9 ends the line; a vertex without neighbours
                // never enters the loop.
                while (p[-1] != '\n') {
                    int v = 0;
                    p = std::from_chars(p, last, v).ptr + 1;
                    sumN += v;
                }
            }
            carry = static_cast<std::size_t>(end - last);
            // memmove, since the two ranges may overlap. With a full buffer and its last newline
            // at offset 1048500, 75 bytes move to the front and the next read asks for 1048501.
            std::memmove(buffer.get(), last, carry);
        }
        ::close(fd);
        // Using the sums keeps the compiler from dropping the conversions.
        benchmark::DoNotOptimize(sumX);
        benchmark::DoNotOptimize(sumN);
    }
    state.SetBytesProcessed(state.iterations() * size);
}

BENCHMARK_CAPTURE(ReadLayout, knn_10000, "knn-10000.layout")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadLayout, knn_1000000, "knn-1000000.layout")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadLayout, knn_1000000_zst, "knn-1000000.layout.zst")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadLayout, knn_1000000_gz, "knn-1000000.layout.gz")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadLayout, grid_1000000, "grid-1000000.layout")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BareFromChars, knn_1000000, "knn-1000000.layout")->Unit(benchmark::kMillisecond);

int LoadOnce(const char* path) {
    const auto start = std::chrono::steady_clock::now();
    GraphModel graph;
    const LayoutReadResult result = ReadLayoutFile(path, graph);
    // Taken before the model is freed, so unlike in ReadLayout the freeing is not in the time.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result) {
        std::fprintf(stderr, "%s\n", result.Message().c_str());
        return 1;
    }
    const int64_t n = graph.VertexCount();
    const int64_t m = graph.EdgeCount();
    // Worked out from the counts, not measured: the records, n + 2m four-byte integers, two
    // pointers and 2n eight-byte coordinates. For n = 10 and m = 20 the integers take 200 bytes
    // and the coordinates 160.
    const int64_t blocks = n * static_cast<int64_t>(sizeof(VertexRecord)) + (n + 2 * m) * 4 +
                           2 * static_cast<int64_t>(sizeof(double*)) + 2 * n * 8;
    std::printf("n %lld m %lld blocks %.1f MiB read %.3f s %.0f MB/s\n", static_cast<long long>(n),
                static_cast<long long>(m), blocks / 1048576.0, seconds,
                static_cast<double>(FileSize(path)) / seconds / 1e6);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Tested before the library sees the arguments, as it would reject --load. Without a file name
    // argc is 2, and the option ends up in that rejection.
    if (argc == 3 && std::strcmp(argv[1], "--load") == 0)
        return LoadOnce(argv[2]);
    // Removes the options it knows from argv, so whatever remains is reported as unrecognised.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
