#pragma once

// What the layout parser's general, quick and chunked paths share: the blocks' room, the lines'
// limits, the magnitude cap and a finished line's record.

#include <algorithm>
#include <array>
#include <cstdint>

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

// A finished vertex line: its record takes the stretch [first, next) of the buffer, whose
// slot 0 is the vertex's own index.
inline void CommitLine(VertexRecord* records, int32_t* buffer, int64_t index, int64_t first,
                       int64_t next) {
    VertexRecord& record = records[index];
    record.pSlots = buffer + first;
    record.nSlots = static_cast<int32_t>(next - first);
    record.pSlots[0] = static_cast<int32_t>(index);
}

} // namespace layout_bytes
