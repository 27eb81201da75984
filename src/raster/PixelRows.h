#pragma once

#include <cstdint>

#include "core/DrawSurface.h"

// Rows of 32-bit pixels, 0xAARRGGBB in native byte order (a QImage of Format_RGB32 or
// Format_ARGB32_Premultiplied lays them out so); alpha is taken as opaque. `stride` bytes from
// one row's start to the next.
// A colour as such a pixel.
inline uint32_t PixelOf(Rgb c) {
    return 0xff000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
}

struct PixelRows {
    uint8_t* bits = nullptr;
    int64_t stride = 0;
    int32_t width = 0;
    int32_t height = 0;

    uint32_t* Row(int64_t y) const { return reinterpret_cast<uint32_t*>(bits + y * stride); }
};
