#pragma once

// Byte classes and token readers shared by the layout parser's general and quick paths.

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "core/ByteClasses.h"
#include "core/GraphModel.h"
#include "core/LayoutReader.h"

namespace layout_bytes {

// Fewest bytes a vertex line takes ("0 0" and its line feed) and a neighbour number takes
// (a separator and a digit): what is left of the input bounds what it can still fill.
constexpr int64_t kMinVertexLineBytes = 4;
constexpr int64_t kMinNeighbourBytes = 2;

// The records and slots that `bytes` of vertex lines can fill at most, within the caps given:
// every block the parse obtains is sized by it.
struct BlockRoom {
    int64_t records = 0;
    int64_t slots = 0;
};
inline BlockRoom RoomFor(int64_t bytes, int64_t maxRecords, int64_t maxSlots) {
    const int64_t records = std::min(maxRecords, bytes / kMinVertexLineBytes + 1);
    return {records, std::min(maxSlots, records + bytes / kMinNeighbourBytes + 1)};
}

// The limits every vertex line is held to, for the general, quick and chunked parse alike:
// its record and its slot 0 within the blocks, then each neighbour within 2m and within the
// slot cap, 2m checked first.
struct LineLimits {
    int64_t records = 0;    // the record cap
    int64_t slots = 0;      // the slot cap
    int64_t neighbours = 0; // 2m

    // Whether vertex `index`'s line, its slot 0 at `first`, may be stored.
    bool LineFits(int64_t index, int64_t first) const { return index < records && first < slots; }
    // The slot no neighbour may reach, for a line whose next slot is `next` with `taken`
    // neighbours stored before it.
    int64_t SlotEnd(int64_t next, int64_t taken) const {
        return std::min(slots, next + (neighbours - taken));
    }
    // The limit a neighbour at SlotEnd reaches, with `taken` neighbours stored before it.
    LayoutErrorKind Reached(int64_t taken) const {
        return taken >= neighbours ? LayoutErrorKind::TooManyNeighbours : LayoutErrorKind::TooLarge;
    }
    // Whether vertex `index`'s line, its slots [first, end), fits with `taken` neighbours
    // stored in all behind it (every limit only tightens from line to line, so this holds for
    // a run of lines that its last one ends).
    bool Holds(int64_t index, int64_t first, int64_t end, int64_t taken) const {
        return LineFits(index, first) && end <= slots && taken <= neighbours;
    }
};

// Digits beyond this change nothing: the number is out of 32-bit range either way.
constexpr uint64_t kMagnitudeCap = uint64_t{1} << 40;

// Plain digits from p (at least one, the caller has seen it) up to the first other byte or
// `last`, read with the cap; returns where they end.
inline const char* ReadDigits(const char* p, const char* last, uint64_t& magnitude) {
    uint64_t v = 0;
    for (; p < last && (ClassOf(*p) & kDigit); ++p)
        if (v < kMagnitudeCap)
            v = v * 10 + static_cast<uint64_t>(*p - '0');
    magnitude = v;
    return p;
}

// The slot a neighbour number is stored as: the number minus one, saturated into 32 bits so
// that a number beyond them stays out of range.
inline int32_t SlotOf(uint64_t magnitude, bool negative) {
    const int64_t number =
        negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    int64_t slot = number - 1;
    if (slot < std::numeric_limits<int32_t>::min())
        slot = std::numeric_limits<int32_t>::min();
    if (slot > std::numeric_limits<int32_t>::max())
        slot = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(slot);
}

// A neighbour token's number is its counted piece read as a decimal integer: slashes and
// backslashes skipped first, an optional sign, digits; the rest is ignored, and a token with
// no digits there has no number. Fed whole or in pieces.
struct NeighbourToken {
    enum class State : uint8_t { Lead, Sign, Digits, Rest };
    State state = State::Lead;
    bool hasNumber = false;
    bool negative = false;
    uint64_t magnitude = 0;

    // Reads up to the token's end or to e, whichever comes first; returns where it stopped.
    const char* Feed(const char* p, const char* e) {
        for (; p < e; ++p) {
            const char c = *p;
            const uint8_t k = ClassOf(c);
            if (k & kTokenEnd)
                return p;
            switch (state) {
            case State::Lead:
                if (k & kSlash)
                    break;
                if (c == '+' || c == '-') {
                    negative = c == '-';
                    state = State::Sign;
                    break;
                }
                [[fallthrough]];
            case State::Sign:
                state = (k & kDigit) ? State::Digits : State::Rest;
                if (!(k & kDigit))
                    break;
                [[fallthrough]];
            case State::Digits:
                if (k & kDigit) {
                    hasNumber = true;
                    if (magnitude < kMagnitudeCap)
                        magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
                } else {
                    state = State::Rest;
                }
                break;
            case State::Rest:
                break;
            }
        }
        return p;
    }
};

// A finished vertex line: its record takes the stretch [first, next) of the buffer, whose
// slot 0 is the vertex's own index.
inline void CommitLine(VertexRecord* records, int32_t* buffer, int64_t index, int64_t first,
                       int64_t next) {
    VertexRecord& record = records[index];
    record.pSlots = buffer + first;
    record.nSlots = static_cast<int32_t>(next - first);
    record.pSlots[0] = static_cast<int32_t>(index);
}

// The quick path's ways of reading a neighbour list: a number at a time, or with AVX2 the digits
// and blanks of 64 bytes found at once and four numbers converted at once. The best the
// processor runs is the default; tests switch to each to compare them.
enum class QuickLists : uint8_t { Numbers, Avx2Blocks };
bool QuickListsAvailable(QuickLists lists);
void UseQuickLists(QuickLists lists); // one that is available
QuickLists QuickListsInUse();

} // namespace layout_bytes
