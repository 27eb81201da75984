/*
 * Adapts a QImage to the row-based PNG encoder and copies the finished bytes into a QByteArray.
 */
#include "draw/ImagePng.h"

#include <QImage>

#include <cstdint>
#include <vector>

#include "raster/PngWriter.h"

bool EncodePng(const QImage& image, int threads, QByteArray& out) {
    if (image.format() != QImage::Format_RGB32 &&
        image.format() != QImage::Format_ARGB32_Premultiplied) {
        return false;
    }
    // Read only: the rows are not detached.
    const PixelRows rows{const_cast<uint8_t*>(image.constBits()), image.bytesPerLine(),
                         image.width(), image.height()};
    // Encoded into a buffer of its own, so `out` keeps its old content when the encoder reports
    // failure.
    std::vector<uint8_t> png;
    if (!EncodePng(rows, threads, png)) {
        return false;
    }
    out = QByteArray(reinterpret_cast<const char*>(png.data()), qsizetype(png.size()));
    return true;
}
