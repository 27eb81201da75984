#include "raster/PngWriter.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/HugePageBuffer.h"
#include "core/WorkerPool.h"

namespace {

constexpr int64_t kMinRowsPerPart = 32;
// What deflateInit2 asks for at window bits 15 and memory level 8 (four 64 KiB tables and its
// state), with room to spare; more goes to the heap.
constexpr std::size_t kZlibZone = 288 * 1024;
constexpr std::size_t kAlign = 64;

std::size_t RoundUp(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
}

void PutBigEndian(uint8_t* out, uint32_t v) {
    out[0] = uint8_t(v >> 24);
    out[1] = uint8_t(v >> 16);
    out[2] = uint8_t(v >> 8);
    out[3] = uint8_t(v);
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t bytes[4];
    PutBigEndian(bytes, v);
    out.insert(out.end(), bytes, bytes + 4);
}

void Append(std::vector<uint8_t>& out, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

void PutChunk(std::vector<uint8_t>& png, const char type[4], const uint8_t* data,
              std::size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(type), 4);
    if (size > 0) {
        crc = crc32(crc, data, uInt(size)); // (a null buffer would restart the sum)
    }
    PutBigEndian(png, uint32_t(size));
    Append(png, type, 4);
    if (size > 0) {
        Append(png, data, size);
    }
    PutBigEndian(png, uint32_t(crc));
}

// Fresh memory for the parts' scanlines and zlib's tables, on huge pages where the system
// grants them, each touched first by one thread: a few faults where small pages would take
// one per 4 KiB on every core at once.
class Scratch final {
public:
    explicit Scratch(std::size_t size) : m_buffer(size) {
        if (!m_buffer) {
            throw std::bad_alloc();
        }
        if (!m_buffer.Mapped()) {
            std::memset(m_buffer.Data(), 0, m_buffer.Size()); // fresh, as a mapping is
        } else {
            m_buffer.TouchHugePages();
        }
    }

    uint8_t* At(std::size_t offset) const {
        return reinterpret_cast<uint8_t*>(m_buffer.Data()) + offset;
    }

private:
    HugePageBuffer m_buffer;
};

struct Part {
    uint8_t* zone = nullptr; // kZlibZone bytes for zlib's tables
    std::size_t zoneUsed = 0;
    uint8_t* raw = nullptr;
    std::size_t rawSize = 0;
    std::unique_ptr<uint8_t[]> deflated; // room for the zlib header and the Adler-32 around it
    std::size_t deflatedSize = 0;        // with the header in the first part, without the sum
    uLong adler = 1;
    uLong crc = 0; // of "IDAT" and the deflated bytes
    bool ok = false;
};

voidpf ZoneAlloc(voidpf opaque, uInt items, uInt size) {
    Part& part = *static_cast<Part*>(opaque);
    const std::size_t bytes = RoundUp(std::size_t(items) * size, kAlign);
    if (bytes <= kZlibZone - part.zoneUsed) {
        void* const p = part.zone + part.zoneUsed;
        part.zoneUsed += bytes;
        return p;
    }
    return std::malloc(std::size_t(items) * size);
}

void ZoneFree(voidpf opaque, voidpf address) {
    const Part& part = *static_cast<const Part*>(opaque);
    const auto* p = static_cast<const uint8_t*>(address);
    if (p < part.zone || p >= part.zone + kZlibZone) {
        std::free(address);
    }
}

// Rows [first, end) as filter-less scanlines, deflated; the last part finishes the stream, the
// others end on a byte boundary with the stream open.
void DeflateRows(const PixelRows& image, int64_t first, int64_t end, bool isFirst, bool isLast,
                 Part& part) {
    const int32_t w = image.width;
    uint8_t* out = part.raw;
    for (int64_t y = first; y < end; ++y) {
        const uint32_t* row = image.Row(y);
        *out++ = 0; // no filter
        for (int x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            out[0] = uint8_t(p >> 16);
            out[1] = uint8_t(p >> 8);
            out[2] = uint8_t(p);
            out += 3;
        }
    }
    part.adler = adler32(adler32(0L, Z_NULL, 0), part.raw, uInt(part.rawSize));

    z_stream z{};
    z.zalloc = ZoneAlloc;
    z.zfree = ZoneFree;
    z.opaque = &part;
    // Raw deflate: the parts join into one stream under the zlib header written once. The
    // fastest level with its matches at any distance: a dense drawing repeats whole pixels and
    // rows, where runs of one byte find little, and it deflates in less time and to half the
    // size or much less; a sparse one comes out a little larger.
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return;
    }
    const std::size_t head = isFirst ? 2 : 0;
    const std::size_t room = deflateBound(&z, uLong(part.rawSize)) + 16;
    part.deflated.reset(new uint8_t[head + room + 4]); // left uninitialised: only what is written
    if (isFirst) {
        part.deflated[0] = 0x78;
        part.deflated[1] = 0x01;
    }
    z.next_in = part.raw;
    z.avail_in = uInt(part.rawSize);
    z.next_out = part.deflated.get() + head;
    z.avail_out = uInt(room);
    const int result = deflate(&z, isLast ? Z_FINISH : Z_SYNC_FLUSH);
    const bool done = isLast ? result == Z_STREAM_END : (result == Z_OK && z.avail_in == 0);
    part.deflatedSize = head + room - z.avail_out;
    deflateEnd(&z);
    part.crc = crc32(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>("IDAT"), 4),
                     part.deflated.get(), uInt(part.deflatedSize));
    part.ok = done;
}

} // namespace

bool EncodePng(const PixelRows& image, int threads, std::vector<uint8_t>& out) {
    const int64_t h = image.height;
    const int64_t parts = std::clamp<int64_t>(h / kMinRowsPerPart, 1, std::max(1, threads));
    const std::size_t rowBytes = 1 + std::size_t(image.width) * 3;
    std::vector<Part> done(static_cast<std::size_t>(parts));
    std::size_t scratchSize = 0;
    for (int64_t p = 0; p < parts; ++p) {
        const int64_t first = PartBegin(h, parts, p);
        const int64_t end = PartBegin(h, parts, p + 1);
        done[std::size_t(p)].rawSize = rowBytes * std::size_t(end - first);
        scratchSize += kZlibZone + RoundUp(done[std::size_t(p)].rawSize, kAlign);
    }
    const Scratch scratch(scratchSize);
    std::size_t offset = 0;
    for (Part& part : done) {
        part.zone = scratch.At(offset);
        part.raw = scratch.At(offset + kZlibZone);
        offset += kZlibZone + RoundUp(part.rawSize, kAlign);
    }
    std::atomic<bool> outOfMemory{false};
    auto task = [&](int64_t p) {
        const int64_t first = PartBegin(h, parts, p);
        const int64_t end = PartBegin(h, parts, p + 1);
        try {
            DeflateRows(image, first, end, p == 0, p == parts - 1, done[std::size_t(p)]);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    };
    WorkerPool::RunOnShared(parts, task);
    if (outOfMemory) {
        throw std::bad_alloc();
    }
    uLong adler = adler32(0L, Z_NULL, 0);
    std::size_t deflatedSize = 0;
    for (const Part& part : done) {
        if (!part.ok) {
            return false;
        }
        adler = adler32_combine(adler, part.adler, z_off_t(part.rawSize));
        deflatedSize += part.deflatedSize;
    }
    // The stream's Adler-32 closes the last part.
    Part& last = done.back();
    PutBigEndian(last.deflated.get() + last.deflatedSize, uint32_t(adler));
    last.crc = crc32(last.crc, last.deflated.get() + last.deflatedSize, 4);
    last.deflatedSize += 4;

    out.clear();
    out.reserve(deflatedSize + 4 + 8 + 25 + 12 * done.size() + 12);
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Append(out, signature, 8);
    std::vector<uint8_t> header;
    PutBigEndian(header, uint32_t(image.width));
    PutBigEndian(header, uint32_t(h));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, deflate, no filter set, no interlace
    PutChunk(out, "IHDR", header.data(), header.size());
    // The zlib header, then each part in its own IDAT, the stream's Adler-32 after the last.
    for (Part& part : done) {
        PutBigEndian(out, uint32_t(part.deflatedSize));
        Append(out, "IDAT", 4);
        Append(out, part.deflated.get(), part.deflatedSize);
        PutBigEndian(out, uint32_t(part.crc));
        part.deflated.reset();
    }
    PutChunk(out, "IEND", nullptr, 0);
    return true;
}
