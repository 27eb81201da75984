/*
 * Turns an image into a PNG in two phases. First the rows are split into bands, and each band is
 * converted to RGB scanlines, checksummed and deflated independently, on the shared pool when
 * there is more than one. Then the calling thread combines the checksums and appends the chunks in
 * band order. Each task writes only its own result slot; the out-of-memory flag is the only state
 * they all write.
 */
#include "draw/PngWriter.h"

#include <QImage>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "core/WorkerPool.h"

namespace {

// An image under 64 rows stays in one part, since 63 / 32 is 1.
constexpr int64_t kMinRowsPerPart = 32;

void PutBigEndian(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// The CRC covers the type and the data but not the length field, as PNG requires.
void PutChunk(QByteArray& png, const char type[4], const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> head;
    PutBigEndian(head, uint32_t(size));
    head.insert(head.end(), type, type + 4);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(type), 4);
    if (size > 0) {
        crc = crc32(crc, data, uInt(size)); // (a null buffer would restart the sum)
    }
    std::vector<uint8_t> tail;
    PutBigEndian(tail, uint32_t(crc));
    png.append(reinterpret_cast<const char*>(head.data()), qsizetype(head.size()));
    if (size > 0) {
        png.append(reinterpret_cast<const char*>(data), qsizetype(size));
    }
    png.append(reinterpret_cast<const char*>(tail.data()), qsizetype(tail.size()));
}

struct Part {
    std::vector<uint8_t> deflated;
    uLong adler = 1;
    uLong rawSize = 0;
    // Stays false if deflate cannot start, so the caller needs no separate error code.
    bool ok = false;
};

// Rows [first, end) as filter-less scanlines, deflated; the last part finishes the stream, the
// others end on a byte boundary with the stream open.
void DeflateRows(const QImage& image, int64_t first, int64_t end, bool last, Part& part) {
    const int w = image.width();
    // One filter byte plus three per pixel: a row 3 pixels wide takes 10 bytes.
    const std::size_t rowBytes = 1 + std::size_t(w) * 3;
    std::vector<uint8_t> raw(rowBytes * std::size_t(end - first));
    uint8_t* out = raw.data();
    for (int64_t y = first; y < end; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(int(y)));
        *out++ = 0; // no filter
        for (int x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            out[0] = uint8_t(p >> 16);
            out[1] = uint8_t(p >> 8);
            out[2] = uint8_t(p);
            out += 3;
        }
    }
    part.rawSize = uLong(raw.size());
    // Taken over the uncompressed bytes, filter bytes included, because that is what the zlib
    // trailer checks.
    part.adler = adler32(adler32(0L, Z_NULL, 0), raw.data(), uInt(raw.size()));

    z_stream z{};
    // Raw deflate: the parts join into one stream under the zlib header written once.
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) {
        return;
    }
    // The extra bytes leave room for the empty block that a sync flush appends.
    part.deflated.resize(deflateBound(&z, uLong(raw.size())) + 16);
    z.next_in = raw.data();
    z.avail_in = uInt(raw.size());
    z.next_out = part.deflated.data();
    z.avail_out = uInt(part.deflated.size());
    const int result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    // Only the last part may end the stream; the others must have consumed all their input and
    // left it open for the next.
    const bool done = last ? result == Z_STREAM_END : (result == Z_OK && z.avail_in == 0);
    part.deflated.resize(part.deflated.size() - z.avail_out);
    deflateEnd(&z);
    part.ok = done;
}

} // namespace

bool EncodePng(const QImage& image, int threads, QByteArray& out) {
    if (image.format() != QImage::Format_RGB32 &&
        image.format() != QImage::Format_ARGB32_Premultiplied) {
        return false;
    }
    const int64_t h = image.height();
    // For 100 rows and 8 threads this gives 3 parts: rows 0-32, 33-65 and 66-99.
    const int64_t parts = std::clamp<int64_t>(h / kMinRowsPerPart, 1, std::max(1, threads));
    std::vector<Part> done(static_cast<std::size_t>(parts));
    std::atomic<bool> outOfMemory{false};
    auto task = [&](int64_t p) {
        const int64_t first = h * p / parts;
        const int64_t end = h * (p + 1) / parts;
        try {
            DeflateRows(image, first, end, p == parts - 1, done[std::size_t(p)]);
        } catch (const std::bad_alloc&) {
            // Kept as a flag so that the exception is thrown again on the calling thread, not out
            // of a pool task.
            outOfMemory = true;
        }
    };
    if (parts == 1) {
        task(0);
    } else {
        WorkerPool::Shared().Run(parts, task);
    }
    if (outOfMemory) {
        throw std::bad_alloc();
    }
    uLong adler = adler32(0L, Z_NULL, 0);
    std::size_t deflatedSize = 0;
    for (const Part& part : done) {
        // `out` has not been touched yet, so a failed part leaves it as it was.
        if (!part.ok) {
            return false;
        }
        // Combining depends on order and needs the raw length of the part being added, hence the
        // walk from first to last.
        adler = adler32_combine(adler, part.adler, z_off_t(part.rawSize));
        deflatedSize += part.deflated.size();
    }

    out.clear();
    // 12 bytes frame each IDAT; the 128 more than cover the signature, IHDR, IEND and the zlib
    // header and trailer, 51 bytes together.
    out.reserve(qsizetype(deflatedSize + 128 + 12 * done.size()));
    static const char signature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    out.append(signature, 8);
    std::vector<uint8_t> header;
    PutBigEndian(header, uint32_t(image.width()));
    PutBigEndian(header, uint32_t(h));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, deflate, no filter set, no interlace
    PutChunk(out, "IHDR", header.data(), header.size());
    // The zlib header, then each part in its own IDAT, the stream's Adler-32 after the last.
    for (std::size_t p = 0; p < done.size(); ++p) {
        std::vector<uint8_t>& data = done[p].deflated;
        if (p == 0) {
            data.insert(data.begin(), {0x78, 0x01});
        }
        // With a single part, the header and the checksum both go into the same chunk.
        if (p + 1 == done.size()) {
            PutBigEndian(data, uint32_t(adler));
        }
        PutChunk(out, "IDAT", data.data(), data.size());
        // Swapping with an empty vector releases the part's memory at once, which clear() would
        // not do.
        std::vector<uint8_t>().swap(data);
    }
    PutChunk(out, "IEND", nullptr, 0);
    return true;
}
