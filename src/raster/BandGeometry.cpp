#include "raster/BandGeometry.h"

#include <algorithm>
#include <cassert>

#include "core/GraphDrawingPlan.h"

namespace {

constexpr int32_t kMinBandRows = 8;
// A lane's mask for one stripe of rows stays within this, and all lanes' masks within the other.
constexpr int64_t kLaneMaskBytes = int64_t{1} << 20;
constexpr int64_t kAllMaskBytes = int64_t{64} << 20;

} // namespace

BandGeometry::BandGeometry(int32_t width, int32_t height, int64_t vertices, int threads,
                           bool dotsInMasks)
    : m_width(width), m_height(height), m_dotsInMasks(dotsInMasks) {
    const int32_t maxBands = std::max(1, m_height / kMinBandRows);
    const int32_t wanted = threads <= 1 ? 1 : 2 * threads;
    const int32_t bands = std::clamp(wanted, 1, maxBands);
    // Whole rows of mask tiles.
    m_bandRows = ((m_height + bands - 1) / bands + 7) / 8 * 8;
    m_bands = (m_height + m_bandRows - 1) / m_bandRows;
    m_sortChunks =
        std::clamp<int64_t>(vertices / drawing::DrawingPlan::kMinChunk, 1, 2 * int64_t(threads));
    m_lineChunks = (vertices + kLineChunk - 1) / kLineChunk;
    m_lanes = int32_t(std::clamp<int64_t>(threads, 1, m_lineChunks));
    m_across = (int64_t(m_width) + 7) / 8;
    // Stripes of whole bands, as many rows as the masks' budgets allow: a tile's word holds 8
    // rows, a byte a row, and as much again for the dots.
    const int64_t budget = std::min(kLaneMaskBytes, kAllMaskBytes / m_lanes);
    const int64_t rowBytes = m_across * (m_dotsInMasks ? 2 : 1);
    const int64_t bandsAStripe = std::max<int64_t>(1, budget / (rowBytes * m_bandRows));
    m_stripeRows = int32_t(std::min<int64_t>(m_height, bandsAStripe * m_bandRows));
    m_stripes = (m_height + m_stripeRows - 1) / m_stripeRows;
    // The masks' tiles, the merge's bands and the stripes start on whole tiles of 8 rows: the
    // bands are merged at once, each writing whole tiles (see BandMerge), and a lane's mask
    // begins with its stripe (see LaneMask::Start).
    assert(m_bandRows % 8 == 0 && (m_stripes == 1 || m_stripeRows % m_bandRows == 0));
}

std::size_t BandGeometry::MaskTiles() const {
    return std::size_t(m_across * StripeTileRows());
}

std::size_t BandGeometry::MaskBlocks() const {
    return std::size_t((m_across + 7) / 8 * ((StripeTileRows() + 7) / 8));
}

int32_t BandGeometry::BandOf(int64_t row) const {
    return int32_t(std::clamp<int64_t>(row, 0, m_height - 1) / m_bandRows);
}

BandGeometry::Span BandGeometry::BandRows(int32_t band) const {
    const int32_t lo = band * m_bandRows;
    return {lo, std::min(m_height, lo + m_bandRows)};
}

BandGeometry::Span BandGeometry::StripeRows(int32_t stripe) const {
    const int32_t lo = stripe * m_stripeRows;
    return {lo, std::min(m_height, lo + m_stripeRows)};
}

int32_t BandGeometry::FirstBand(int32_t stripe) const {
    return StripeRows(stripe).lo / m_bandRows;
}

int32_t BandGeometry::EndBand(int32_t stripe) const {
    return (StripeRows(stripe).hi + m_bandRows - 1) / m_bandRows;
}
