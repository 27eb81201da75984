#include "core/LayoutReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/HugePageBuffer.h"
#include "core/LayoutParser.h"
#include "core/WorkerPool.h"

namespace {

constexpr std::size_t kReadBufferSize = std::size_t{1} << 18;
constexpr uint64_t kProgressStep = uint64_t{4} << 20;
// Regular files from this size on are parsed in parallel, in chunks of at least this size.
constexpr uint64_t kParallelMinBytes = uint64_t{4} << 20;
constexpr std::size_t kMinChunkBytes = std::size_t{16} << 10;
constexpr std::size_t kRoundBytesPerThread = std::size_t{512} << 10;

struct FileCloser {
    int fd = -1;
    ~FileCloser() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Read buffers start on a page. The kernel copies from the page cache several times faster
// into a destination at the same offset within a cache line as the source, so a buffer keeps
// each byte at its file position's offset within a page.
constexpr std::size_t kPage = HugePageBuffer::kPage;

// A round's buffer, filled by the reads of several threads at once: its huge pages, if any,
// are faulted in one task each first.
HugePageBuffer AllocateRoundBuffer(std::size_t size, WorkerPool& pool) {
    HugePageBuffer buffer(size);
    if (buffer.HugePages() > 1)
        pool.Run(static_cast<int64_t>(buffer.HugePages()),
                 [&buffer](int64_t k) { buffer.TouchHugePage(static_cast<std::size_t>(k)); });
    return buffer;
}

// Where in a buffer from HugePageBuffer the byte at file position `at` goes first.
std::size_t PageOffset(uint64_t at) {
    return static_cast<std::size_t>(at % kPage);
}

LayoutReadResult OpenError(const char* path, int error) {
    LayoutReadResult result;
    result.kind = LayoutErrorKind::CannotOpen;
    result.path = path;
    result.systemError = error;
    return result;
}

std::string LinePrefix(int64_t line) {
    return line > 0 ? "第 " + std::to_string(line) + " 行" : std::string();
}

LayoutReadResult ReadError(const char* path, LayoutErrorKind kind, int error) {
    LayoutReadResult result;
    result.kind = kind;
    result.path = path;
    result.systemError = error;
    return result;
}

// A regular file of known size, parsed in parallel: it is read in rounds of about one progress
// step, each read in a piece a thread and then parsed in a chunk a thread on the pool's
// threads; a line that runs on into the next round is handed to the parser in pieces, so that
// besides the model this takes the round's buffer and a chunk parser a thread, however long
// the lines. Progress is reported from the calling thread, between rounds.
LayoutReadResult ReadInParallel(int fd, const char* path, uint64_t total, GraphModel& graph,
                                const LayoutProgress& progress) {
    WorkerPool& pool = WorkerPool::Shared();
    const auto threads = static_cast<std::size_t>(pool.Threads());
    // With progress a little more than a step, so that every round reports one; without, a
    // little more per thread.
    const std::size_t capacity = std::max<std::size_t>(
        kProgressStep + kProgressStep / 8, progress ? 0 : threads * kRoundBytesPerThread);
    HugePageBuffer buffer = AllocateRoundBuffer(capacity + kPage, pool);
    if (!buffer)
        return ReadError(path, LayoutErrorKind::TooLarge, 0);
    LayoutParser parser(path, static_cast<int64_t>(total));
    uint64_t offset = 0; // of the next read
    uint64_t nextProgress = kProgressStep;
    for (;;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<uint64_t>(capacity, total - offset));
        const std::size_t piece = std::max(kMinChunkBytes, (want + threads - 1) / threads);
        const int64_t pieces = static_cast<int64_t>((want + piece - 1) / piece);
        std::vector<std::size_t> got(static_cast<std::size_t>(pieces));
        std::vector<int> errors(static_cast<std::size_t>(pieces));
        char* const into = buffer.Data() + PageOffset(offset);
        pool.Run(pieces, [&](int64_t k) {
            const std::size_t at = static_cast<std::size_t>(k) * piece;
            const std::size_t length = std::min(piece, want - at);
            std::size_t done = 0;
            while (done < length) {
                const ssize_t n = ::pread(fd, into + at + done, length - done,
                                          static_cast<off_t>(offset + at + done));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    errors[static_cast<std::size_t>(k)] = errno;
                if (n <= 0)
                    break;
                done += static_cast<std::size_t>(n);
            }
            got[static_cast<std::size_t>(k)] = done;
        });
        // The bytes read without a gap; a short piece is the file's end, as a read finds it.
        std::size_t read = 0;
        bool shortRead = false;
        int error = 0;
        for (std::size_t k = 0; k < got.size(); ++k) {
            read += got[k];
            error = errors[k];
            if (error != 0 || got[k] < std::min(piece, want - k * piece)) {
                shortRead = true;
                break;
            }
        }
        offset += read;
        const bool atEnd = error == 0 && (shortRead || offset >= total);
        // The round in one go.
        const std::size_t chunks = threads * LayoutParser::kChunksPerThread;
        const std::size_t chunk = std::max(kMinChunkBytes, (read + chunks - 1) / chunks);
        parser.FeedChunked(into, read, pool, chunk);
        if (error != 0 && parser.NeedsInput())
            return ReadError(path, LayoutErrorKind::ReadFailed, error);
        if (progress && error == 0 && offset >= nextProgress) {
            progress(offset, total);
            nextProgress = offset + kProgressStep;
        }
        if (atEnd || error != 0 || !parser.NeedsInput())
            break;
    }
    LayoutReadResult result = parser.Finish();
    if (result)
        graph.Swap(parser.Model());
    return result;
}

} // namespace

std::string LayoutReadResult::Message() const {
    const std::string at = LinePrefix(line);
    const std::string axis(1, coordinate ? coordinate : 'x');
    std::string reason;
    switch (kind) {
    case LayoutErrorKind::None:
        return {};
    case LayoutErrorKind::CannotOpen:
        switch (systemError) {
        case ENOENT:
        case ENOTDIR:
            reason = "文件不存在。";
            break;
        case EACCES:
        case EPERM:
            reason = "没有读取该文件的权限。";
            break;
        case EISDIR:
            reason = "这是一个文件夹，不是文件。";
            break;
        case ENAMETOOLONG:
            reason = "文件名太长。";
            break;
        default:
            reason = "无法打开该文件。";
            break;
        }
        break;
    case LayoutErrorKind::ReadFailed:
        reason = "读取文件时出错。";
        break;
    case LayoutErrorKind::NoHeader:
        reason = "文件中没有标题行（文件为空，或只有以“%”开头的注释行）。";
        break;
    case LayoutErrorKind::BadHeader:
        reason = at + "的标题行应为两个 32 位整数：顶点数和边数。";
        break;
    case LayoutErrorKind::BadCounts:
        reason = at + "的标题行中顶点数须至少为 1，边数不能为负。";
        break;
    case LayoutErrorKind::TooLarge:
        reason = (line > 0 ? at + "：" : std::string()) +
                 "图太大（顶点数加两倍边数超出 32 位整数范围，或内存不足）。";
        break;
    case LayoutErrorKind::MissingVertexLine:
        reason = "文件在" + at + "处提前结束：顶点行少于标题行给出的顶点数。";
        break;
    case LayoutErrorKind::MissingCoordinate:
        reason = at + "缺少 " + axis + " 坐标。";
        break;
    case LayoutErrorKind::BadCoordinate:
        reason = at + "的 " + axis + " 坐标不是有限的数。";
        break;
    case LayoutErrorKind::TooManyNeighbours:
        reason = at + "：邻居编号的总数超过了边数的两倍。";
        break;
    }
    return "无法读取文件“" + path + "”：" + reason;
}

LayoutReadResult ReadLayoutBuffer(const char* data, std::size_t size, GraphModel& graph,
                                  const char* name) {
    LayoutParser parser(name, static_cast<int64_t>(size));
    parser.Feed(data, size);
    LayoutReadResult result = parser.Finish();
    if (result)
        graph.Swap(parser.Model()); // the old graph goes with the parser
    return result;
}

LayoutReadResult ReadLayoutFile(const char* path, GraphModel& graph,
                                const LayoutProgress& progress) {
    if (path == nullptr)
        return OpenError("", ENOENT);
    FileCloser file{::open(path, O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        return OpenError(path, errno);
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        return OpenError(path, errno);
    if (S_ISDIR(info.st_mode))
        return OpenError(path, EISDIR); // open(2) succeeds on a directory
    // A regular file's size bounds the read; 0 may be a file whose size is not known (/proc).
    const bool sized = S_ISREG(info.st_mode) && info.st_size > 0;
    const uint64_t total = sized ? static_cast<uint64_t>(info.st_size) : 0;
    if (sized)
        ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (sized && total >= kParallelMinBytes && WorkerPool::Shared().Threads() > 1)
        return ReadInParallel(file.fd, path, total, graph, progress);

    LayoutParser parser(path, sized ? static_cast<int64_t>(total) : -1);
    HugePageBuffer buffer(kReadBufferSize);
    if (!buffer) {
        LayoutReadResult result;
        result.kind = LayoutErrorKind::TooLarge;
        result.path = path;
        return result;
    }
    uint64_t done = 0;
    uint64_t nextProgress = kProgressStep;
    for (;;) {
        std::size_t want = kReadBufferSize;
        if (sized) {
            if (done >= total)
                break;
            want = static_cast<std::size_t>(std::min<uint64_t>(want, total - done));
        }
        const ssize_t got = ::read(file.fd, buffer.Data(), want);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            LayoutReadResult result;
            result.kind = LayoutErrorKind::ReadFailed;
            result.path = path;
            result.systemError = errno;
            return result;
        }
        if (got == 0)
            break;
        done += static_cast<uint64_t>(got);
        if (!parser.Feed(buffer.Data(), static_cast<std::size_t>(got)))
            break;
        if (progress && done >= nextProgress) {
            progress(done, total);
            nextProgress = done + kProgressStep;
        }
    }
    LayoutReadResult result = parser.Finish();
    if (result)
        graph.Swap(parser.Model());
    return result;
}
