// The quick path: whole vertex lines read with their state in registers, through the general
// path's token readers with quick forms for short decimals and plain numbers in front.
#include "core/LayoutParser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/LayoutBytes.h"

using namespace layout_bytes;

namespace {

// The number that up to eight digits, minus '0' each and standing in the top bytes of `d`
// (zeros below them), read.
inline uint32_t DigitsValue(uint64_t d) {
    d = (d * 10) + (d >> 8);
    d = (((d & 0x000000FF000000FF) * 0x000F424000000064) +
         (((d >> 16) & 0x000000FF000000FF) * 0x0000271000000001)) >>
        32;
    return static_cast<uint32_t>(d);
}

// How many digits lead the eight bytes of `bytes` (8 may mean more follow), given `d`, the
// bytes minus '0' each. A byte is a digit when it is below 10 then; borrows and carries only
// spoil bytes behind the first non-digit, which do not count.
inline int LeadingDigits(uint64_t d) {
    const uint64_t nonDigit = ((d + 0x7676767676767676) | d) & 0x8080808080808080;
    return std::countr_zero(nonDigit) / 8;
}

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

constexpr uint64_t kIntPowersOfTen[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// The leading `count` (0..8) digits of `d` (bytes minus '0') moved to the top, zeros below.
inline uint64_t TopDigits(uint64_t d, int count) {
    return count == 0 ? 0 : d << (8 * (8 - count));
}

// ParseShortDecimal where the token ends behind the number (a white space or NUL); null where
// it does not.
inline const char* ShortDecimalToken(const char* p, const char* last, double& value) {
    const char* const q = layout_text::ParseShortDecimal(p, last, value);
    return q != nullptr && (ClassOf(*q) & kTokenEnd) ? q : nullptr;
}

// ParseShortDecimal eight digits at a time, for the usual coordinate of up to seven digits
// before and after the point; p..p+23 must be readable, and no further than `last`. Returns
// the position behind the number only where the token ends there, null otherwise.
[[gnu::always_inline]] inline const char* ParseShortDecimalQuickly(const char* p, const char* last,
                                                                   double& value) {
    const char* const start = p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    uint64_t bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    const uint64_t integerDigits = bytes - 0x3030303030303030;
    const int integer = LeadingDigits(integerDigits);
    if (integer == 8)
        return ShortDecimalToken(start, last, value);
    p += integer;
    int fraction = 0;
    uint64_t mantissa = 0;
    if (*p == '.') {
        std::memcpy(&bytes, p + 1, sizeof bytes);
        const uint64_t fractionDigits = bytes - 0x3030303030303030;
        fraction = LeadingDigits(fractionDigits);
        if (fraction == 8)
            return ShortDecimalToken(start, last, value);
        const uint64_t fractionTop = TopDigits(fractionDigits, fraction);
        const uint64_t integerTop = TopDigits(integerDigits, integer);
        if (integer + fraction <= 8) // one word: the fraction on top, the integer below it
            mantissa = DigitsValue(fractionTop | (integerTop >> (8 * fraction)));
        else
            mantissa =
                DigitsValue(integerTop) * kIntPowersOfTen[fraction] + DigitsValue(fractionTop);
        p += 1 + fraction;
    } else {
        mantissa = DigitsValue(TopDigits(integerDigits, integer));
    }
    if (integer + fraction == 0 || !(ClassOf(*p) & kTokenEnd))
        return nullptr;
    const double v = static_cast<double>(mantissa) / layout_text::kPowersOfTen[fraction];
    value = negative ? -v : v;
    return p;
}

// What the quick path reads and advances, in registers for a run of lines.
struct QuickLineState {
    int64_t index = 0; // the vertex of the line
    int64_t recordCap = 0;
    int64_t slotCap = 0;
    int64_t first = 0; // the line's slot 0
    int64_t next = 0;
    int64_t neighbours = 0;
    int64_t neighbourLimit = 0;
    int32_t* buffer = nullptr;
};

// One coordinate token at p (separators skipped) of a line whose line feed lies before `end`:
// the short form eight digits at a time where it applies, else the general reading of the whole
// token. Returns the position behind the token, or null where the general path must report a
// fault (no token, or a value that is not finite).
[[gnu::always_inline]] inline const char* QuickCoordinate(const char* p, const char* end,
                                                          double& value) {
    while (ClassOf(*p) & kSep)
        ++p;
    if (ClassOf(*p) & kTokenEnd)
        return nullptr;
    const char* q =
        end - p >= 24 ? ParseShortDecimalQuickly(p, end, value) : ShortDecimalToken(p, end, value);
    if (q != nullptr)
        return q;
    q = p;
    while (!(ClassOf(*q) & kTokenEnd))
        ++q;
    if (layout_text::ParseCoordinateToken(p, q, value) != layout_text::CoordinateStatus::Ok)
        return nullptr;
    return q;
}

// A whole vertex line from p, whose line feed lies before `end`, read with everything in
// registers: the general path's reading of every token, with quick forms for short decimals
// and plain numbers. Returns the position behind the line feed with x, y and the neighbours
// read, or null, having advanced nothing in `s`, where the line has a fault for the general
// path to report. Every loop stops at the line feed, so none tests a bound.
[[gnu::always_inline]] inline const char* QuickLine(const char* p, const char* end,
                                                    QuickLineState& s, double& x, double& y) {
    p = QuickCoordinate(p, end, x);
    if (p == nullptr)
        return nullptr;
    p = QuickCoordinate(p, end, y);
    if (p == nullptr || s.index >= s.recordCap || s.first >= s.slotCap)
        return nullptr;
    int64_t next = s.next;
    const int64_t storeLimit = std::min(s.slotCap, next + (s.neighbourLimit - s.neighbours));
    int32_t* const buffer = s.buffer;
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

} // namespace

// Whole lines of the common form from p while they start before quickEnd (each then ends
// before `end`); returns where the first other line starts.
const char* LayoutParser::FastLines(const char* p, const char* quickEnd, const char* end) {
    QuickLineState s;
    s.index = m_index;
    s.recordCap = m_recordCap;
    s.slotCap = m_slotCap;
    s.first = m_lineFirstSlot;
    s.next = m_nextSlot;
    s.neighbours = m_neighbours;
    s.neighbourLimit = m_neighbourLimit;
    s.buffer = m_pBuffer;
    double* const xs = m_model.m_pCoords[0];
    double* const ys = m_model.m_pCoords[1];
    VertexRecord* const records = m_model.m_pVertices;
    int64_t lines = 0;
    bool done = false;
    while (p < quickEnd) {
        double x = 0.0;
        double y = 0.0;
        const char* const next = QuickLine(p, end, s, x, y);
        if (next == nullptr)
            break;
        p = next;
        xs[s.index] = x;
        ys[s.index] = y;
        CommitLine(records, s.buffer, s.index, s.first, s.next);
        ++s.index;
        ++lines;
        if (s.index == m_n) {
            done = true;
            break;
        }
        s.first = s.next++;
    }
    m_index = s.index;
    m_lineFirstSlot = s.first;
    m_nextSlot = s.next;
    m_neighbours = s.neighbours;
    m_line += lines;
    if (done)
        m_phase = Phase::Done;
    return p;
}
