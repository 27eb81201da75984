#include "raster/GraphPixels.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

#include "core/GraphDrawingPlan.h"
#include "core/GraphModel.h"
#include "core/WorkerPool.h"
#include "raster/LaneMask.h"
#include "raster/LineRaster.h"
#include "raster/ShortLineSquares.h"

// Dots and labels come first, lines after, as in the serial drawing. With labels, dots and
// labels must keep their vertex order: a first pass sorts them to bands of rows, each then drawn
// by one task that writes only its own rows. Lines, all of one colour, are drawn by lanes (tasks
// of the pool) that take chunks of vertices in turn and set their lines' pixels in a coverage
// mask of their own, one bit a pixel, which stays in the core's cache where the image would
// not, and no cache line goes to and fro between cores; then every band of rows merges the
// lanes' masks into its rows. Without labels the dots, all of one colour too, go into a second
// mask of each lane in the same pass, and the merge gives a pixel the line colour where any lane
// has a line there, else the dots' colour where any has a dot. An image whose masks would not
// fit the budget is drawn a stripe of rows at a time, every stripe a pass over the lines. The
// pool's batches end one before the next starts.

namespace {

using drawing::DrawingPlan;
using drawing::Point;

constexpr int32_t kMinBandRows = 8;
// Vertices a task of the dot and line passes takes.
constexpr int64_t kLineChunk = 4096;
// A lane's mask for one stripe of rows stays within this, and all lanes' masks within the other.
constexpr int64_t kLaneMaskBytes = int64_t{1} << 20;
constexpr int64_t kAllMaskBytes = int64_t{64} << 20;

// A graph whose position table would take more than this is placed on the fly from its
// coordinates: beyond the caches the table saves little time, and it is memory on top of the
// model's.
constexpr int64_t kMaxTableBytes = int64_t{16} << 20;

// The positions of a drawing without a table, read like one.
struct PlacedOnTheFly {
    const DrawingPlan& plan;
    Point operator[](int64_t i) const { return plan.Place(i); }
};

// Asks for vertex k's position ahead of its use.
template <typename P> void Prefetch(const P* table, int64_t k) {
    __builtin_prefetch(table + k);
}
void Prefetch(const PlacedOnTheFly& table, int64_t k) {
    table.plan.PrefetchCoordinates(k);
}

// Lines at least this long listed at both ends are drawn from one end only: both directions
// give the same pixels, and skipping one is worth looking through the other end's list, unless
// the blocks of tiles at both ends are full already and the stepping passes over them.
constexpr int32_t kPairedLineLength = 48;

// What one chunk of vertices sends to the bands: the vertices whose dots and labels reach into
// each, in vertex order. Their positions are looked up again when drawn, in that order.
struct ChunkDots {
    std::vector<std::vector<int32_t>> dots;
};

class BandedDrawing {
public:
    BandedDrawing(const DrawingPlan& plan, const DisplayOptions& options, const PixelRows& rows,
                  const BandLabels* digits, const DrawControl& control, int threads)
        : m_plan(plan), m_control(control), m_digits(digits), m_bits(rows.bits),
          m_stride(rows.stride), m_width(rows.width), m_height(rows.height),
          m_vertexPixel(PixelOf(ColourFromIndex(options.nVertexColor))),
          m_edgePixel(PixelOf(ColourFromIndex(options.nEdgeColor))) {
        const int32_t maxBands = std::max(1, m_height / kMinBandRows);
        const int32_t wanted = threads <= 1 ? 1 : 2 * threads;
        const int32_t bands = std::clamp(wanted, 1, maxBands);
        // Whole rows of mask tiles.
        m_bandRows = ((m_height + bands - 1) / bands + 7) / 8 * 8;
        m_bands = (m_height + m_bandRows - 1) / m_bandRows;
        const int64_t n = plan.Count();
        m_chunks = std::clamp<int64_t>(n / DrawingPlan::kMinChunk, 1, 2 * int64_t(threads));
        m_lineChunks = (n + kLineChunk - 1) / kLineChunk;
        m_dotsInBands = options.bShowLabels && digits != nullptr;
        // Without labels the dots, all of one colour, go into the lanes' masks with the lines.
        m_dotsInMasks = !options.bShowLabels;
        m_lanes = int32_t(std::clamp<int64_t>(threads, 1, m_lineChunks));
        m_across = (int64_t(m_width) + 7) / 8;
        // Stripes of whole bands, as many rows as the masks' budgets allow: a tile's word
        // holds 8 rows, a byte a row, and as much again for the dots.
        const int64_t budget = std::min(kLaneMaskBytes, kAllMaskBytes / m_lanes);
        const int64_t rowBytes = m_across * (m_dotsInMasks ? 2 : 1);
        const int64_t bandsAStripe = std::max<int64_t>(1, budget / (rowBytes * m_bandRows));
        m_stripeRows = int32_t(std::min<int64_t>(m_height, bandsAStripe * m_bandRows));
        m_stripes = (m_height + m_stripeRows - 1) / m_stripeRows;
        // The masks' tiles, the merge's bands and the stripes start on whole tiles of 8 rows.
        assert(m_bandRows % 8 == 0 && (m_stripes == 1 || m_stripeRows % m_bandRows == 0));
    }

    bool DotsInBands() const { return m_dotsInBands; }
    bool Failed() const { return m_outOfMemory.load(std::memory_order_relaxed); }
    bool Cancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

    // Dots and labels sorted to the bands, then every band drawn from them.
    template <typename Table> void DrawDotsAndLabels(const Table& table) {
        m_dotBins.resize(std::size_t(m_chunks));
        Run(m_chunks, [&](int64_t c) { SortChunk(table, c, m_dotBins[std::size_t(c)]); });
        Run(m_bands, [&](int64_t b) { DrawBand(table, int32_t(b)); });
    }

    // Every line, a stripe of rows at a time: into the lanes' masks, then from them into the
    // stripe's bands.
    template <typename Table> void DrawLines(const Table& table) {
        m_painted.resize(std::size_t(m_lineChunks));
        m_masks.resize(std::size_t(m_lanes));
        const int64_t tileRows = (m_stripeRows + 7) / 8;
        const auto maskTiles = std::size_t(m_across * tileRows);
        const auto maskBlocks = std::size_t((m_across + 7) / 8 * ((tileRows + 7) / 8));
        Run(m_lanes, [&](int64_t l) {
            m_masks[std::size_t(l)].Allocate(maskTiles, maskBlocks, m_dotsInMasks);
        });
        const std::unique_ptr<std::atomic<uint8_t>[]> anyFull(new std::atomic<uint8_t>[maskBlocks]);
        for (int32_t stripe = 0; stripe < m_stripes && !Failed() && !Cancelled(); ++stripe) {
            const int32_t rowLo = stripe * m_stripeRows;
            const int32_t rowHi = std::min(m_height, rowLo + m_stripeRows);
            for (std::size_t b = 0; b < maskBlocks; ++b) {
                anyFull[b].store(0, std::memory_order_relaxed);
            }
            std::atomic<int64_t> next{0};
            Run(m_lanes, [&](int64_t l) {
                LaneMask& mask = m_masks[std::size_t(l)];
                mask.Start(m_across, rowLo, rowHi - rowLo, anyFull.get());
                for (int64_t c = next++; c < m_lineChunks && !StopNow(); c = next++) {
                    LineChunk(table, c, mask, rowLo, rowHi, stripe == 0);
                }
            });
            const int32_t firstBand = rowLo / m_bandRows;
            const int32_t endBand = (rowHi + m_bandRows - 1) / m_bandRows;
            Run(endBand - firstBand, [&](int64_t b) { MergeBand(firstBand + int32_t(b)); });
        }
    }

    // The lines for QPainter, in chunk order.
    void TakePainted(std::vector<WideLine>& wide) {
        for (std::vector<WideLine>& chunk : m_painted) {
            wide.insert(wide.end(), chunk.begin(), chunk.end());
            chunk = {};
        }
    }

private:
    template <typename Task> void Run(int64_t count, const Task& task) {
        auto guarded = [&](int64_t i) {
            if (Failed() || Cancelled()) {
                return;
            }
            try {
                task(i);
            } catch (const std::bad_alloc&) {
                m_outOfMemory.store(true, std::memory_order_relaxed);
            }
        };
        WorkerPool::RunOnShared(count, guarded);
    }

    bool StopNow() {
        if (m_control.Cancelled()) {
            m_cancelled.store(true, std::memory_order_relaxed);
        }
        return Cancelled() || Failed();
    }

    int32_t BandOfRow(int64_t row) const {
        return int32_t(std::clamp<int64_t>(row, 0, m_height - 1) / m_bandRows);
    }

    template <typename Table> void SortChunk(const Table& table, int64_t chunk, ChunkDots& out) {
        const int64_t n = m_plan.Count();
        const int64_t begin = PartBegin(n, m_chunks, chunk);
        const int64_t end = PartBegin(n, m_chunks, chunk + 1);
        out.dots.resize(std::size_t(m_bands));
        // Room for an even share; the bins grow where the drawing is denser.
        const auto dotShare = std::size_t((end - begin) / m_bands * 5 / 4 + 16);
        for (int32_t b = 0; b < m_bands; ++b) {
            out.dots[std::size_t(b)].reserve(dotShare);
        }
        const int32_t labelRows = m_digits->Height();
        for (int64_t i = begin; i < end; ++i) {
            if ((i - begin) % DrawingPlan::kCancelEvery == 0 && StopNow()) {
                return;
            }
            const Point p{table[i].x, table[i].y};
            // The dot covers rows y - 1 and y, the label the rows from y + 2 on.
            const bool dot = m_plan.DotShows(p);
            const bool label = m_plan.LabelShows(p);
            if (dot || label) {
                const int64_t top =
                    label ? std::min<int64_t>(p.y - 1, int64_t(p.y) + drawing::kLabelOffset)
                          : int64_t(p.y) - 1;
                const int64_t bottom = label ? int64_t(p.y) + 1 + labelRows : int64_t(p.y);
                if (bottom >= 0 && top < m_height) {
                    const int32_t first = BandOfRow(top);
                    const int32_t last = BandOfRow(bottom);
                    for (int32_t b = first; b <= last; ++b) {
                        out.dots[std::size_t(b)].push_back(int32_t(i));
                    }
                }
            }
        }
    }

    // One band of rows: its dots and labels in vertex order.
    template <typename Table> void DrawBand(const Table& table, int32_t band) {
        const int32_t rowLo = band * m_bandRows;
        const int32_t rowHi = std::min(m_height, rowLo + m_bandRows);
        int64_t work = 0;
        drawing::LabelText text;
        for (const ChunkDots& chunk : m_dotBins) {
            for (const int32_t i : chunk.dots[std::size_t(band)]) {
                if (++work % DrawingPlan::kCancelEvery == 0 && StopNow()) {
                    return;
                }
                const Point p{table[i].x, table[i].y};
                if (m_plan.DotShows(p)) {
                    Dot(p, rowLo, rowHi, [](uint32_t& pixel, uint32_t value) { pixel = value; });
                }
                if (m_plan.LabelShows(p)) {
                    const Point corner = drawing::LabelCorner(p);
                    if (raster::WithinFastLimit(corner.x) && raster::WithinFastLimit(corner.y)) {
                        m_digits->Draw(m_bits, m_stride, m_width, rowLo, rowHi, corner.x, corner.y,
                                       text.Of(i));
                    }
                }
            }
        }
    }

    // RasterSurface's 2x2 dot, clipped to the image and the rows [rowLo, rowHi).
    template <typename Store> void Dot(Point p, int32_t rowLo, int32_t rowHi, const Store& store) {
        DotPixels(p, rowLo, rowHi, [&](int64_t x, int64_t y) {
            store(reinterpret_cast<uint32_t*>(m_bits + y * m_stride)[x], m_vertexPixel);
        });
    }
    template <typename Visit>
    void DotPixels(Point p, int32_t rowLo, int32_t rowHi, const Visit& visit) const {
        const int64_t left = int64_t(p.x) - 1;
        const int64_t top = int64_t(p.y) - 1;
        for (int64_t y = std::max<int64_t>(top, rowLo); y <= top + 1 && y < rowHi; ++y) {
            for (int64_t x = std::max<int64_t>(left, 0); x <= left + 1 && x < m_width; ++x) {
                visit(x, y);
            }
        }
    }

    // The rows of one band from the lanes' masks: a pixel is the line colour where any has
    // it, else the dots' colour where any has a dot there.
    void MergeBand(int32_t band) {
        const int32_t rowLo = band * m_bandRows;
        const int32_t rowHi = std::min(m_height, rowLo + m_bandRows);
        // Each band writes the rows of its own tiles only, the bands at once: none may begin
        // inside a tile another one writes.
        assert(rowLo % 8 == 0);
        const auto across = std::size_t(m_across);
        std::vector<uint64_t> merged(across);
        std::vector<uint64_t> dots(m_dotsInMasks ? across : 0);
        auto gather = [&](std::vector<uint64_t>& into, auto row) {
            std::copy_n(row(m_masks[0]), across, into.data());
            for (std::size_t l = 1; l < m_masks.size(); ++l) {
                const uint64_t* from = row(m_masks[l]);
                for (std::size_t t = 0; t < across; ++t) {
                    into[t] |= from[t];
                }
            }
        };
        for (int64_t tileY = rowLo >> 3; tileY * 8 < rowHi; ++tileY) {
            gather(merged, [&](const LaneMask& m) { return m.TileRow(tileY); });
            if (m_dotsInMasks) {
                gather(dots, [&](const LaneMask& m) { return m.DotRow(tileY); });
            }
            uint8_t* const top = m_bits + tileY * 8 * m_stride;
            auto put = [&](std::size_t t, uint64_t bits, uint32_t pixel) {
                for (; bits != 0; bits &= bits - 1) {
                    const int bit = std::countr_zero(bits);
                    reinterpret_cast<uint32_t*>(top + (bit >> 3) * m_stride)[t * 8 + (bit & 7)] =
                        pixel;
                }
            };
            for (std::size_t t = 0; t < across; ++t) {
                if (m_dotsInMasks) {
                    put(t, dots[t] & ~merged[t], m_vertexPixel);
                }
                put(t, merged[t], m_edgePixel);
            }
        }
    }

    // The stripe being drawn, `whole` when it is the whole image, and the image's width.
    struct Rows {
        int32_t lo, hi;
        bool whole;
        int32_t width;
        bool Hold(int32_t y) const { return whole || (y >= lo && y < hi); }
    };

    // The lines of one chunk of vertices in the rows [rowLo, rowHi); those for QPainter are
    // kept when `collect`.
    template <typename Table>
    void LineChunk(const Table& table, int64_t chunk, LaneMask& mask, int32_t rowLo, int32_t rowHi,
                   bool collect) {
        using P = std::remove_cvref_t<decltype(table[0])>;
        const GraphModel& graph = m_plan.Graph();
        const int64_t n = m_plan.Count();
        const int64_t begin = chunk * kLineChunk;
        const int64_t end = std::min(n, begin + kLineChunk);
        std::vector<WideLine>* const painted = collect ? &m_painted[std::size_t(chunk)] : nullptr;
        const Rows rows{rowLo, rowHi, rowLo == 0 && rowHi == m_height, m_width};
        const bool dots = m_dotsInMasks;
        const uint64_t* const squares = ShortLineSquares::Table().square; // once, not per line
        const auto w = uint32_t(m_width);
        const auto stripeRows = uint32_t(rowHi - rowLo);
        // Inside the image and the stripe. In 64 bits: positions saturate at either end of 32.
        auto inside = [&](Point p) {
            return uint32_t(p.x) < w && uint64_t(int64_t{p.y} - rowLo) < stripeRows;
        };
        // The lines that the short ones' squares do not take, a batch at a time, so that the
        // lists that a long line's pairing looks through are fetched ahead.
        struct Other {
            int32_t i, k;
            Point p, q;
        };
        constexpr int kOthers = 64;
        Other others[kOthers];
        int pending = 0;
        auto flush = [&] {
            for (int b = 0; b < pending; ++b) {
                const Other& o = others[b];
                if (o.i > o.k && PairingWorthIt(o.p, o.q, mask, rows)) {
                    __builtin_prefetch(graph.Neighbours(o.k).data());
                }
            }
            for (int b = 0; b < pending; ++b) {
                const Other& o = others[b];
                Line(o.i, o.p, o.k, o.q, mask, rows, painted);
            }
            pending = 0;
        };
        // The neighbours' positions are asked for some lines ahead of their use, so that the
        // scattered reads overlap.
        constexpr int64_t kAhead = 32;
        int64_t ahead = begin;
        int64_t linesAhead = 0;
        for (int64_t i = begin; i < end; ++i) {
            for (; ahead < end && linesAhead < kAhead; ++ahead) {
                const std::span<const int32_t> next = graph.Neighbours(int32_t(ahead));
                // And the tile of its square, which the gathered lines push out of the cache.
                if (const P at = table[ahead]; inside(Point{at.x, at.y})) {
                    __builtin_prefetch(&mask.Tile(at.x >> 3, at.y >> 3), 1);
                    if (dots) {
                        __builtin_prefetch(&mask.DotTile(at.x >> 3, at.y >> 3), 1);
                    }
                }
                for (const int32_t k : next) {
                    if (k >= 0 && k < n) {
                        Prefetch(table, k);
                    }
                }
                linesAhead += int64_t(next.size());
            }
            const std::span<const int32_t> neighbours = graph.Neighbours(int32_t(i));
            linesAhead -= int64_t(neighbours.size());
            if (!dots && neighbours.empty()) {
                continue;
            }
            const P own = table[i];
            const Point p{own.x, own.y};
            const bool square = inside(p);
            if (dots && m_plan.DotShows(p)) {
                if (square && uint32_t(p.x) - 1 < w - 1 && int64_t{p.y} - 1 >= rowLo) {
                    ShortLineSquares::Put(p.x, p.y, ShortLineSquares::kDot,
                                          [&](int64_t tx, int64_t ty, uint64_t bits) {
                                              mask.DotTile(tx, ty) |= bits;
                                          });
                } else {
                    DotPixels(p, rowLo, rowHi, [&](int64_t x, int64_t y) {
                        mask.DotTile(x >> 3, y >> 3) |= LaneMask::Bit(x, y);
                    });
                }
            }
            // The short lines' pixels, in the square about p; ShortLineSquares::kNear pixels or
            // more inside the image's and the stripe's edges, p's square holds the other ends.
            const bool deep = int64_t{p.x} >= ShortLineSquares::kNear &&
                              int64_t{p.x} + ShortLineSquares::kNear < m_width &&
                              int64_t{p.y} >= int64_t{rowLo} + ShortLineSquares::kNear &&
                              int64_t{p.y} + ShortLineSquares::kNear < rowHi;
            uint64_t near = 0;
            for (const int32_t k : neighbours) {
                if (uint32_t(k) >= uint32_t(n)) {
                    continue;
                }
                const P t = table[k];
                const Point q{t.x, t.y};
                const auto dx = uint64_t(int64_t{q.x} - p.x + ShortLineSquares::kNear);
                const auto dy = uint64_t(int64_t{q.y} - p.y + ShortLineSquares::kNear);
                if (dx <= 2 * ShortLineSquares::kNear && dy <= 2 * ShortLineSquares::kNear &&
                    (deep || (square && inside(q)))) {
                    near |= squares[dy * ShortLineSquares::kSide + dx];
                    continue;
                }
                others[pending++] = {int32_t(i), k, p, q};
                if (pending == kOthers) {
                    flush();
                }
            }
            if (near != 0) {
                ShortLineSquares::Put(p.x, p.y, near, [&](int64_t tx, int64_t ty, uint64_t bits) {
                    mask.Or(tx, ty, bits);
                });
            }
        }
        flush();
    }

    // Whether a line, inside the image, is long enough and its ends' blocks of tiles not yet
    // full enough that looking through the other end's list is cheaper than stepping it again.
    static bool PairingWorthIt(Point p, Point q, const LaneMask& mask, const Rows& rows) {
        if (std::max(std::llabs(int64_t{p.x} - q.x), std::llabs(int64_t{p.y} - q.y)) <
            kPairedLineLength) {
            return false;
        }
        // Ends outside the image or the stripe are left to Line.
        const auto w = uint32_t(rows.width);
        const auto stripeRows = uint32_t(rows.hi - rows.lo);
        if (uint32_t(p.x) >= w || uint32_t(q.x) >= w ||
            uint64_t(int64_t{p.y} - rows.lo) >= stripeRows ||
            uint64_t(int64_t{q.y} - rows.lo) >= stripeRows) {
            return true;
        }
        return !(mask.BlockFull(p.x >> 3, p.y >> 3) && mask.BlockFull(q.x >> 3, q.y >> 3));
    }

    // A short line (see raster::ShortLine), all inside the stripe, and its middle pixel.
    static void ShortLine(Point a, Point e, int32_t mx, int32_t my, const LaneMask& mask) {
        mask.Set(a.x, a.y);
        mask.Set(mx, my);
        mask.Set(e.x, e.y);
    }

    // The line from vertex i at p to vertex k at q, the stripe's rows of it.
    void Line(int64_t i, Point p, int64_t k, Point q, LaneMask& mask, const Rows& rows,
              std::vector<WideLine>* painted) {
        Point a;
        Point e;
        if (!m_plan.LineEnds(i, p, k, q, a, e)) {
            return;
        }
        const auto w = uint32_t(m_width);
        const auto h = uint32_t(m_height);
        if (uint32_t(a.x) < w && uint32_t(e.x) < w && uint32_t(a.y) < h && uint32_t(e.y) < h) {
            if (!rows.whole &&
                ((a.y < rows.lo && e.y < rows.lo) || (a.y >= rows.hi && e.y >= rows.hi))) {
                return;
            }
            int32_t mx = 0;
            int32_t my = 0;
            if (raster::ShortLine(a.x, a.y, e.x, e.y, mx, my) && rows.Hold(a.y) && rows.Hold(e.y)) {
                ShortLine(a, e, mx, my, mask);
                return;
            }
            // Within the image, a line is stepped alike from either end (see StepsBetween), so
            // of an edge listed at both ends, and kept as it is at both, one copy is enough.
            if (i > k && a.x == p.x && a.y == p.y && e.x == q.x && e.y == q.y &&
                PairingWorthIt(a, e, mask, rows)) {
                for (const int32_t back : m_plan.Graph().Neighbours(int32_t(k))) {
                    if (back == i) {
                        return;
                    }
                }
            }
            Plot(raster::StepsBetween(a.x, a.y, e.x, e.y), mask, rows, rows.whole);
            return;
        }
        raster::LineSteps steps;
        switch (raster::PrepareLine(a.x, a.y, e.x, e.y, m_width, m_height, steps)) {
        case raster::LineKind::Nothing:
            break;
        case raster::LineKind::Steps:
            Plot(steps, mask, rows, false);
            break;
        case raster::LineKind::Painter:
            if (painted != nullptr) {
                painted->push_back({a.x, a.y, e.x, e.y});
            }
            break;
        }
    }

    // The pixels of `s` in the stripe's rows and the image's columns; `inside` when all of them
    // are there.
    void Plot(const raster::LineSteps& s, LaneMask& mask, const Rows& rows, bool inside) {
        int64_t a = s.first;
        int64_t b = s.end;
        if (!inside) {
            raster::Visible(s, m_width, rows.lo, rows.hi, a, b);
        }
        if (a < b) {
            const int64_t minor = s.MinorAt(a);
            if (s.yMajor) {
                mask.PlotRun<true>(a, b, minor, s.step);
            } else {
                mask.PlotRun<false>(a, b, minor, s.step);
            }
        }
    }

    const DrawingPlan& m_plan;
    const DrawControl& m_control;
    const BandLabels* m_digits;
    uint8_t* m_bits;
    int64_t m_stride;
    int32_t m_width;
    int32_t m_height;
    uint32_t m_vertexPixel;
    uint32_t m_edgePixel;
    int32_t m_bandRows = 1;
    int32_t m_bands = 1;
    int64_t m_chunks = 1;
    int64_t m_lineChunks = 1;
    int32_t m_lanes = 1;
    int64_t m_across = 1;
    int32_t m_stripeRows = 1;
    int32_t m_stripes = 1;
    bool m_dotsInBands = false;
    bool m_dotsInMasks = false;
    std::vector<LaneMask> m_masks;
    std::vector<ChunkDots> m_dotBins;
    std::vector<std::vector<WideLine>> m_painted; // a chunk's lines with ends too far out
    std::atomic<bool> m_outOfMemory{false};
    std::atomic<bool> m_cancelled{false};
};

template <typename Table>
DrawStatus DrawWith(const DrawingPlan& plan, const Table& table, const DisplayOptions& options,
                    const PixelRows& rows, const BandLabels* labels, const DrawControl& control,
                    int threads, std::vector<WideLine>& wide) {
    BandedDrawing drawing(plan, options, rows, labels, control, threads);
    if (drawing.DotsInBands()) {
        drawing.DrawDotsAndLabels(table);
        if (drawing.Failed()) {
            return DrawStatus::OutOfMemory;
        }
        if (drawing.Cancelled()) {
            return DrawStatus::Cancelled;
        }
    }
    drawing.DrawLines(table);
    if (drawing.Failed()) {
        return DrawStatus::OutOfMemory;
    }
    if (drawing.Cancelled()) {
        return DrawStatus::Cancelled;
    }
    drawing.TakePainted(wide);
    return DrawStatus::Done;
}

} // namespace

DrawStatus PreparePixelPlan(const GraphModel& graph, SurfaceSize client, const DrawControl& control,
                            int threads, PositionTable table, DrawingPlan& plan) {
    const bool withTable =
        table == PositionTable::Always ||
        (table == PositionTable::Auto &&
         int64_t{graph.VertexCount()} * int64_t{sizeof(drawing::SmallPoint)} <= kMaxTableBytes);
    return plan.Prepare(graph, client, control, threads, withTable);
}

DrawStatus DrawPlanPixels(const DrawingPlan& plan, const DisplayOptions& options,
                          const PixelRows& rows, const BandLabels* labels,
                          const DrawControl& control, int threads, std::vector<WideLine>& wide) {
    try {
        if (plan.Empty()) {
            return DrawStatus::Done;
        }
        if (plan.SmallPositions() != nullptr) {
            return DrawWith(plan, plan.SmallPositions(), options, rows, labels, control, threads,
                            wide);
        }
        if (plan.Positions() != nullptr) {
            return DrawWith(plan, plan.Positions(), options, rows, labels, control, threads, wide);
        }
        return DrawWith(plan, PlacedOnTheFly{plan}, options, rows, labels, control, threads, wide);
    } catch (const std::bad_alloc&) {
        return DrawStatus::OutOfMemory;
    }
}
