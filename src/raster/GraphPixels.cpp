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
#include "raster/LineRaster.h"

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

// The pixels of the line from a point to each point at most kNear pixels away each way, as a
// square about the first: the row dy + kNear in byte dy + kNear, the column dx + kNear at bit
// dx + kNear of it. They are stepped as any other line is, and the stepping does not depend on
// where the line starts.
constexpr int kNear = 3;
constexpr int kSquareSide = 2 * kNear + 1; // within the 8 x 8 bits of a word
struct ShortLineSquares {
    uint64_t square[kSquareSide * kSquareSide] = {};
};
ShortLineSquares MakeShortLineSquares() {
    ShortLineSquares squares;
    for (int dy = -kNear; dy <= kNear; ++dy) {
        for (int dx = -kNear; dx <= kNear; ++dx) {
            const raster::LineSteps steps = raster::StepsBetween(0, 0, dx, dy);
            uint64_t bits = 0;
            raster::ForEachPixel(steps, steps.first, steps.end, [&](int64_t x, int64_t y) {
                bits |= uint64_t{1} << ((y + kNear) * 8 + x + kNear);
            });
            squares.square[(dy + kNear) * kSquareSide + dx + kNear] = bits;
        }
    }
    return squares;
}
const ShortLineSquares kShortLines = MakeShortLineSquares();
// RasterSurface's 2 x 2 dot in such a square: the pixels left of and above its point.
constexpr uint64_t kDotSquare = uint64_t{0x03u << (kNear - 1)} << ((kNear - 1) * 8) |
                                uint64_t{0x03u << (kNear - 1)} << (kNear * 8);

// What one chunk of vertices sends to the bands: the vertices whose dots and labels reach into
// each, in vertex order. Their positions are looked up again when drawn, in that order.
struct ChunkDots {
    std::vector<std::vector<int32_t>> dots;
};

// One lane's lines in the current stripe of rows, in tiles of 8 x 8 pixels, one word each: a
// line's next pixels mostly fall in the tile of the last, whichever way it runs. Blocks of 8 x 8
// tiles count their tiles still short of full, so that a long line passes over a full block
// (random graphs fill the whole mask early) at one look. A block full in one lane is marked
// for all: the merge gives its every pixel the line colour whatever the other lanes have there,
// so they pass over it too.
class LaneMask {
public:
    static constexpr uint64_t kFull = ~uint64_t{0};

    void Allocate(std::size_t tiles, std::size_t blocks, bool dots) {
        m_tiles.reset(new uint64_t[tiles]);
        m_left.reset(new uint8_t[blocks]);
        if (dots) {
            m_dots.reset(new uint64_t[tiles]);
        }
    }
    // Clears the tiles of the rows [rowLo, rowLo + rows), rowLo a multiple of 8.
    // `anyFull` holds a flag for every block, cleared, shared by the lanes of the stripe.
    void Start(int64_t across, int32_t rowLo, int32_t rows, std::atomic<uint8_t>* anyFull) {
        // A tile's word holds 8 rows: a stripe that began inside a tile would share its words
        // with the stripe before.
        assert(rowLo % 8 == 0);
        m_anyFull = anyFull;
        m_across = int32_t(across);
        m_tileRowLo = rowLo >> 3;
        const int32_t down = (rows + 7) >> 3;
        std::fill_n(m_tiles.get(), std::size_t(across * down), uint64_t{0});
        if (m_dots) {
            std::fill_n(m_dots.get(), std::size_t(across * down), uint64_t{0});
        }
        m_blocksAcross = (m_across + 7) >> 3;
        for (int32_t by = 0; by * 8 < down; ++by) {
            for (int32_t bx = 0; bx < m_blocksAcross; ++bx) {
                m_left[std::size_t(by * m_blocksAcross + bx)] =
                    uint8_t(std::min(8, m_across - bx * 8) * std::min(8, down - by * 8));
            }
        }
    }
    static uint64_t Bit(int64_t x, int64_t y) { return uint64_t{1} << ((y & 7) << 3 | (x & 7)); }
    uint64_t& Tile(int64_t tileX, int64_t tileY) const {
        return m_tiles[std::size_t((tileY - m_tileRowLo) * m_across + tileX)];
    }
    uint64_t TileAt(int64_t tileX, int64_t tileY) const { return Tile(tileX, tileY); }
    void Or(int64_t tileX, int64_t tileY, uint64_t bits) const {
        uint64_t& tile = Tile(tileX, tileY);
        const uint64_t was = tile;
        tile = was | bits;
        if ((was | bits) == kFull && was != kFull) {
            const std::size_t block = Block(tileX, tileY);
            if (--m_left[block] == 0) {
                m_anyFull[block].store(1, std::memory_order_relaxed);
            }
        }
    }
    void Set(int64_t x, int64_t y) const { Or(x >> 3, y >> 3, Bit(x, y)); }
    // Whether the block of tiles holding tile (tileX, tileY) is full in any lane.
    bool BlockFull(int64_t tileX, int64_t tileY) const {
        return m_anyFull[Block(tileX, tileY)].load(std::memory_order_relaxed) != 0;
    }
    int64_t TileRowLo() const { return m_tileRowLo; }
    const uint64_t* TileRow(int64_t tileY) const { return &Tile(0, tileY); }
    // The dots, when they are drawn with the lines: the same tiles, of the dots' colour.
    uint64_t& DotTile(int64_t tileX, int64_t tileY) const {
        return m_dots[std::size_t((tileY - m_tileRowLo) * m_across + tileX)];
    }
    const uint64_t* DotRow(int64_t tileY) const { return m_dots ? &DotTile(0, tileY) : nullptr; }

private:
    std::size_t Block(int64_t tileX, int64_t tileY) const {
        return std::size_t(((tileY - m_tileRowLo) >> 3) * m_blocksAcross + (tileX >> 3));
    }

    std::unique_ptr<uint64_t[]> m_tiles;
    std::unique_ptr<uint64_t[]> m_dots;
    std::atomic<uint8_t>* m_anyFull = nullptr;
    std::unique_ptr<uint8_t[]> m_left; // a block's tiles not yet full
    int32_t m_across = 0;
    int32_t m_tileRowLo = 0;
    int32_t m_blocksAcross = 0;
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
                    PutSquare(p, kDotSquare, [&](int64_t tx, int64_t ty, uint64_t bits) {
                        mask.DotTile(tx, ty) |= bits;
                    });
                } else {
                    DotPixels(p, rowLo, rowHi, [&](int64_t x, int64_t y) {
                        mask.DotTile(x >> 3, y >> 3) |= LaneMask::Bit(x, y);
                    });
                }
            }
            // The short lines' pixels, in the square about p; kNear pixels or more inside the
            // image's and the stripe's edges, p's square holds the other ends.
            const bool deep = int64_t{p.x} >= kNear && int64_t{p.x} + kNear < m_width &&
                              int64_t{p.y} >= int64_t{rowLo} + kNear &&
                              int64_t{p.y} + kNear < rowHi;
            uint64_t near = 0;
            for (const int32_t k : neighbours) {
                if (uint32_t(k) >= uint32_t(n)) {
                    continue;
                }
                const P t = table[k];
                const Point q{t.x, t.y};
                const auto dx = uint64_t(int64_t{q.x} - p.x + kNear);
                const auto dy = uint64_t(int64_t{q.y} - p.y + kNear);
                if (dx <= 2 * kNear && dy <= 2 * kNear && (deep || (square && inside(q)))) {
                    near |= kShortLines.square[dy * kSquareSide + dx];
                    continue;
                }
                others[pending++] = {int32_t(i), k, p, q};
                if (pending == kOthers) {
                    flush();
                }
            }
            if (near != 0) {
                PutSquare(p, near,
                          [&](int64_t tx, int64_t ty, uint64_t bits) { mask.Or(tx, ty, bits); });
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

    // ORs the square of pixels about p (row j of it in byte j, column i at bit i), all
    // of them inside the image and the stripe, into the mask through `put` (tile, bits): it
    // lies in at most 2 x 2 tiles.
    template <typename Put> static void PutSquare(Point p, uint64_t square, const Put& put) {
        constexpr uint64_t kBytes = 0x0101010101010101u;
        // The square's left column and top row are p - kNear, in the tiles left of and above
        // those of p - kNear + 8; from -kNear on.
        const int64_t x = int64_t{p.x} + (8 - kNear);
        const int64_t y = int64_t{p.y} + (8 - kNear);
        const int64_t tileX = (x >> 3) - 1;
        const int64_t tileY = (y >> 3) - 1;
        const auto ox = unsigned(x & 7);
        const auto oy = unsigned(y & 7) * 8;
        const uint64_t left = (square << ox) & (kBytes * ((0xffu << ox) & 0xffu));
        const uint64_t right = (square >> (8 - ox)) & (kBytes * ((1u << ox) - 1));
        // Words outside the image and the stripe have no bits.
        auto some = [&](int64_t tx, int64_t ty, uint64_t bits) {
            if (bits != 0) {
                put(tx, ty, bits);
            }
        };
        some(tileX, tileY, left << oy);
        some(tileX + 1, tileY, right << oy);
        some(tileX, tileY + 1, (left >> 1) >> (63 - oy));
        some(tileX + 1, tileY + 1, (right >> 1) >> (63 - oy));
    }

    // A short line (see raster::IsShortLine), all inside the stripe.
    static void ShortLine(Point a, Point e, const LaneMask& mask) {
        int32_t mx = 0;
        int32_t my = 0;
        raster::ShortLineMiddle(a.x, a.y, e.x, e.y, mx, my);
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
            if (raster::IsShortLine(a.x, a.y, e.x, e.y) && rows.Hold(a.y) && rows.Hold(e.y)) {
                ShortLine(a, e, mask);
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
                PlotTiles<true>(a, b, minor, s.step, mask);
            } else {
                PlotTiles<false>(a, b, minor, s.step, mask);
            }
        }
    }

    // The pixels of majors [a, b) from the 16.16 minor coordinate `minor` on, eight majors at
    // a time: with at most one pixel of minor a major, those fall in one tile or in it and the
    // one beside it, so they are gathered in two words, then written. Where those tiles are
    // full already (dense drawings, long lines) the eight are passed over, and the 64 majors of
    // a block of tiles where the blocks they cross are full.
    template <bool yMajor>
    static void PlotTiles(int64_t a, int64_t b, int64_t minor, int64_t step, LaneMask& mask) {
        const int64_t side = step < 0 ? -1 : 1;
        constexpr uint64_t kFull = LaneMask::kFull;
        // Blocks start at the stripe's first row, and at column 0.
        const int64_t base = yMajor ? mask.TileRowLo() * 8 : 0;
        auto tileAt = [&](int64_t minorTile, int64_t majorTile) {
            return yMajor ? mask.TileAt(minorTile, majorTile) : mask.TileAt(majorTile, minorTile);
        };
        auto blockFull = [&](int64_t minorTile, int64_t majorTile) {
            return yMajor ? mask.BlockFull(minorTile, majorTile)
                          : mask.BlockFull(majorTile, minorTile);
        };
        for (int64_t m = a; m < b;) {
            const int64_t runEnd = std::min(b, base + ((m - base) | 63) + 1);
            {
                // The minor coordinate moves at most a pixel a major: the run crosses at most
                // two blocks.
                const int64_t tile = minor >> 19;
                const int64_t lastTile = (minor + (runEnd - 1 - m) * step) >> 19;
                if (blockFull(tile, m >> 3) && blockFull(lastTile, m >> 3)) {
                    minor += (runEnd - m) * step;
                    m = runEnd;
                    continue;
                }
            }
            while (m < runEnd) {
                const int64_t blockEnd = std::min(runEnd, (m | 7) + 1);
                const int64_t tile = minor >> 19;
                const int64_t lastTile = (minor + (blockEnd - 1 - m) * step) >> 19;
                const int64_t majorTile = m >> 3;
                if (tileAt(tile, majorTile) == kFull &&
                    (lastTile == tile || tileAt(lastTile, majorTile) == kFull)) {
                    minor += (blockEnd - m) * step;
                    m = blockEnd;
                    continue;
                }
                uint64_t here = 0;
                uint64_t beside = 0;
                for (; m < blockEnd; ++m) {
                    const int64_t p = minor >> 16;
                    const uint64_t bit = yMajor ? LaneMask::Bit(p, m) : LaneMask::Bit(m, p);
                    const uint64_t away = uint64_t{0} - uint64_t((p >> 3) != tile);
                    here |= bit & ~away;
                    beside |= bit & away;
                    minor += step;
                }
                if (yMajor) {
                    mask.Or(tile, majorTile, here);
                    if (beside != 0) {
                        mask.Or(tile + side, majorTile, beside);
                    }
                } else {
                    mask.Or(majorTile, tile, here);
                    if (beside != 0) {
                        mask.Or(majorTile, tile + side, beside);
                    }
                }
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
