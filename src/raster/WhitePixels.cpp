/*
 * Allocates a picture's pixels and paints rows white in bands on the shared worker pool.
 */
#include "raster/WhitePixels.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/WorkerPool.h"

std::unique_ptr<HugePageBuffer> NewPixels(int32_t w, int32_t h) {
    // Widened before multiplying: 30000 x 30000 pixels take 3.6 billion bytes, past a 32-bit int.
    auto pixels = std::make_unique<HugePageBuffer>(std::size_t(w) * 4 * std::size_t(h));
    if (!*pixels) {
        return nullptr;
    }
    pixels->TouchHugePages();
    return pixels;
}

void FillWhite(const PixelRows& rows) {
    const auto stride = static_cast<std::size_t>(rows.stride);
    const int64_t height = rows.height;
    WorkerPool& pool = WorkerPool::Shared();
    const int64_t bands = std::min<int64_t>(height, int64_t{4} * pool.Threads());
    pool.Run(bands, [&](int64_t k) {
        // Bands meet without gap or overlap: 10 rows in 4 bands start at 0, 2, 5 and 7.
        const int64_t first = height * k / bands;
        const int64_t last = height * (k + 1) / bands;
        // Row padding is written too, so bits must hold height * stride bytes.
        std::memset(rows.bits + static_cast<std::size_t>(first) * stride, 0xff,
                    static_cast<std::size_t>(last - first) * stride);
    });
}
