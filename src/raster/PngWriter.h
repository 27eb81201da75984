#pragma once

#include <cstdint>
#include <vector>

#include "raster/PixelRows.h"

// Encodes 32-bit pixels (taken as opaque) as an 8-bit RGB PNG with no filter, the rows cut into
// one part per thread, each deflated on its own at a fast level and the parts joined into the
// one zlib stream. Decodes to exactly the pixels. Throws std::bad_alloc when memory runs short;
// false when zlib fails.
bool EncodePng(const PixelRows& image, int threads, std::vector<uint8_t>& out);
