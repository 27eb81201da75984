#pragma once

#include <QImage>

#include "raster/PixelRows.h"

// The rows of a 32-bit image (RGB32 or ARGB32_Premultiplied) for the pixel path, which writes
// them in place: the image is detached first.
inline PixelRows PixelRowsOf(QImage& image) {
    return {image.bits(), image.bytesPerLine(), image.width(), image.height()};
}
