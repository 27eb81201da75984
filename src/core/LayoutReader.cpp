#include "core/LayoutReader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/HugePageBuffer.h"
#include "core/LayoutParser.h"
#include "core/LayoutSource.h"
#include "core/ThreadPriority.h"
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
    buffer.TouchHugePages(&pool);
    return buffer;
}

// Where in a buffer from HugePageBuffer the byte at file position `at` goes first.
std::size_t PageOffset(uint64_t at) {
    return static_cast<std::size_t>(at % kPage);
}

// A round's bytes: with progress a little more than a step, so that every round reports one;
// without, a little more per thread.
std::size_t RoundBytes(std::size_t threads, bool withProgress) {
    return std::max<std::size_t>(kProgressStep + kProgressStep / 8,
                                 withProgress ? 0 : threads * kRoundBytesPerThread);
}

// The chunks of a round of `bytes`: a few a thread.
std::size_t ChunkBytes(std::size_t bytes, std::size_t threads) {
    const std::size_t chunks = threads * LayoutParser::kChunksPerThread;
    return std::max(kMinChunkBytes, (bytes + chunks - 1) / chunks);
}

LayoutReadResult Failed(const char* path, LayoutErrorKind kind, int error = 0, int64_t line = 0) {
    LayoutReadResult result;
    result.kind = kind;
    result.path = path;
    result.systemError = error;
    result.line = line;
    return result;
}

std::string LinePrefix(int64_t line) {
    return line > 0 ? "第 " + std::to_string(line) + " 行" : std::string();
}

LayoutReadResult Finished(LayoutParser& parser, GraphModel& graph) {
    LayoutReadResult result = parser.Finish();
    if (result)
        graph.Swap(parser.Model()); // the old graph goes with the parser
    return result;
}

bool Cancelled(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

// A regular file of known size, plain text, parsed in parallel: it is read in rounds of about
// one progress step, each read in a piece a thread and then parsed in a chunk a thread on the
// pool's threads; a line that runs on into the next round is handed to the parser in pieces,
// so that besides the model this takes the round's buffer and a chunk parser a thread, however
// long the lines. Progress is reported from the calling thread, between rounds.
LayoutReadResult ReadInParallel(int fd, uint64_t base, const char* path, uint64_t total,
                                GraphModel& graph, const LayoutProgress& progress,
                                const std::atomic<bool>* cancel) {
    WorkerPool& pool = WorkerPool::Shared();
    const auto threads = static_cast<std::size_t>(pool.Threads());
    const std::size_t capacity = RoundBytes(threads, bool(progress));
    HugePageBuffer buffer = AllocateRoundBuffer(capacity + kPage, pool);
    if (!buffer)
        return Failed(path, LayoutErrorKind::TooLarge);
    LayoutParser parser(path, static_cast<int64_t>(total));
    uint64_t offset = 0; // of the next read, from `base`
    uint64_t nextProgress = kProgressStep;
    for (;;) {
        if (Cancelled(cancel))
            return Failed(path, LayoutErrorKind::Cancelled);
        const std::size_t want =
            static_cast<std::size_t>(std::min<uint64_t>(capacity, total - offset));
        const std::size_t piece = std::max(kMinChunkBytes, (want + threads - 1) / threads);
        const int64_t pieces = static_cast<int64_t>((want + piece - 1) / piece);
        std::vector<std::size_t> got(static_cast<std::size_t>(pieces));
        std::vector<int> errors(static_cast<std::size_t>(pieces));
        char* const into = buffer.Data() + PageOffset(base + offset);
        pool.Run(pieces, [&](int64_t k) {
            const std::size_t at = static_cast<std::size_t>(k) * piece;
            const std::size_t length = std::min(piece, want - at);
            std::size_t done = 0;
            while (done < length) {
                const ssize_t n = ::pread(fd, into + at + done, length - done,
                                          static_cast<off_t>(base + offset + at + done));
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
        parser.FeedChunked(into, read, pool, ChunkBytes(read, threads));
        if (error != 0 && parser.NeedsInput())
            return Failed(path, LayoutErrorKind::ReadFailed, error);
        if (progress && error == 0 && offset >= nextProgress) {
            progress(offset, total);
            nextProgress = offset + kProgressStep;
        }
        if (atEnd || error != 0 || !parser.NeedsInput())
            break;
    }
    return Finished(parser, graph);
}

// Why a source stopped before the parser decided, as the read's result; none (kind None) when
// the parser's own result stands.
LayoutReadResult SourceFault(const LayoutSource& source, const LayoutParser& parser,
                             const char* path) {
    if (!parser.NeedsInput())
        return {};
    switch (source.Status()) {
    case LayoutSource::State::Reading:
    case LayoutSource::State::End:
        return {};
    case LayoutSource::State::Cancelled:
    case LayoutSource::State::Stopped:
        return Failed(path, LayoutErrorKind::Cancelled);
    case LayoutSource::State::ReadFailed:
        return Failed(path, LayoutErrorKind::ReadFailed, source.Error());
    case LayoutSource::State::Corrupt:
        return Failed(path, LayoutErrorKind::CorruptData, 0, parser.Line());
    case LayoutSource::State::NoMemory:
        return Failed(path, LayoutErrorKind::TooLarge, ENOMEM);
    }
    return {};
}

// Progress of a sequential read: every step of the descriptor's bytes, and for a stream also
// while it waits, so that a window shows the read and lets it be cancelled.
class ProgressReports {
public:
    ProgressReports(const LayoutProgress& progress, const LayoutSource& source, uint64_t total,
                    bool stream)
        : m_progress(progress), m_source(source), m_total(total), m_stream(stream) {
        if (m_progress && m_stream)
            m_progress(0, m_total);
    }
    void Report() {
        if (!m_progress)
            return;
        const uint64_t done = m_source.RawBytes();
        const auto now = std::chrono::steady_clock::now();
        if (done >= m_next ||
            (m_stream && now - m_last >= std::chrono::milliseconds(LayoutSource::kWaitMs))) {
            m_progress(done, m_total);
            m_next = std::max(m_next, done + kProgressStep);
            m_last = now;
        }
    }

private:
    const LayoutProgress& m_progress;
    const LayoutSource& m_source;
    uint64_t m_total;
    bool m_stream;
    uint64_t m_next = kProgressStep;
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
};

// The rest of a sequential read in rounds: a thread of its own fills one round's buffer from
// the source (decompressing, or waiting for a stream) while the pool parses the other (in
// chunks, or with one thread as Feed reads it), so that besides the model this takes two
// rounds' buffers. A round ends when its buffer is full or
// the source has nothing more without waiting. False when no thread or buffer can be had: the
// caller goes on without.
bool ReadInRounds(LayoutSource& source, LayoutParser& parser, ProgressReports& reports,
                  bool withProgress) {
    WorkerPool& pool = WorkerPool::Shared();
    const auto threads = static_cast<std::size_t>(pool.Threads());
    const std::size_t capacity = RoundBytes(threads, withProgress);
    HugePageBuffer buffers[2] = {AllocateRoundBuffer(capacity, pool),
                                 AllocateRoundBuffer(capacity, pool)};
    if (!buffers[0] || !buffers[1])
        return false;
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t sizes[2] = {0, 0};
    bool full[2] = {false, false};
    bool last[2] = {false, false};
    bool stop = false;
    source.OnWait([&] {
        std::lock_guard lock(mutex);
        return !stop;
    });
    const auto fill = [&] {
        RunAsAWorker(); // decompressing is heavy work too
        for (int k = 0;; k ^= 1) {
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return !full[k] || stop; });
                if (stop)
                    return;
            }
            char* const data = buffers[k].Data();
            std::size_t size = source.Read(data, capacity, true);
            while (size < capacity && source.Status() == LayoutSource::State::Reading) {
                const std::size_t more = source.Read(data + size, capacity - size, false);
                if (more == 0)
                    break;
                size += more;
            }
            const bool ended = source.Status() != LayoutSource::State::Reading;
            {
                std::lock_guard lock(mutex);
                sizes[k] = size;
                full[k] = true;
                last[k] = ended;
            }
            changed.notify_all();
            if (ended)
                return;
        }
    };
    std::thread filler;
    try {
        filler = std::thread(fill);
    } catch (const std::system_error&) {
        source.OnWait({});
        return false;
    }
    for (int k = 0;; k ^= 1) {
        std::size_t size = 0;
        bool ended = false;
        {
            std::unique_lock lock(mutex);
            while (!full[k]) {
                changed.wait_for(lock, std::chrono::milliseconds(LayoutSource::kWaitMs));
                lock.unlock();
                reports.Report();
                lock.lock();
            }
            size = sizes[k];
            ended = last[k];
        }
        if (threads > 1)
            parser.FeedChunked(buffers[k].Data(), size, pool, ChunkBytes(size, threads));
        else
            parser.Feed(buffers[k].Data(), size);
        const bool more = !ended && parser.NeedsInput();
        {
            std::lock_guard lock(mutex);
            full[k] = false;
            stop = !more;
        }
        changed.notify_all();
        reports.Report();
        if (!more)
            break;
    }
    filler.join();
    source.OnWait({});
    return true;
}

// Any input read front to back: a plain or compressed file, or a stream, fed to the parser as
// its bytes come. Large inputs go on in rounds once they prove large; `total` is the
// descriptor's size when known (0 otherwise), of which a plain file's bytes bound the blocks.
LayoutReadResult ReadSequentially(LayoutSource& source, const char* path, uint64_t total,
                                  bool stream, GraphModel& graph, const LayoutProgress& progress) {
    HugePageBuffer buffer(kReadBufferSize);
    if (!buffer)
        return Failed(path, LayoutErrorKind::TooLarge);
    ProgressReports reports(progress, source, total, stream);
    source.OnWait([&reports] {
        reports.Report();
        return true;
    });
    // With one thread only where the bytes take work of their own to have: decompressing, or
    // waiting for a stream, beside the parse.
    const bool rounds = WorkerPool::Shared().Threads() > 1 || stream;
    std::unique_ptr<LayoutParser> parser;
    uint64_t fed = 0;
    for (;;) {
        const std::size_t got = source.Read(buffer.Data(), kReadBufferSize, true);
        if (!parser) {
            const bool sized = total > 0 && source.Kind() == LayoutSource::Compression::None;
            parser = std::make_unique<LayoutParser>(path, sized ? static_cast<int64_t>(total) : -1);
        }
        fed += got;
        if (got > 0 && !parser->Feed(buffer.Data(), got))
            break;
        if (source.Status() != LayoutSource::State::Reading)
            break;
        reports.Report();
        if ((rounds || source.Kind() != LayoutSource::Compression::None) &&
            fed >= kParallelMinBytes) {
            if (ReadInRounds(source, *parser, reports, bool(progress)))
                break;
            fed = 0; // no thread for it: on as before, trying again later
        }
    }
    source.OnWait({});
    if (LayoutReadResult fault = SourceFault(source, *parser, path);
        fault.kind != LayoutErrorKind::None)
        return fault;
    return Finished(*parser, graph);
}

// Whether the bytes at `base` are plain text rather than compressed data.
bool PlainAt(int fd, uint64_t base) {
    unsigned char first[LayoutSource::kSignatureBytes];
    const ssize_t n = ::pread(fd, first, sizeof first, static_cast<off_t>(base));
    return n <= 0 || LayoutSource::KindOf(first, static_cast<std::size_t>(n)) ==
                         LayoutSource::Compression::None;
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
    case LayoutErrorKind::CorruptData:
        reason = (line > 0 ? at + "：" : std::string()) + "压缩数据已损坏或不完整。";
        break;
    case LayoutErrorKind::Cancelled:
        reason = "读取已取消。";
        break;
    }
    return "无法读取文件“" + path + "”：" + reason;
}

LayoutReadResult ReadLayoutBuffer(const char* data, std::size_t size, GraphModel& graph,
                                  const char* name) {
    LayoutParser parser(name, static_cast<int64_t>(size));
    parser.Feed(data, size);
    return Finished(parser, graph);
}

LayoutReadResult ReadLayoutDescriptor(int fd, const char* name, GraphModel& graph,
                                      const LayoutProgress& progress,
                                      const std::atomic<bool>* cancel) {
    const char* const path = name ? name : "";
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return Failed(path, LayoutErrorKind::CannotOpen, errno);
    if (S_ISDIR(info.st_mode))
        return Failed(path, LayoutErrorKind::CannotOpen, EISDIR); // open(2) takes a directory
    const bool regular = S_ISREG(info.st_mode);
    // A regular file is read from where the descriptor stands, up to its size at the start; a
    // size of 0 may be a file whose size is not known (/proc), read to its end.
    uint64_t base = 0;
    if (regular) {
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        base = at > 0 ? static_cast<uint64_t>(at) : 0;
    }
    const bool sized = regular && static_cast<uint64_t>(info.st_size) > base;
    const uint64_t total = sized ? static_cast<uint64_t>(info.st_size) - base : 0;
    if (sized)
        ::posix_fadvise(fd, static_cast<off_t>(base), 0, POSIX_FADV_SEQUENTIAL);
    if (sized && total >= kParallelMinBytes && WorkerPool::Shared().Threads() > 1 &&
        PlainAt(fd, base))
        return ReadInParallel(fd, base, path, total, graph, progress, cancel);
    LayoutSource source(fd, !regular, cancel, total);
    return ReadSequentially(source, path, total, !regular, graph, progress);
}

LayoutReadResult ReadLayoutFile(const char* path, GraphModel& graph, const LayoutProgress& progress,
                                const std::atomic<bool>* cancel) {
    if (path == nullptr)
        return Failed("", LayoutErrorKind::CannotOpen, ENOENT);
    // Not blocking: a FIFO's open would wait for a writer, beyond any cancel.
    FileCloser file{::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0)
        return Failed(path, LayoutErrorKind::CannotOpen, errno);
    return ReadLayoutDescriptor(file.fd, path, graph, progress, cancel);
}
