// The quick path: whole vertex lines read with the parse's state in registers. Coordinates go
// through the one coordinate reader (CoordinateText::Read, its short form inside); a neighbour
// number is tried by a quick reader first and falls back to the general path's token reader; where
// the processor has AVX2 (told at run time), usual neighbour lists are read 64 bytes at a time.
// LayoutParser::QuickLines reads a run of lines (QuickRun, its registers QuickState) one
// QuickLine at a time, in the form QuickRunByNumbers or QuickRunByAvx2Blocks.
#include "core/LayoutParser.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "core/LayoutBytes.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QUORIMAP_LIST_BLOCKS 1
#endif

using namespace layout_bytes;

namespace {

// Up to eight digits at p at once; p..p+7 must be readable. Returns how many digits lead the
// eight bytes (8 may mean more follow) and, through `value`, what they read.
inline int ParseEightDigits(const char* p, uint64_t& value) {
    uint64_t bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    const uint64_t d = bytes - 0x3030303030303030;
    const int count = LeadingDigits(d);
    if (count == 0) {
        value = 0;
        return 0;
    }
    value = DigitsValue(count == 8 ? d : d << (8 * (8 - count)));
    return count;
}

// What the quick path reads and advances, in registers for a run of lines.
struct QuickState {
    int64_t index = 0; // the vertex of the line
    LineLimits limits;
    int64_t first = 0; // the line's slot 0
    int64_t next = 0;
    int64_t neighbours = 0;
    int32_t* buffer = nullptr;
};

#ifdef QUORIMAP_LIST_BLOCKS
// Of 64 bytes: which are digits, and which are digits or blanks.
struct BlockBits {
    uint64_t digits;
    uint64_t usual;
};

// The bits and the numbers' conversion with AVX2, which only a caller built for it (picked by a
// run-time check) inlines: the functions are not forced inline, as the code that calls them is
// not built for AVX2 until it is inlined there.
struct Avx2Blocks {
    [[gnu::target("avx2")]] static inline BlockBits Bits(const char* p) {
        const __m256i zero = _mm256_set1_epi8('0');
        const __m256i nine = _mm256_set1_epi8(9);
        const __m256i blank = _mm256_set1_epi8(' ');
        uint64_t digits[2];
        uint64_t usual[2];
        for (int k = 0; k < 2; ++k) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
            const __m256i value = _mm256_sub_epi8(bytes, zero);
            const __m256i digit = _mm256_cmpeq_epi8(_mm256_min_epu8(value, nine), value);
            const __m256i either = _mm256_or_si256(digit, _mm256_cmpeq_epi8(bytes, blank));
            digits[k] = static_cast<uint32_t>(_mm256_movemask_epi8(digit));
            usual[k] = static_cast<uint32_t>(_mm256_movemask_epi8(either));
        }
        return {digits[0] | digits[1] << 32, usual[0] | usual[1] << 32};
    }

    // The four numbers at once: digit pairs, then fours, then the eight of each word.
    [[gnu::target("avx2")]] static inline void Slots(const uint64_t (&words)[4], int32_t* out) {
        __m256i v =
            _mm256_set_epi64x(static_cast<long long>(words[3]), static_cast<long long>(words[2]),
                              static_cast<long long>(words[1]), static_cast<long long>(words[0]));
        v = _mm256_and_si256(v, _mm256_set1_epi8(0x0F));
        v = _mm256_maddubs_epi16(v, _mm256_set1_epi16(0x010A));  // 10 x the first, + the second
        v = _mm256_madd_epi16(v, _mm256_set1_epi32(0x00010064)); // 100 x the first, + ...
        v = _mm256_packus_epi32(v, v);                           // the fours (< 10^4) in 16 bits
        v = _mm256_madd_epi16(v, _mm256_set1_epi32(0x00012710)); // 10^4 x the first, + ...
        // Each lane has its two numbers twice; the first two of each lane, in order.
        v = _mm256_permute4x64_epi64(v, 0x08);
        const __m128i slots = _mm_add_epi32(_mm256_castsi256_si128(v), _mm_set1_epi32(-1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), slots);
    }
};

// The usual neighbour list from p (the byte behind the y token) 64 bytes at a time: numbers of
// up to eight digits between blanks, up to the line feed. Each block's numbers are found from
// its digit bits and read with a load of eight each. Returns true with p behind the line feed
// when the whole list was read; false with p at a token's start or at a separator where
// anything else comes (a longer number, another byte, the storage limit, the buffer's end), for
// the general loop to read the rest from there.
template <class Blocks>
[[gnu::always_inline]] inline bool ListBlocks(const char*& p, const char* end, int32_t* buffer,
                                              int64_t& next, int64_t storeLimit) {
    // A block holds at most 32 numbers, and the last one's load ends before p + 72.
    while (end - p >= 72 && storeLimit - next >= 32) {
        const BlockBits bits = Blocks::Bits(p);
        uint64_t digits = bits.digits;
        // The block's numbers end before `stop`: the line feed, or else its last blank (a
        // number may go on behind the block).
        int64_t stop = 0;
        const bool lineEnds = bits.usual != ~uint64_t{0};
        if (lineEnds) {
            stop = std::countr_zero(~bits.usual);
            if (p[stop] != '\n')
                return false;
        } else {
            stop = 63 - std::countl_zero(~digits); // -1 for none
            if (stop <= 0)
                return false;
        }
        digits &= (uint64_t{1} << stop) - 1;
        uint64_t starts = digits & ~(digits << 1);
        uint64_t ends = digits & ~(digits >> 1);
        // Four numbers at a time. The slots behind a block's last number take what a zero
        // word gives: they lie below storeLimit, and the next numbers, the next line's slot 0
        // or nothing (they are then beyond the slots in use) overwrite them.
        while (starts != 0) {
            int64_t count = 0;
            const char* longer = nullptr; // a number of nine digits or more
            // The number at the lowest start bit, its digits moved to the top of `word`.
            const auto take = [&](uint64_t& word) {
                if (starts == 0)
                    return false;
                const int first = __builtin_ctzll(starts);
                const int fewer = first - __builtin_ctzll(ends); // 1 - the digits
                starts &= starts - 1;
                ends &= ends - 1;
                if (fewer < -7) {
                    longer = p + first;
                    return false;
                }
                uint64_t bytes;
                std::memcpy(&bytes, p + first, sizeof bytes);
                word = bytes << (56 + 8 * fewer);
                ++count;
                return true;
            };
            uint64_t words[4] = {0, 0, 0, 0};
            (void)(take(words[0]) && take(words[1]) && take(words[2]) && take(words[3]));
            Blocks::Slots(words, buffer + next);
            next += count;
            if (longer != nullptr) {
                p = longer;
                return false;
            }
        }
        p += stop;
        if (lineEnds) {
            ++p;
            return true;
        }
    }
    return false;
}
#endif

// The neighbour lists a number at a time (the other form is Avx2Blocks).
struct NumberLists {};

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
template <class Lists>
[[gnu::always_inline]] inline const char* QuickNeighbours(const char* p, const char* end,
                                                          QuickState& s) {
    if (!s.limits.LineFits(s.index, s.first))
        return nullptr;
    int64_t next = s.next;
    const int64_t storeLimit = s.limits.SlotEnd(next, s.neighbours);
    int32_t* const buffer = s.buffer;
#ifdef QUORIMAP_LIST_BLOCKS
    // The usual list in blocks; where they stop, the loops below go on.
    if constexpr (!std::is_same_v<Lists, NumberLists>) {
        if (ListBlocks<Lists>(p, end, buffer, next, storeLimit)) {
            s.neighbours += next - s.next;
            s.next = next;
            return p;
        }
    }
#endif
    // The usual list: a blank, up to seven digits, a blank or the line feed, and so on. Each
    // number is read with its end mark in one load; anything else goes to the loop below,
    // which takes the number again from its blank.
    if (*p == ' ' && end - p >= 9) {
        const char* const lastLoad = end - 9;
        while (p <= lastLoad && next < storeLimit) {
            uint64_t bytes;
            std::memcpy(&bytes, p + 1, sizeof bytes);
            const uint64_t d = bytes - 0x3030303030303030;
            // The top bit of the first byte that is no digit: 8 x digits + 7, or 64 for none.
            const int markBit =
                std::countr_zero(((d + 0x7676767676767676) | d) & 0x8080808080808080);
            if (static_cast<unsigned>(markBit - 15) > 48) // one to seven digits
                break;
            const char mark = static_cast<char>(bytes >> (markBit - 7));
            if (mark != ' ' && mark != '\n')
                break;
            buffer[next++] = static_cast<int32_t>(DigitsValue(d << (71 - markBit))) - 1;
            p += (markBit + 1) >> 3;
            if (mark != ' ') { // the line feed: the line is done
                s.neighbours += next - s.next;
                s.next = next;
                return p + 1;
            }
        }
    }
    for (;;) {
        while (ClassOf(*p) & kSep)
            ++p;
        const uint8_t k = ClassOf(*p);
        if (k & kListEnd) { // the line feed, or what ends the list before it
            if (*p != '\n')
                p = static_cast<const char*>(
                    std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            break;
        }
        uint64_t magnitude = 0;
        bool negative = false;
        bool hasNumber = true;
        const char* q = nullptr;
        if (k & kDigit) {
            const int count = end - p >= 8 ? ParseEightDigits(p, magnitude) : 8;
            q = count < 8 ? p + count : ReadDigits(p, end, magnitude);
        }
        if (q == nullptr || !(ClassOf(*q) & kTokenEnd)) {
            NeighbourToken token;
            q = token.Feed(p, end);
            magnitude = token.magnitude;
            negative = token.negative;
            hasNumber = token.hasNumber;
        }
        p = q;
        if (!hasNumber)
            continue;
        if (next >= storeLimit)
            return nullptr;
        buffer[next++] = SlotOf(magnitude, negative);
    }
    s.neighbours += next - s.next;
    s.next = next;
    return p + 1;
}

// A whole vertex line from p, whose line feed lies before `end`, read with everything in
// registers: the general path's reading of every token, with quick forms for short decimals
// and plain numbers. Returns the position behind the line feed with x, y and the neighbours
// read, or null, having advanced nothing in `s`, where the line has a fault for the general
// path to report. Every loop stops at the line feed, so none tests a bound.
template <class Lists>
[[gnu::always_inline]] inline const char* QuickLine(const char* p, const char* end, QuickState& s,
                                                    double& x, double& y) {
    p = QuickCoordinates(p, end, x, y);
    return p != nullptr ? QuickNeighbours<Lists>(p, end, s) : nullptr;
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

template <class Lists>
[[gnu::always_inline]] inline const char* QuickRunWith(const char* p, const char* quickEnd,
                                                       const char* end, QuickRun& run) {
    QuickState s = run.s;
    int64_t lines = 0;
    while (p < quickEnd) {
        double x = 0.0;
        double y = 0.0;
        const char* const next = QuickLine<Lists>(p, end, s, x, y);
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

const char* QuickRunByNumbers(const char* p, const char* quickEnd, const char* end, QuickRun& run) {
    return QuickRunWith<NumberLists>(p, quickEnd, end, run);
}

#ifdef QUORIMAP_LIST_BLOCKS
// Built for AVX2, also with BMI's bit instructions.
[[gnu::target("avx2,bmi,bmi2")]] const char*
QuickRunByAvx2Blocks(const char* p, const char* quickEnd, const char* end, QuickRun& run) {
    return QuickRunWith<Avx2Blocks>(p, quickEnd, end, run);
}
#endif

bool CpuHasAvx2() {
#ifdef QUORIMAP_LIST_BLOCKS
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2");
#else
    return false;
#endif
}

QuickLists BestQuickLists() {
    return CpuHasAvx2() ? QuickLists::Avx2Blocks : QuickLists::Numbers;
}

std::atomic<QuickLists> g_quickLists{BestQuickLists()};

QuickRunFunction QuickRunFor(QuickLists lists) {
    switch (lists) {
#ifdef QUORIMAP_LIST_BLOCKS
    case QuickLists::Avx2Blocks:
        return QuickRunByAvx2Blocks;
#endif
    default:
        return QuickRunByNumbers;
    }
}

} // namespace

namespace layout_bytes {

bool QuickListsAvailable(QuickLists lists) {
    switch (lists) {
    case QuickLists::Numbers:
        return true;
    case QuickLists::Avx2Blocks:
        return CpuHasAvx2();
    }
    return false;
}

void UseQuickLists(QuickLists lists) {
    if (QuickListsAvailable(lists))
        g_quickLists.store(lists, std::memory_order_relaxed);
}

QuickLists QuickListsInUse() {
    return g_quickLists.load(std::memory_order_relaxed);
}

} // namespace layout_bytes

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
    p = QuickRunFor(g_quickLists.load(std::memory_order_relaxed))(p, quickEnd, end, run);
    m_index = run.s.index;
    m_lineFirstSlot = run.s.first;
    m_nextSlot = run.s.next;
    m_neighbours = run.s.neighbours;
    m_line += run.lines;
    if (run.done)
        m_phase = Phase::Done;
    return p;
}
