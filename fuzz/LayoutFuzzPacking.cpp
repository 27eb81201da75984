/*
 * Packs text as one complete gzip, xz or zstd stream held in memory, and feeds bytes to the layout
 * reader through a file descriptor. Each encoder sizes its output for the worst case, compresses
 * in a single call and trims the string to what was written. The packed bytes can then go through
 * the descriptor path, which works on an anonymous memory file, so nothing touches the disk.
 */
#include "LayoutFuzzPacking.h"

#include <cerrno>
#include <cstdint>

#include <lzma.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

namespace {

std::string Gzip(std::string_view text) {
    z_stream z{};
    // 16 over the window bits: a gzip member rather than a zlib stream.
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    // One deflate call must finish the stream; any other status means a cut-off member, given as
    // empty.
    return status == Z_STREAM_END ? out : std::string();
}

std::string Xz(std::string_view text) {
    std::string out(lzma_stream_buffer_bound(text.size()), '\0');
    std::size_t size = 0;
    if (lzma_easy_buffer_encode(
            0, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(text.data()),
            text.size(), reinterpret_cast<uint8_t*>(out.data()), &size, out.size()) != LZMA_OK)
        return {};
    out.resize(size);
    return out;
}

std::string Zstd(std::string_view text) {
    std::string out(ZSTD_compressBound(text.size()), '\0');
    const std::size_t size = ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 1);
    if (ZSTD_isError(size))
        return {};
    out.resize(size);
    return out;
}

} // namespace

// Even empty text packs to a header and trailer, so for the three compressed kinds an empty result
// can only mean failure.
std::string PackLayout(LayoutSource::Compression kind, std::string_view text) {
    switch (kind) {
    case LayoutSource::Compression::None:
        return std::string(text);
    case LayoutSource::Compression::Gzip:
        return Gzip(text);
    case LayoutSource::Compression::Xz:
        return Xz(text);
    case LayoutSource::Compression::Zstd:
        return Zstd(text);
    }
    return {};
}

LayoutReadResult ReadLayoutBytes(std::string_view bytes, GraphModel& graph, const char* name) {
    const int fd = ::memfd_create("layout", MFD_CLOEXEC);
    bool written = fd >= 0;
    // A write may take fewer bytes than asked, so the loop resumes at `at`; empty input skips it
    // and leaves an empty file.
    for (std::size_t at = 0; written && at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        written = n > 0;
        at += written ? static_cast<std::size_t>(n) : 0;
    }
    // Writing leaves the offset at the end, so it goes back to 0 before reading.
    if (!written || ::lseek(fd, 0, SEEK_SET) != 0) {
        LayoutReadResult failed;
        failed.kind = LayoutErrorKind::CannotOpen;
        failed.path = name;
        // Saved before close, which may overwrite errno.
        failed.systemError = errno;
        if (fd >= 0)
            ::close(fd);
        return failed;
    }
    const LayoutReadResult result = ReadLayoutDescriptor(fd, name, graph);
    ::close(fd);
    return result;
}
