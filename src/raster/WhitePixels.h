#pragma once

#include <cstdint>
#include <memory>

#include "core/HugePageBuffer.h"
#include "raster/PixelRows.h"

// Fresh pixels for a w x h picture of 32-bit rows of w * 4 bytes. A block of 2 MiB or more lies
// on huge pages where the system grants them, each touched first by one thread: a few faults
// instead of one per 4 KiB, which on few cores cost more than the fill, and on many contend for
// the lock of the few page tables under it. Null when memory runs short.
std::unique_ptr<HugePageBuffer> NewPixels(int32_t w, int32_t h);

// Paints rows white, in bands on every core: the first touch of their pages costs more than
// the painting, and that is shared out too.
void FillWhite(const PixelRows& rows);
