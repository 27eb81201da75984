// The PNG encoder against a plain one written here, byte for byte, and its files read back
// with zlib alone: every chunk's CRC, the one zlib stream with its Adler-32, the scanlines.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "draw/ImagePng.h"

namespace {

enum class Fill { White, Noise, Sparse, Stripes };

// The name serves twice: the suite's name generator appends it to the test name, and PrintTo shows
// it in failures.
struct PngCase {
    const char* name;
    int w, h;
    Fill fill;
};

// googletest finds this overload by argument-dependent lookup; without it a failure would show the
// struct's raw bytes.
void PrintTo(const PngCase& c, std::ostream* os) {
    *os << c.name;
}

// Pixels are always set in an RGB32 image and converted at the end, so both formats under test
// start from the same colours. Every value written is opaque, so premultiplying changes none of
// them.
QImage Make(const PngCase& c, QImage::Format format) {
    // The seed depends on the size alone, so a case gives the same picture in each call; 640 by
    // 480 seeds with 5068640.
    std::mt19937 rng(unsigned(c.w * 7919 + c.h));
    QImage image(c.w, c.h, QImage::Format_RGB32);
    for (int y = 0; y < c.h; ++y) {
        for (int x = 0; x < c.w; ++x) {
            uint32_t v = 0xffffffffu;
            switch (c.fill) {
            case Fill::White:
                break;
            case Fill::Noise: // incompressible: stored blocks
                v = 0xff000000u | (rng() & 0xffffffu);
                break;
            case Fill::Sparse:
                v = rng() % 50 == 0 ? 0xff0000ffu : 0xffffffffu;
                break;
            case Fill::Stripes:
                // Cells are 7 by 5 pixels and every third diagonal of them is plain red; in the
                // others about one pixel in four is black. The generator advances outside the red
                // cells only.
                v = (x / 7 + y / 5) % 3 == 0 ? 0xffff0000u
                                             : (rng() % 4 ? 0xffffffffu : 0xff000000u);
                break;
            }
            image.setPixel(x, y, v);
        }
    }
    return image.convertToFormat(format);
}

// Rows first to end - 1 as PNG scanlines: a filter byte 0, then three bytes a pixel, so a row 17
// pixels wide takes 52 bytes. The half-open range lets neighbouring parts join without a gap or a
// repeated row.
std::vector<uint8_t> Scanlines(const QImage& image, int first, int end) {
    std::vector<uint8_t> raw;
    for (int y = first; y < end; ++y) {
        raw.push_back(0);
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            raw.insert(raw.end(), {uint8_t(qRed(p)), uint8_t(qGreen(p)), uint8_t(qBlue(p))});
        }
    }
    return raw;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

// The length counts the data alone, while the CRC covers the type and the data.
void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    Put32(png, uint32_t(data.size()));
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
    // crc32 given a null pointer returns its starting value, and an empty vector may hold one, so
    // IEND would lose the sum over its type.
    if (!data.empty()) {
        crc = crc32(crc, data.data(), uInt(data.size()));
    }
    Put32(png, uint32_t(crc));
}

// The plain encoding: the same cut into parts, each deflated with zlib's own allocator from a
// whole copy of its rows, one IDAT a part.
std::vector<uint8_t> Plain(const QImage& image, int threads) {
    const int64_t h = image.height();
    // A part has at least 32 rows: 65 rows with 7 threads give 65 / 32 = 2 parts, and a single row
    // is lifted from 0 to 1. The inner max keeps the upper bound from falling below the lower,
    // which std::clamp requires.
    const int64_t parts = std::clamp<int64_t>(h / 32, 1, std::max(1, threads));
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    Put32(header, uint32_t(image.width()));
    Put32(header, uint32_t(h));
    header.insert(header.end(), {8, 2, 0, 0, 0});
    Chunk(png, "IHDR", header);
    // One sum runs on over the uncompressed rows of every part, because the parts form a single
    // zlib stream.
    uLong adler = adler32(0L, Z_NULL, 0);
    for (int64_t p = 0; p < parts; ++p) {
        const std::vector<uint8_t> raw =
            Scanlines(image, int(h * p / parts), int(h * (p + 1) / parts));
        adler = adler32(adler, raw.data(), uInt(raw.size()));
        z_stream z{};
        // Negative window bits ask for raw deflate without header or trailer; both are added by
        // hand below, once for the whole stream.
        EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
        std::vector<uint8_t> data(deflateBound(&z, uLong(raw.size())) + 16);
        z.next_in = const_cast<Bytef*>(raw.data());
        z.avail_in = uInt(raw.size());
        z.next_out = data.data();
        z.avail_out = uInt(data.size());
        const bool last = p + 1 == parts;
        // A sync flush ends on a byte boundary without marking a final block, so the next part's
        // bytes can follow directly. Only the last part finishes the stream.
        EXPECT_EQ(deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH), last ? Z_STREAM_END : Z_OK);
        data.resize(data.size() - z.avail_out);
        deflateEnd(&z);
        if (p == 0) {
            data.insert(data.begin(), {0x78, 0x01});
        }
        if (last) {
            // The sum is appended before Chunk runs, so that the last IDAT's length and CRC
            // include it.
            Put32(data, uint32_t(adler));
        }
        Chunk(png, "IDAT", data);
    }
    Chunk(png, "IEND", {});
    return png;
}

// The casts come before the shifts: a byte of 0x80 or more, promoted to int, would not fit when
// shifted by 24.
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The file's scanlines through zlib, every CRC and the stream's end and sum checked; empty
// with a failure recorded when anything is off.
std::vector<uint8_t> Inflated(const QByteArray& png) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(png.constData());
    const std::size_t size = std::size_t(png.size());
    std::vector<uint8_t> stream;
    // The eight signature bytes are skipped here; the comparison with Plain covers them.
    std::size_t at = 8;
    bool ended = false;
    while (at + 12 <= size && !ended) {
        const uint32_t length = Get32(bytes + at);
        const std::string type(reinterpret_cast<const char*>(bytes + at + 4), 4);
        // Tested before the length is used, since a damaged one would send crc32 and the insert
        // past the array.
        if (at + 12 + length > size) {
            ADD_FAILURE() << "chunk " << type << " runs past the end";
            return {};
        }
        const uLong crc = crc32(0L, bytes + at + 4, uInt(length + 4));
        EXPECT_EQ(Get32(bytes + at + 8 + length), uint32_t(crc)) << "CRC of " << type;
        if (type == "IDAT") {
            stream.insert(stream.end(), bytes + at + 8, bytes + at + 8 + length);
        }
        ended = type == "IEND";
        at += 12 + length;
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(at, size);
    std::vector<uint8_t> raw(std::size_t(1) << 20);
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    z.next_in = stream.data();
    z.avail_in = uInt(stream.size());
    std::vector<uint8_t> out;
    int result = Z_OK;
    // Each round empties the buffer into out, so the picture may exceed 1 MiB: 1200 by 800 gives
    // 2880800 bytes in three rounds. A stream cut short ends the loop with an error code instead
    // of Z_OK.
    while (result == Z_OK) {
        z.next_out = raw.data();
        z.avail_out = uInt(raw.size());
        result = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), raw.data(), raw.data() + (raw.size() - z.avail_out));
    }
    EXPECT_EQ(result, Z_STREAM_END) << "a whole stream with the right Adler-32";
    EXPECT_EQ(z.avail_in, 0u) << "nothing after the stream";
    inflateEnd(&z);
    return result == Z_STREAM_END ? out : std::vector<uint8_t>{};
}

class PngWriter : public testing::TestWithParam<PngCase> {};

TEST_P(PngWriter, SameBytesAsThePlainEncodingAndTheImagesScanlines) {
    const PngCase& c = GetParam();
    for (const QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        const QImage image = Make(c, format);
        const std::vector<uint8_t> scanlines = Scanlines(image, 0, image.height());
        // Counts above the possible number of parts belong here too: 65 rows stay at two parts
        // even with 64 threads.
        for (const int threads : {1, 2, 3, 7, 16, 64}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, format " +
                         std::to_string(int(format)));
            QByteArray png;
            ASSERT_TRUE(EncodePng(image, threads, png));
            const std::vector<uint8_t> plain = Plain(image, threads);
            // Compared inside EXPECT_TRUE so that a mismatch does not print two whole files.
            EXPECT_TRUE(png == QByteArray(reinterpret_cast<const char*>(plain.data()),
                                          qsizetype(plain.size())));
            EXPECT_EQ(Inflated(png), scanlines);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Images, PngWriter,
    testing::Values(
        PngCase{"OnePixel", 1, 1, Fill::White}, PngCase{"OneNoisyPixel", 1, 1, Fill::Noise},
        PngCase{"Noise", 640, 480, Fill::Noise}, PngCase{"SparseTall", 333, 1001, Fill::Sparse},
        PngCase{"NoiseWide", 2000, 65, Fill::Noise}, PngCase{"White", 1000, 1000, Fill::White},
        PngCase{"Stripes", 1200, 800, Fill::Stripes},
        // Past a huge page of scanlines for one part, in a column of rows.
        PngCase{"Column", 17, 32767, Fill::Sparse}),
    [](const testing::TestParamInfo<PngCase>& row) { return std::string(row.param.name); });

// A refusal must also leave the caller's array as it was, which the old contents show.
TEST(PngWriterFormats, OtherFormatsAreRefused) {
    QImage image(4, 4, QImage::Format_RGB888);
    image.fill(Qt::white);
    QByteArray png("kept");
    EXPECT_FALSE(EncodePng(image, 2, png));
    EXPECT_EQ(png, QByteArray("kept"));
}

} // namespace
