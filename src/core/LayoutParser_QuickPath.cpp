// The quick path: whole vertex lines read with the parse's state in registers. Coordinates go
// through the one coordinate reader (CoordinateText::Read, its short form inside), the neighbour
// list through the one neighbour reader (NeighbourList::Read, in the form chosen at run time).
// LayoutParser::QuickLines reads a run of lines (QuickRun, its registers QuickState) one
// QuickLine at a time, in the run function of that form.
#include "core/LayoutParser.h"

#include <cstdint>
#include <cstring>

#include "core/LayoutBytes.h"
#include "core/NeighbourList.h"

using namespace layout_bytes;

namespace {

// What the quick path reads and advances, in registers for a run of lines.
struct QuickState {
    int64_t index = 0; // the vertex of the line
    LineLimits limits;
    int64_t first = 0; // the line's slot 0
    int64_t next = 0;
    int64_t neighbours = 0;
    int32_t* buffer = nullptr;
};

// A vertex line's two coordinates from p, whose line feed lies before `end`. Returns the
// position behind y, or null where the general path must report a fault.
[[gnu::always_inline]] inline const char* QuickCoordinates(const char* p, const char* end,
                                                           double& x, double& y) {
    using layout_text::CoordinateText;
    p = CoordinateText::Read(p, end, x);
    // Usually one blank comes before y: the reading starts behind it.
    return p != nullptr ? CoordinateText::Read(p + (*p == ' '), end, y) : nullptr;
}

// The neighbour list from p (behind y) of a line whose line feed lies before `end`, stored from
// s.next on within the line's limits. Returns the position behind the line feed with `s`
// advanced, or null, having advanced nothing, where the general path must report a limit.
template <NeighbourList::Form form>
[[gnu::always_inline]] inline const char* QuickNeighbours(const char* p, const char* end,
                                                          QuickState& s) {
    if (!s.limits.LineFits(s.index, s.first))
        return nullptr;
    NeighbourList list;
    NeighbourList::Slots slots{s.buffer, s.next, s.limits.SlotEnd(s.next, s.neighbours)};
    switch (list.Read<form>(p, end, slots)) {
    case NeighbourList::Stop::LineEnd:
        break;
    case NeighbourList::Stop::ListEnd: // the rest of the line does not count
        p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        break;
    case NeighbourList::Stop::PieceEnd: // never, as the line feed comes first
    case NeighbourList::Stop::Full:
        return nullptr;
    }
    s.neighbours += slots.next - s.next;
    s.next = slots.next;
    return p + 1;
}

// A whole vertex line from p, whose line feed lies before `end`, read with everything in
// registers. Returns the position behind the line feed with x, y and the neighbours read, or
// null, having advanced nothing in `s`, where the line has a fault for the general path to
// report.
template <NeighbourList::Form form>
[[gnu::always_inline]] inline const char* QuickLine(const char* p, const char* end, QuickState& s,
                                                    double& x, double& y) {
    p = QuickCoordinates(p, end, x, y);
    return p != nullptr ? QuickNeighbours<form>(p, end, s) : nullptr;
}

// Whole lines of the common form from p while they start before quickEnd (each then ends
// before `end`), with the state of a run of lines; returns where the first other line starts.
struct QuickRun {
    QuickState s;
    int64_t n = 0;
    double* xs = nullptr;
    double* ys = nullptr;
    VertexRecord* records = nullptr;
    int64_t lines = 0;
    bool done = false;
};

template <NeighbourList::Form form>
[[gnu::always_inline]] inline const char* QuickRunWith(const char* p, const char* quickEnd,
                                                       const char* end, QuickRun& run) {
    QuickState s = run.s;
    int64_t lines = 0;
    while (p < quickEnd) {
        double x = 0.0;
        double y = 0.0;
        const char* const next = QuickLine<form>(p, end, s, x, y);
        if (next == nullptr)
            break;
        p = next;
        run.xs[s.index] = x;
        run.ys[s.index] = y;
        CommitLine(run.records, s.buffer, s.index, s.first, s.next);
        ++s.index;
        ++lines;
        if (s.index == run.n) {
            run.done = true;
            break;
        }
        s.first = s.next++;
    }
    run.s = s;
    run.lines = lines;
    return p;
}

using QuickRunFunction = const char* (*)(const char*, const char*, const char*, QuickRun&);

template <NeighbourList::Form form>
const char* QuickRunIn(const char* p, const char* quickEnd, const char* end, QuickRun& run) {
    return QuickRunWith<form>(p, quickEnd, end, run);
}

#ifdef QUORIMAP_NEIGHBOUR_BLOCKS
// Built for AVX2, also with BMI's bit instructions.
[[gnu::target("avx2,bmi,bmi2")]] const char*
QuickRunInAvx2Blocks(const char* p, const char* quickEnd, const char* end, QuickRun& run) {
    return QuickRunWith<NeighbourList::Form::Avx2Blocks>(p, quickEnd, end, run);
}
#endif

QuickRunFunction QuickRunFor(NeighbourList::Form form) {
    switch (form) {
    case NeighbourList::Form::Plain:
        return QuickRunIn<NeighbourList::Form::Plain>;
#ifdef QUORIMAP_NEIGHBOUR_BLOCKS
    case NeighbourList::Form::Avx2Blocks:
        return QuickRunInAvx2Blocks;
#endif
    default:
        return QuickRunIn<NeighbourList::Form::Words>;
    }
}

} // namespace

const char* LayoutParser::QuickLines(const char* p, const char* quickEnd, const char* end) {
    QuickRun run;
    run.s.index = m_index;
    run.s.limits = Limits();
    run.s.first = m_lineFirstSlot;
    run.s.next = m_nextSlot;
    run.s.neighbours = m_neighbours;
    run.s.buffer = m_blocks.slots;
    run.n = m_n;
    run.xs = m_blocks.x;
    run.ys = m_blocks.y;
    run.records = m_blocks.records;
    p = QuickRunFor(NeighbourList::InUse())(p, quickEnd, end, run);
    m_index = run.s.index;
    m_lineFirstSlot = run.s.first;
    m_nextSlot = run.s.next;
    m_neighbours = run.s.neighbours;
    m_line += run.lines;
    if (run.done)
        m_phase = Phase::Done;
    return p;
}
