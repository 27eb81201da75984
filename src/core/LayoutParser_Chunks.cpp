// The parallel parse: the vertex lines in chunks split at line ends, each read by a parser of
// its own on a worker thread, then stitched in file order by the calling thread, which alone
// decides the limits (the record and slot caps and the 2m neighbours) and so gives every
// error at the line the serial parse gives it.
#include "core/LayoutParser.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include <sys/mman.h>

#include "core/LayoutBytes.h"
#include "core/WorkerPool.h"

using namespace layout_bytes;

namespace {

constexpr uintptr_t kPageBytes = 4096;
constexpr uintptr_t kHugePageBytes = uintptr_t{2} << 20;

// Faults a piece of fresh model memory in as if written, leaving its bytes as they are.
void PopulatePiece(char* first, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
    ::madvise(first, size, MADV_POPULATE_WRITE); // a kernel without it: the writes fault later
#else
    (void)first;
    (void)size;
#endif
}

} // namespace

int64_t LayoutParser::ChunkRegionBytes(int64_t records, int64_t slots) {
    const int64_t bytes = records * static_cast<int64_t>(sizeof(VertexRecord)) +
                          2 * records * static_cast<int64_t>(sizeof(double)) +
                          slots * static_cast<int64_t>(sizeof(int32_t));
    // Whole pages, so that no two threads write one cache line.
    return (bytes + static_cast<int64_t>(kPageBytes) - 1) & ~static_cast<int64_t>(kPageBytes - 1);
}

// The blocks in a region: table, x, y, then the slots.
void LayoutParser::UseRegion(char* region, int64_t records, int64_t slots) {
    auto* const table = reinterpret_cast<VertexRecord*>(region);
    double* const x = reinterpret_cast<double*>(table + records);
    double* const y = x + records;
    auto* const buffer = reinterpret_cast<int32_t*>(y + records);
    m_blocks = {table, x, y, buffer, records, slots};
}

bool LayoutParser::StartChunk(const LayoutParser& whole, int64_t bytes) {
    // The bounds of StartVertices for the chunk's own bytes, never above the whole file's.
    const BlockRoom need = RoomFor(bytes, whole.m_recordCap, whole.m_slotCap);
    if (m_blocks.records == nullptr || need.records > m_blocks.recordRoom ||
        need.slots > m_blocks.slotRoom) {
        // The region is too small: blocks of its own, with room for the slightly larger
        // chunks of later rounds, which then find the blocks, and their pages, in place.
        m_blocks = {};
        const BlockRoom room = RoomFor(bytes + bytes / 4, whole.m_recordCap, whole.m_slotCap);
        if (!m_model.Allocate(room.records, room.slots))
            return false;
        UseModelBlocks(room.records, room.slots);
    }
    m_result = LayoutReadResult{};
    m_phase = Phase::Vertex;
    m_n = std::numeric_limits<int64_t>::max(); // a chunk never holds the last vertex line
    m_recordCap = need.records;
    m_slotCap = need.slots;
    m_neighbourLimit = whole.m_neighbourLimit;
    m_index = 0;
    m_nextSlot = 0;
    m_neighbours = 0;
    m_line = 1;
    m_list = NeighbourList{};
    BeginLine();
    return true;
}

// The chunk's lines from the model's current line on, with the checks the serial parse makes
// at each of them; `place` receives where the taken lines go.
bool LayoutParser::StitchChunk(const LayoutParser& chunk, ChunkPlace& place) {
    place = ChunkPlace{0, m_index, m_lineFirstSlot};
    const VertexRecord* const records = chunk.m_blocks.records;
    // Every check is monotonic over the lines, so a chunk whose last line passes them and
    // which stops short of the n-th vertex line is taken whole.
    const int64_t lines = chunk.m_index;
    if (lines > 0 && lines < m_n - m_index) {
        const int64_t slots = chunk.m_lineFirstSlot; // the slots of its whole lines
        const VertexRecord& last = records[lines - 1];
        const int64_t lastFirst = m_lineFirstSlot + (last.pSlots - chunk.m_blocks.slots);
        if (Limits().Holds(m_index + lines - 1, lastFirst, m_lineFirstSlot + slots,
                           m_neighbours + (slots - lines))) {
            place.lines = lines;
            m_index += lines;
            m_line += lines;
            m_neighbours += slots - lines;
            m_lineFirstSlot += slots;
            m_nextSlot = m_lineFirstSlot + 1;
            return FinishChunk(chunk);
        }
    }
    for (int64_t j = 0; j < chunk.m_index; ++j) {
        const int64_t slots = records[j].nSlots;
        if (!LineLimitsHold(slots - 1))
            return false;
        ++place.lines;
        ++m_index;
        ++m_line;
        m_neighbours += slots - 1;
        m_lineFirstSlot += slots;
        m_nextSlot = m_lineFirstSlot + 1;
        if (m_index == m_n) {
            m_phase = Phase::Done;
            return false;
        }
    }
    return FinishChunk(chunk);
}

// After the chunk's whole lines: where it stopped, unless it took all its bytes.
bool LayoutParser::FinishChunk(const LayoutParser& chunk) {
    if (chunk.m_phase != Phase::Failed)
        return true;
    // The chunk stopped at the model's current line.
    switch (chunk.m_result.kind) {
    case LayoutErrorKind::MissingCoordinate:
    case LayoutErrorKind::BadCoordinate:
        Fail(chunk.m_result.kind, m_line, chunk.m_result.coordinate);
        break;
    default:
        // A limit of the chunk, which never lies above the whole file's: the whole file
        // reaches one of its own on this line.
        LineLimitsHold(std::numeric_limits<int64_t>::max());
        break;
    }
    return false;
}

// The current line's limits for its record and `count` neighbours, failing at the first one
// that does not hold, if any.
bool LayoutParser::LineLimitsHold(int64_t count) {
    const LineLimits limits = Limits();
    if (!limits.LineFits(m_index, m_lineFirstSlot)) {
        Fail(LayoutErrorKind::TooLarge, m_line);
        return false;
    }
    const int64_t room = limits.SlotEnd(m_lineFirstSlot + 1, m_neighbours) - (m_lineFirstSlot + 1);
    if (count > room) {
        Fail(limits.Reached(m_neighbours + room), m_line);
        return false;
    }
    return true;
}

void LayoutParser::CopyChunk(const LayoutParser& chunk, const ChunkPlace& place) {
    if (place.lines == 0)
        return;
    const std::size_t lines = static_cast<std::size_t>(place.lines);
    std::memcpy(m_blocks.x + place.index, chunk.m_blocks.x, lines * sizeof(double));
    std::memcpy(m_blocks.y + place.index, chunk.m_blocks.y, lines * sizeof(double));
    const VertexRecord* const records = chunk.m_blocks.records;
    const VertexRecord& last = records[place.lines - 1];
    const int64_t used = (last.pSlots - chunk.m_blocks.slots) + last.nSlots;
    std::memcpy(m_blocks.slots + place.slot, chunk.m_blocks.slots,
                static_cast<std::size_t>(used) * sizeof(int32_t));
    for (int64_t j = 0; j < place.lines; ++j) {
        const int64_t first = place.slot + (records[j].pSlots - chunk.m_blocks.slots);
        CommitLine(m_blocks.records, m_blocks.slots, place.index + j, first,
                   first + records[j].nSlots);
    }
}

// The model's blocks are fresh memory, whose first touch costs more than the parse on some
// machines. The copies of a round all write near the same place and would fault it in one
// thread at a time; instead the round's parse also faults in, piece by piece, about what the
// round will fill: as much as the lines so far took a byte, or for the first round as much as
// the header's counts take over the rest of the input.
void LayoutParser::PiecesAhead(int64_t done, int64_t bytes, std::vector<MemoryPiece>& pieces) {
    // The whole pages of [first, last) in pieces that never share a huge page, so that the
    // threads that fault them in never wait for each other.
    const auto addPieces = [&pieces](char* first, char* last) {
        auto at = (reinterpret_cast<uintptr_t>(first) + kPageBytes - 1) & ~(kPageBytes - 1);
        const auto end = reinterpret_cast<uintptr_t>(last) & ~(kPageBytes - 1);
        while (at < end) {
            const uintptr_t next = std::min(end, (at & ~(kHugePageBytes - 1)) + kHugePageBytes);
            pieces.push_back({reinterpret_cast<char*>(at), static_cast<std::size_t>(next - at)});
            at = next;
        }
    };
    double records = 0;
    double slots = 0;
    if (done > 0 && m_index > 0) {
        records = static_cast<double>(m_index) / static_cast<double>(done);
        slots = static_cast<double>(m_lineFirstSlot) / static_cast<double>(done);
    } else if (m_totalSize > m_vertexOffset) {
        // A header may claim far more than the file holds: then no block is faulted in beyond
        // a byte for each byte of the round, several times what usual lines take.
        const auto rest = static_cast<double>(m_totalSize - m_vertexOffset);
        records = std::min(static_cast<double>(m_recordCap) / rest, 1.0 / sizeof(VertexRecord));
        slots = std::min(static_cast<double>(m_slotCap) / rest, 1.0 / sizeof(int32_t));
    } else {
        return;
    }
    const double ahead = 1.25 * static_cast<double>(bytes); // a little more than the round
    const int64_t recordEnd =
        std::min(m_recordCap, m_index + static_cast<int64_t>(std::min(records * ahead, 1e15)) + 1);
    const int64_t slotEnd = std::min(
        m_slotCap, m_lineFirstSlot + static_cast<int64_t>(std::min(slots * ahead, 1e15)) + 1);
    const int64_t recordStart = std::max(m_recordsAhead, m_index);
    if (recordEnd > recordStart) {
        const auto add = [&](auto* block) {
            addPieces(reinterpret_cast<char*>(block + recordStart),
                      reinterpret_cast<char*>(block + recordEnd));
        };
        add(m_blocks.records);
        add(m_blocks.x);
        add(m_blocks.y);
        m_recordsAhead = recordEnd;
    }
    const int64_t slotStart = std::max(m_slotsAhead, m_lineFirstSlot);
    if (slotEnd > slotStart) {
        addPieces(reinterpret_cast<char*>(m_blocks.slots + slotStart),
                  reinterpret_cast<char*>(m_blocks.slots + slotEnd));
        m_slotsAhead = slotEnd;
    }
}

// The lines before the vertex lines, and the rest of a line that an earlier call began, as Feed
// reads them: one line at a time, so that the header's end is seen and the next line starts a
// chunk. Returns where the whole vertex lines start.
const char* LayoutParser::FeedToLineStart(const char* p, const char* e) {
    while (p < e && m_phase != Phase::Done && m_phase != Phase::Failed &&
           (m_phase != Phase::Vertex || m_lineHasBytes)) {
        const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(e - p));
        const char* const next = lf ? static_cast<const char*>(lf) + 1 : e;
        Feed(p, static_cast<std::size_t>(next - p));
        p = next;
    }
    return p;
}

// `perRound` chunk parsers, with their blocks in one arena while it can be had.
void LayoutParser::PrepareChunks(std::size_t perRound, std::size_t chunkBytes, std::size_t size) {
    if (m_chunks.empty() && m_chunkArena == nullptr) {
        // Regions with the room StartChunk gives a chunk of this size and a line longer.
        const auto typical = static_cast<int64_t>(std::min(chunkBytes, size));
        const BlockRoom room = RoomFor(typical + typical / 4 + 1024, m_recordCap, m_slotCap);
        m_chunkRegionRecords = room.records;
        m_chunkRegionSlots = room.slots;
        m_chunkRegionBytes = ChunkRegionBytes(m_chunkRegionRecords, m_chunkRegionSlots);
        m_chunkRegions = perRound;
        m_chunkArena = static_cast<char*>(std::aligned_alloc(
            kPageBytes, perRound * static_cast<std::size_t>(m_chunkRegionBytes)));
        if (m_chunkArena == nullptr)
            m_chunkRegions = 0; // each chunk parser then has blocks of its own
    }
    while (m_chunks.size() < perRound) {
        m_chunks.push_back(std::make_unique<LayoutParser>("", -1));
        if (m_chunks.size() <= m_chunkRegions)
            m_chunks.back()->UseRegion(
                m_chunkArena + (m_chunks.size() - 1) * static_cast<std::size_t>(m_chunkRegionBytes),
                m_chunkRegionRecords, m_chunkRegionSlots);
    }
}

// Up to round.size() chunks of about `chunkBytes` from p, split behind line feeds, no further
// than `end`; returns how many, with p behind the last.
std::size_t LayoutParser::SplitRound(const char*& p, const char* end, std::size_t chunkBytes,
                                     std::vector<RoundChunk>& round) {
    std::size_t count = 0;
    for (; count < round.size() && p < end; ++count) {
        const char* q = end;
        if (static_cast<std::size_t>(end - p) > chunkBytes) {
            const void* lf = std::memchr(p + chunkBytes - 1, '\n',
                                         static_cast<std::size_t>(end - (p + chunkBytes - 1)));
            q = lf ? static_cast<const char*>(lf) + 1 : end;
        }
        round[count] = RoundChunk{p, q, false, {}};
        p = q;
    }
    return count;
}

// The first `count` chunks of `round` parsed on the pool's threads beside the first touch of
// the pieces `ahead`, and stitched and copied into the model in order; returns how many were
// stitched.
std::size_t LayoutParser::ParseRound(std::vector<RoundChunk>& round, std::size_t count,
                                     const std::vector<MemoryPiece>& ahead, WorkerPool& pool) {
    // The pieces first, so that their faults overlap the chunks' parse. Each chunk, once
    // parsed, is stitched by its thread as soon as the chunks before it are, and copied into
    // the model while its blocks are still in that thread's caches; a thread that stitches the
    // chunk before others already parsed stitches and copies those too.
    const auto pieces = static_cast<int64_t>(ahead.size());
    std::vector<char> parsed(count);
    std::mutex stitchMutex;
    std::size_t stitched = 0; // the chunks stitched, in order
    bool stopped = false;     // by a decided result or a chunk without blocks
    pool.Run(pieces + static_cast<int64_t>(count), [&](int64_t task) {
        if (task < pieces) {
            const MemoryPiece& piece = ahead[static_cast<std::size_t>(task)];
            PopulatePiece(piece.first, piece.size);
            return;
        }
        const auto k = static_cast<std::size_t>(task - pieces);
        RoundChunk& chunk = round[k];
        if (chunk.ready)
            m_chunks[k]->Feed(chunk.first, static_cast<std::size_t>(chunk.last - chunk.first));
        std::size_t from = 0;
        std::size_t to = 0;
        {
            std::lock_guard lock(stitchMutex);
            parsed[k] = 1;
            from = stitched;
            while (!stopped && stitched < count && parsed[stitched] != 0) {
                RoundChunk& next = round[stitched];
                if (!next.ready) {
                    stopped = true; // the rest as Feed reads it, by the caller
                    break;
                }
                const bool more = StitchChunk(*m_chunks[stitched], next.place);
                ++stitched;
                if (!more)
                    stopped = true;
            }
            to = stitched;
        }
        for (std::size_t j = from; j < to; ++j)
            CopyChunk(*m_chunks[j], round[j].place);
    });
    return stitched;
}

void LayoutParser::FeedChunked(const char* data, std::size_t size, WorkerPool& pool,
                               std::size_t chunkBytes) {
    const char* const e = data + size;
    const char* p = FeedToLineStart(data, e);
    if (p == e || m_phase != Phase::Vertex)
        return;
    if (m_growable && !Reserve(e - p))
        return;
    // The whole lines in chunks; the last line, if it does not end here, as Feed reads it.
    const char* const vertexStart = p;
    const void* lastLf = ::memrchr(p, '\n', static_cast<std::size_t>(e - p));
    const char* const end = lastLf ? static_cast<const char*>(lastLf) + 1 : p;
    // A few chunks a thread each round, so that a thread the system holds back delays less.
    const std::size_t perRound =
        kChunksPerThread * static_cast<std::size_t>(std::max(1, pool.Threads()));
    if (chunkBytes < 1)
        chunkBytes = 1;
    PrepareChunks(perRound, chunkBytes, size);
    std::vector<RoundChunk> round(perRound);
    std::vector<MemoryPiece> ahead;
    while (p < end && m_phase == Phase::Vertex) {
        const char* const roundStart = p;
        const std::size_t count = SplitRound(p, end, chunkBytes, round);
        // The chunk parsers' blocks are had here, one thread at a time: mapping memory on the
        // pool's threads would hold up the page faults of all the others.
        for (std::size_t k = 0; k < count; ++k)
            round[k].ready = m_chunks[k]->StartChunk(*this, round[k].last - round[k].first);
        ahead.clear();
        PiecesAhead(m_consumed + (roundStart - vertexStart) - m_vertexOffset, p - roundStart,
                    ahead);
        const std::size_t stitched = ParseRound(round, count, ahead, pool);
        if (stitched < count && m_phase == Phase::Vertex) {
            // No memory for the chunk's blocks: the rest as Feed reads it, from here on.
            m_consumed += round[stitched].first - vertexStart;
            Feed(round[stitched].first, static_cast<std::size_t>(e - round[stitched].first));
            return;
        }
    }
    m_consumed += static_cast<int64_t>(end - vertexStart);
    if (end < e && m_phase == Phase::Vertex)
        Feed(end, static_cast<std::size_t>(e - end));
}

LayoutReadResult ReadLayoutBufferChunked(const char* data, std::size_t size, GraphModel& graph,
                                         const char* name, WorkerPool& pool,
                                         std::size_t chunkBytes) {
    LayoutParser parser(name, static_cast<int64_t>(size));
    parser.FeedChunked(data, size, pool, chunkBytes);
    LayoutReadResult result = parser.Finish();
    if (result)
        graph.Swap(parser.Model());
    return result;
}
