#include "core/VertexIndex.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "core/WorkerPool.h"

namespace {

constexpr int64_t kMinChunk = drawing::DrawingPlan::kMinChunk;
constexpr int64_t kCancelEvery = drawing::DrawingPlan::kCancelEvery;

bool Raised(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

// Runs part(begin, end) over [0, count) in at most `threads` pieces of at least kMinChunk.
template <typename Part>
void ForParts(WorkerPool& pool, int64_t count, int threads, const Part& part) {
    const int64_t parts = std::max<int64_t>(1, std::min<int64_t>(threads, count / kMinChunk));
    if (parts == 1) {
        part(int64_t{0}, count);
        return;
    }
    pool.Run(parts, [&](int64_t p) { part(count * p / parts, count * (p + 1) / parts); });
}

} // namespace

std::unique_ptr<VertexIndex> VertexIndex::Build(const GraphModel& graph, WorkerPool& pool,
                                                const std::atomic<bool>* cancel) {
    if (!graph.IsLoaded() || graph.VertexCount() < 1 || Raised(cancel)) {
        return nullptr;
    }
    try {
        std::unique_ptr<VertexIndex> index(new VertexIndex);
        VertexIndex& ix = *index;
        const int32_t n = graph.VertexCount();
        const int threads = pool.Threads();
        ix.m_n = n;
        ix.m_box = drawing::FindBoundingBox(graph, pool, threads);

        // About three vertices a cell, the cells as near square as the box allows.
        const drawing::BoundingBox& box = ix.m_box;
        const double hx = box.maxX * 0.5 - box.minX * 0.5;
        const double hy = box.maxY * 0.5 - box.minY * 0.5;
        const int64_t target = std::max<int64_t>(1, n / 3);
        int64_t columns = 1;
        int64_t rows = 1;
        if (hx > 0.0 && hy > 0.0) {
            const double wide = std::sqrt(static_cast<double>(target) * (hx / hy));
            columns = wide >= target ? target : std::max<int64_t>(1, std::llround(wide));
            rows = std::max<int64_t>(1, target / columns);
        } else if (hx > 0.0) {
            columns = target;
        } else if (hy > 0.0) {
            rows = target;
        }
        ix.m_columns = static_cast<int32_t>(columns);
        ix.m_rows = static_cast<int32_t>(rows);
        ix.m_halfMinX = box.minX * 0.5;
        ix.m_halfMinY = box.minY * 0.5;
        ix.m_stepsX = hx > 0.0 ? static_cast<double>(columns) / hx : 0.0;
        ix.m_stepsY = hy > 0.0 ? static_cast<double>(rows) / hy : 0.0;
        const int64_t cells = columns * rows;

        ix.m_cellEnds.reset(new (std::nothrow) int32_t[static_cast<std::size_t>(cells)]);
        ix.m_vertices.reset(new (std::nothrow) int32_t[static_cast<std::size_t>(n)]);
        if (!ix.m_cellEnds || !ix.m_vertices) {
            return nullptr;
        }
        int32_t* const ends = ix.m_cellEnds.get();
        int32_t* const vertices = ix.m_vertices.get();
        const auto cellOf = [&ix, &graph](int64_t v) {
            return int64_t{ix.Row(graph.Y(static_cast<int32_t>(v)))} * ix.m_columns +
                   ix.Column(graph.X(static_cast<int32_t>(v)));
        };
        std::atomic<bool> stopped{false};
        const auto stop = [&](int64_t done) {
            if (done % kCancelEvery == 0 && Raised(cancel)) {
                stopped.store(true, std::memory_order_relaxed);
            }
            return stopped.load(std::memory_order_relaxed);
        };

        ForParts(pool, cells, threads,
                 [&](int64_t begin, int64_t end) { std::fill(ends + begin, ends + end, 0); });

        // A counting sort. Runs of consecutive vertices in one cell (coincident ones, as a
        // program often writes them) take one atomic step, not one each.
        const auto forEachRun = [&](const auto& take) {
            ForParts(pool, n, threads, [&](int64_t begin, int64_t end) {
                int64_t runCell = -1;
                int64_t runStart = begin;
                for (int64_t v = begin; v < end; ++v) {
                    if (stop(v - begin)) {
                        return;
                    }
                    const int64_t c = cellOf(v);
                    if (c != runCell) {
                        if (v > runStart) {
                            take(runCell, runStart, v);
                        }
                        runCell = c;
                        runStart = v;
                    }
                }
                if (end > runStart) {
                    take(runCell, runStart, end);
                }
            });
            return !stopped.load();
        };
        const auto tally = [ends](int64_t cell, int64_t first, int64_t last) {
            std::atomic_ref(ends[cell])
                .fetch_add(static_cast<int32_t>(last - first), std::memory_order_relaxed);
        };
        if (!forEachRun(tally)) {
            return nullptr;
        }

        // Counts to starts, in blocks.
        const int64_t blocks = std::max<int64_t>(1, std::min<int64_t>(threads, cells / kMinChunk));
        std::vector<int64_t> blockSums(static_cast<std::size_t>(blocks) + 1, 0);
        pool.Run(blocks, [&](int64_t b) {
            int64_t sum = 0;
            for (int64_t c = cells * b / blocks; c < cells * (b + 1) / blocks; ++c) {
                sum += ends[c];
            }
            blockSums[static_cast<std::size_t>(b) + 1] = sum;
        });
        for (std::size_t b = 1; b < blockSums.size(); ++b) {
            blockSums[b] += blockSums[b - 1];
        }
        pool.Run(blocks, [&](int64_t b) {
            auto start = static_cast<int32_t>(blockSums[static_cast<std::size_t>(b)]);
            for (int64_t c = cells * b / blocks; c < cells * (b + 1) / blocks; ++c) {
                const int32_t count = ends[c];
                ends[c] = start;
                start += count;
            }
        });

        // Each cell's start moves on to its end as its vertices arrive.
        const auto place = [ends, vertices](int64_t cell, int64_t first, int64_t last) {
            const int32_t at =
                std::atomic_ref(ends[cell])
                    .fetch_add(static_cast<int32_t>(last - first), std::memory_order_relaxed);
            for (int64_t v = first; v < last; ++v) {
                vertices[at + (v - first)] = static_cast<int32_t>(v);
            }
        };
        if (!forEachRun(place)) {
            return nullptr;
        }

        // The runs of one cell arrived in any order.
        ForParts(pool, cells, threads, [&](int64_t begin, int64_t end) {
            for (int64_t c = begin; c < end; ++c) {
                if (stop(c - begin)) {
                    return;
                }
                int32_t* const first = vertices + (c == 0 ? 0 : ends[c - 1]);
                int32_t* const last = vertices + ends[c];
                if (!std::is_sorted(first, last)) {
                    std::sort(first, last);
                }
            }
        });
        if (stopped.load() || !ix.BuildLevels(pool, threads)) {
            return nullptr;
        }
        return index;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool VertexIndex::BuildLevels(WorkerPool& pool, int threads) {
    m_levels.push_back({0, m_columns, m_rows});
    while (m_levels.back().columns > 1 || m_levels.back().rows > 1) {
        const Level& below = m_levels.back();
        const Level next{m_lowestCount, (below.columns + 1) / 2, (below.rows + 1) / 2};
        m_lowestCount += int64_t{next.columns} * next.rows;
        m_levels.push_back(next);
    }
    if (m_lowestCount == 0) {
        return true;
    }
    m_lowest.reset(new (std::nothrow) int32_t[static_cast<std::size_t>(m_lowestCount)]);
    if (!m_lowest) {
        return false;
    }
    for (std::size_t level = 1; level < m_levels.size(); ++level) {
        const Level at = m_levels[level];
        const Level below = m_levels[level - 1];
        const auto l = static_cast<int32_t>(level);
        const int64_t parts = std::min<int64_t>(threads, at.rows);
        pool.Run(parts, [&](int64_t p) {
            const int64_t end = at.rows * (p + 1) / parts;
            for (auto r = static_cast<int32_t>(at.rows * p / parts); r < end; ++r) {
                for (int32_t c = 0; c < at.columns; ++c) {
                    int32_t lowest = kNone;
                    for (int32_t rr = 2 * r; rr < std::min(2 * r + 2, below.rows); ++rr) {
                        for (int32_t cc = 2 * c; cc < std::min(2 * c + 2, below.columns); ++cc) {
                            lowest = std::min(lowest, Lowest(l - 1, cc, rr));
                        }
                    }
                    m_lowest[at.offset + int64_t{r} * at.columns + c] = lowest;
                }
            }
        });
    }
    return true;
}

drawing::BoundingBox VertexIndex::CellBounds(int32_t column, int32_t row) const {
    // A quarter cell on each side, and more than any rounding of the cell's own arithmetic.
    const auto span = [](int32_t k, int32_t count, double halfMin, double steps, double lo,
                         double hi, double& first, double& last) {
        first = lo;
        last = hi;
        if (!(steps > 0.0) || !std::isfinite(steps)) {
            return; // one column, or the minimum and everything else
        }
        constexpr double kSlack = 1e-12;
        if (k > 0) {
            const double at = 2.0 * (halfMin + (k - 0.25) / steps);
            first = std::max(lo, at - (std::fabs(at) + std::fabs(lo)) * kSlack);
        }
        if (k < count - 1) {
            const double at = 2.0 * (halfMin + (k + 1.25) / steps);
            last = std::min(hi, at + (std::fabs(at) + std::fabs(lo)) * kSlack);
        }
    };
    drawing::BoundingBox bounds;
    span(column, m_columns, m_halfMinX, m_stepsX, m_box.minX, m_box.maxX, bounds.minX, bounds.maxX);
    span(row, m_rows, m_halfMinY, m_stepsY, m_box.minY, m_box.maxY, bounds.minY, bounds.maxY);
    return bounds;
}

drawing::BoundingBox VertexIndex::BlockBounds(int32_t level, int32_t column, int32_t row) const {
    const int64_t span = int64_t{1} << level;
    const auto last = [span](int32_t k, int32_t count) {
        return static_cast<int32_t>(std::min<int64_t>((k + 1) * span, count) - 1);
    };
    const auto first = [span](int32_t k) { return static_cast<int32_t>(k * span); };
    const drawing::BoundingBox low = CellBounds(first(column), first(row));
    const drawing::BoundingBox high = CellBounds(last(column, m_columns), last(row, m_rows));
    return {low.minX, high.maxX, low.minY, high.maxY};
}
