#include "core/LayoutParser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/LayoutBytes.h"

using namespace layout_bytes;

namespace {

constexpr unsigned char kBom[3] = {0xEF, 0xBB, 0xBF};

} // namespace

LayoutParser::LayoutParser(const char* name, int64_t totalSize) : m_totalSize(totalSize) {
    m_result.path = name ? name : "";
}

LayoutParser::~LayoutParser() {
    m_chunks.clear(); // before the arena that holds their blocks
    std::free(m_chunkArena);
}

void LayoutParser::UseModelBlocks(int64_t records, int64_t slots) {
    m_blocks = {m_model.m_pVertices,
                m_model.m_pCoords[0],
                m_model.m_pCoords[1],
                m_model.m_pVertices[0].pSlots,
                records,
                slots};
}

// Only records the error and the phase. Callers then return, mostly with the end of the piece, and
// FeedText stops at the Failed phase.
void LayoutParser::Fail(LayoutErrorKind kind, int64_t line, char coordinate) {
    m_result.kind = kind;
    m_result.line = line;
    m_result.coordinate = coordinate;
    m_phase = Phase::Failed;
}

bool LayoutParser::Feed(const char* data, std::size_t size) {
    const char* p = data;
    const char* e = data + size;
    m_feedBase = data;
    m_feedEnd = e;
    if (m_growable && m_phase == Phase::Vertex && !Reserve(static_cast<int64_t>(size))) {
        m_consumed += static_cast<int64_t>(size);
        return false;
    }
    if (m_phase == Phase::Bom) {
        while (p < e && m_bomMatched < 3 && static_cast<unsigned char>(*p) == kBom[m_bomMatched]) {
            ++p;
            ++m_bomMatched;
        }
        if (m_bomMatched == 3 || p < e) {
            m_phase = Phase::LineStart;
            // A partial mark is text of the first line after all.
            if (m_bomMatched < 3 && m_bomMatched > 0)
                FeedText(reinterpret_cast<const char*>(kBom),
                         reinterpret_cast<const char*>(kBom) + m_bomMatched);
        }
    }
    if (m_phase != Phase::Bom)
        FeedText(p, e);
    m_consumed += static_cast<int64_t>(size);
    return m_phase != Phase::Failed && m_phase != Phase::Done;
}

void LayoutParser::FeedText(const char* p, const char* e) {
    while (p < e) {
        switch (m_phase) {
        case Phase::LineStart:
            // Only a '%' in the very first column makes a comment. Any other byte is left in place
            // for the header, so an empty line here is a bad header.
            if (*p == '%') {
                m_phase = Phase::Comment;
                ++p;
            } else {
                m_phase = Phase::Header;
            }
            break;
        case Phase::Comment: {
            const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(e - p));
            if (lf == nullptr)
                return;
            p = static_cast<const char*>(lf) + 1;
            ++m_line;
            m_phase = Phase::LineStart;
            break;
        }
        case Phase::Header:
            p = FeedHeader(p, e);
            break;
        case Phase::HeaderRest: {
            const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(e - p));
            if (lf == nullptr)
                return;
            p = static_cast<const char*>(lf) + 1;
            StartVertices(m_consumed + (p - m_feedBase));
            break;
        }
        case Phase::Vertex:
            p = FeedVertices(p, e);
            break;
        case Phase::Bom:
        case Phase::Done:
        case Phase::Failed:
            return;
        }
    }
}

// The header: n and m, decimal integers of 32 bits with an optional sign, on one line's text,
// each after any white space (between them also none); what follows m on the line does not
// count.
const char* LayoutParser::FeedHeader(const char* p, const char* e) {
    // For "3 2" and a line feed: 3 moves Ws1 to Digits1, the blank stores n and moves to Ws2, 2
    // moves to Digits2, and the line feed stores m and starts the vertices.
    for (; p < e; ++p) {
        const char c = *p;
        if (c == '\n' || c == '\0') {
            // The text ends: fine only right after m's digits.
            if (m_headerState != HeaderState::Digits2) {
                Fail(LayoutErrorKind::BadHeader, m_line);
                return e;
            }
            if (!TakeHeaderNumber())
                return e;
            ++p;
            // After a NUL the physical line still goes on, so HeaderRest looks for its line feed.
            if (c == '\n')
                StartVertices(m_consumed + (p - m_feedBase));
            else
                m_phase = Phase::HeaderRest;
            return p;
        }
        const uint8_t k = ClassOf(c);
        const bool sign = c == '+' || c == '-';
        switch (m_headerState) {
        case HeaderState::Ws1:
        case HeaderState::Ws2: {
            const bool first = m_headerState == HeaderState::Ws1;
            if (k & kSpace)
                break;
            if (!sign && !(k & kDigit)) {
                Fail(LayoutErrorKind::BadHeader, m_line);
                return e;
            }
            m_headerNegative = c == '-';
            m_headerMagnitude = 0;
            if (sign) {
                m_headerState = first ? HeaderState::Sign1 : HeaderState::Sign2;
                break;
            }
            m_headerMagnitude = static_cast<uint64_t>(c - '0');
            m_headerState = first ? HeaderState::Digits1 : HeaderState::Digits2;
            break;
        }
        case HeaderState::Sign1:
        case HeaderState::Sign2:
            if (!(k & kDigit)) {
                Fail(LayoutErrorKind::BadHeader, m_line);
                return e;
            }
            m_headerMagnitude = static_cast<uint64_t>(c - '0');
            m_headerState =
                m_headerState == HeaderState::Sign1 ? HeaderState::Digits1 : HeaderState::Digits2;
            break;
        case HeaderState::Digits1:
        case HeaderState::Digits2:
            if (k & kDigit) {
                // The cap leaves the magnitude below 2^44, so more digits can neither overflow it
                // nor bring it back into 32-bit range.
                if (m_headerMagnitude < kMagnitudeCap)
                    m_headerMagnitude = m_headerMagnitude * 10 + static_cast<uint64_t>(c - '0');
                break;
            }
            // Must run before the state changes, because the state tells whether the number is n
            // or m.
            if (!TakeHeaderNumber())
                return e;
            if (m_headerState == HeaderState::Digits2) {
                // m is read; the rest of the line does not count.
                m_phase = Phase::HeaderRest;
                // This byte can be dropped: a line feed would have been handled at the top of the
                // loop.
                return p + 1;
            }
            // Any white space between n and m, also none: a sign may start m right behind n.
            if (k & kSpace) {
                m_headerState = HeaderState::Ws2;
            } else if (sign) {
                // "5+3" thus gives n 5 and m 3, while "5-3" gives m -3, which StartVertices turns
                // down.
                m_headerNegative = c == '-';
                m_headerMagnitude = 0;
                m_headerState = HeaderState::Sign2;
            } else {
                Fail(LayoutErrorKind::BadHeader, m_line);
                return e;
            }
            break;
        }
    }
    return p;
}

// Takes the number just read as n or m; false (the parse failed) beyond 32 bits.
bool LayoutParser::TakeHeaderNumber() {
    const int64_t magnitude = static_cast<int64_t>(m_headerMagnitude);
    const int64_t value = m_headerNegative ? -magnitude : magnitude;
    if (value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
        Fail(LayoutErrorKind::BadHeader, m_line);
        return false;
    }
    (m_headerState == HeaderState::Digits1 ? m_n : m_m) = value;
    return true;
}

void LayoutParser::StartVertices(int64_t offset) {
    const int64_t headerLine = m_line;
    if (m_n < 1 || m_m < 0) {
        Fail(LayoutErrorKind::BadCounts, headerLine);
        return;
    }
    const int64_t slots = m_n + 2 * m_m;
    if (slots > std::numeric_limits<int32_t>::max()) {
        Fail(LayoutErrorKind::TooLarge, headerLine);
        return;
    }
    // Blocks for what the rest of the input can fill: all of it when its size is known, else
    // the rest of this piece, grown as more comes.
    m_growable = m_totalSize < 0;
    const int64_t rest = m_growable ? m_consumed + (m_feedEnd - m_feedBase) - offset
                                    : (m_totalSize > offset ? m_totalSize - offset : 0);
    const BlockRoom room = RoomFor(rest, m_n, slots);
    m_recordCap = room.records;
    m_slotCap = room.slots;
    if (!m_model.Allocate(m_recordCap, m_slotCap)) {
        Fail(LayoutErrorKind::TooLarge, headerLine);
        return;
    }
    UseModelBlocks(m_recordCap, m_slotCap);
    m_vertexOffset = offset;
    m_neighbourLimit = 2 * m_m;
    m_phase = Phase::Vertex;
    ++m_line;
    BeginLine();
}

bool LayoutParser::Reserve(int64_t bytes) {
    // After the line in progress.
    const BlockRoom room = RoomFor(bytes, m_n, m_n + 2 * m_m);
    const int64_t records = std::min(m_n, m_index + 1 + room.records);
    const int64_t slots = std::min(m_n + 2 * m_m, m_nextSlot + room.slots);
    if (records <= m_recordCap && slots <= m_slotCap)
        return true;
    // Doubled at least, so that a long input copies each block a few times at most.
    const int64_t recordCap =
        records <= m_recordCap ? m_recordCap : std::min(m_n, std::max(records, 2 * m_recordCap));
    const int64_t slotCap =
        slots <= m_slotCap ? m_slotCap : std::min(m_n + 2 * m_m, std::max(slots, 2 * m_slotCap));
    if (!m_model.Grow(recordCap, slotCap, m_index)) {
        Fail(LayoutErrorKind::TooLarge, m_line);
        return false;
    }
    m_recordCap = recordCap;
    m_slotCap = slotCap;
    UseModelBlocks(m_recordCap, m_slotCap);
    return true;
}

void LayoutParser::BeginLine() {
    m_vertexState = VertexState::XSep;
    m_lineHasBytes = false;
    // Taken without a look at m_slotCap; StoreCoordinate checks it before anything is written
    // there.
    m_lineFirstSlot = m_nextSlot++; // slot 0, written when the line is done
}

void LayoutParser::EndLine() {
    CommitLine(m_blocks.records, m_blocks.slots, m_index, m_lineFirstSlot, m_nextSlot);
    ++m_index;
    ++m_line;
    if (m_index == m_n) {
        m_phase = Phase::Done;
        return;
    }
    BeginLine();
}

bool LayoutParser::StoreCoordinate(bool finite, double value, bool isY) {
    if (!finite) {
        Fail(LayoutErrorKind::BadCoordinate, m_line, isY ? 'y' : 'x');
        return false;
    }
    if (!isY) {
        m_x = value;
        return true;
    }
    // A valid line takes at least kMinVertexLineBytes, so the caps hold; checked anyway.
    if (!Limits().LineFits(m_index, m_lineFirstSlot)) {
        Fail(LayoutErrorKind::TooLarge, m_line);
        return false;
    }
    m_blocks.x[m_index] = m_x;
    m_blocks.y[m_index] = value;
    return true;
}

// A coordinate token from p at XSep or YSep: its separators skipped, then read whole where it
// ends before e, else begun in m_coordinate. Returns where the parse goes on (e once it fails).
const char* LayoutParser::StartCoordinate(const char* p, const char* e) {
    const bool isY = m_vertexState == VertexState::YSep;
    m_lineHasBytes = true;
    while (p < e && (ClassOf(*p) & kSep))
        ++p;
    if (p == e)
        return p;
    // Here is the end of the line's text or white space that no separator run takes.
    if (ClassOf(*p) & kTokenEnd) {
        Fail(LayoutErrorKind::MissingCoordinate, m_line, isY ? 'y' : 'x');
        return e;
    }
    const char* t = p;
    while (t < e && !(ClassOf(*t) & kTokenEnd))
        ++t;
    if (t == e) {
        m_coordinate.Reset();
        m_coordinate.Feed(p, e);
        m_vertexState = isY ? VertexState::YTok : VertexState::XTok;
        return e;
    }
    double value = 0.0;
    const bool finite = layout_text::CoordinateText::Read(p, e, value) != nullptr;
    if (!StoreCoordinate(finite, value, isY))
        return e;
    m_vertexState = isY ? VertexState::Neighbours : VertexState::YSep;
    return t;
}

// The rest of a coordinate token that an earlier piece began, at XTok or YTok.
const char* LayoutParser::ContinueCoordinate(const char* p, const char* e) {
    const bool isY = m_vertexState == VertexState::YTok;
    const char* t = p;
    while (t < e && !(ClassOf(*t) & kTokenEnd))
        ++t;
    m_coordinate.Feed(p, t);
    if (t == e)
        return e;
    double value = 0.0;
    const bool finite = m_coordinate.Finish(value) == layout_text::CoordinateStatus::Ok;
    if (!StoreCoordinate(finite, value, isY))
        return e;
    m_vertexState = isY ? VertexState::Neighbours : VertexState::YSep;
    return t;
}

// The neighbour list, from behind y or from where the previous piece left it, up to the line's
// end, the list's end or e, each number stored as it is read.
const char* LayoutParser::ReadNeighbours(const char* p, const char* e) {
    const LineLimits limits = Limits();
    NeighbourList::Slots slots{m_blocks.slots, m_nextSlot,
                               limits.SlotEnd(m_nextSlot, m_neighbours)};
    const NeighbourList::Stop stop = m_list.Read(p, e, slots);
    m_neighbours += slots.next - m_nextSlot;
    m_nextSlot = slots.next;
    switch (stop) {
    case NeighbourList::Stop::LineEnd:
        EndLine();
        return p + 1;
    case NeighbourList::Stop::ListEnd:
        m_vertexState = VertexState::SkipLine;
        return p;
    case NeighbourList::Stop::PieceEnd:
        return p;
    case NeighbourList::Stop::Full:
        break;
    }
    Fail(limits.Reached(m_neighbours), m_line);
    return e;
}

const char* LayoutParser::FeedVertices(const char* p, const char* e) {
    // Lines that start before the last line feed end inside this piece: the quick path's.
    const void* lastLf = ::memrchr(p, '\n', static_cast<std::size_t>(e - p));
    const char* quickEnd = lastLf ? static_cast<const char*>(lastLf) + 1 : p;
    // Every step that decides the result leaves the vertex phase, and the loop with it.
    while (p < e && m_phase == Phase::Vertex) {
        switch (m_vertexState) {
        case VertexState::XSep:
            if (!m_lineHasBytes) {
                p = QuickLines(p, quickEnd, e);
                if (m_phase != Phase::Vertex || p == e)
                    return p;
            }
            [[fallthrough]];
        case VertexState::YSep:
            p = StartCoordinate(p, e);
            break;
        case VertexState::XTok:
        case VertexState::YTok:
            p = ContinueCoordinate(p, e);
            break;
        case VertexState::Neighbours:
            p = ReadNeighbours(p, e);
            break;
        case VertexState::SkipLine: {
            const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(e - p));
            if (lf == nullptr)
                return e;
            p = static_cast<const char*>(lf) + 1;
            EndLine();
            break;
        }
        }
    }
    return p;
}

void LayoutParser::EndInput() {
    if (m_phase == Phase::Bom) {
        m_phase = Phase::LineStart;
        if (m_bomMatched > 0 && m_bomMatched < 3)
            FeedText(reinterpret_cast<const char*>(kBom),
                     reinterpret_cast<const char*>(kBom) + m_bomMatched);
    }
    // A last line without a line feed is a line.
    if (m_phase == Phase::Header || m_phase == Phase::HeaderRest ||
        (m_phase == Phase::Vertex && m_lineHasBytes)) {
        static const char kLf = '\n';
        m_feedBase = &kLf;
        m_feedEnd = &kLf + 1;
        FeedText(&kLf, &kLf + 1);
    }
}

LayoutReadResult LayoutParser::Finish() {
    EndInput();
    switch (m_phase) {
    case Phase::Bom:
    case Phase::LineStart:
    case Phase::Comment:
        Fail(LayoutErrorKind::NoHeader, 0);
        break;
    // Input that ends right after the header also gets here, since n is at least 1 by then.
    case Phase::Vertex:
        Fail(LayoutErrorKind::MissingVertexLine, m_line);
        break;
    case Phase::Done:
        // The counts are set only now, so until a parse succeeds the model reports 0 vertices
        // although its blocks are there.
        m_model.m_nVertices = static_cast<int32_t>(m_n);
        m_model.m_nEdges = static_cast<int32_t>(m_m);
        break;
    // The added line feed has already moved an unfinished header on, and a failure has its kind
    // recorded.
    case Phase::Header:
    case Phase::HeaderRest:
    case Phase::Failed:
        break;
    }
    // No half-filled model is left behind after a failure.
    if (!m_result)
        m_model.Clear();
    return m_result;
}
