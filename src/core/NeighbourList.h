#pragma once

// The one reader of a vertex line's neighbour numbers: the general path (a line that comes in
// pieces), the chunk parsers and the quick path (whole lines) all read a list with
// NeighbourList::Read. Its plain form takes a token at a time, a byte at a time, and is what the
// others are held to; the faster forms read the usual numbers, of one to seven digits, each with
// the byte behind it from one load of eight bytes, or with AVX2 find every number of 64 bytes at
// once, and leave whatever else comes to the plain form at the token where they stop. No form
// reads a byte at or beyond the end it is given.

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/LayoutBytes.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QUORIMAP_NEIGHBOUR_BLOCKS 1
#endif

class NeighbourList {
public:
    // The forms of reading. Plain and Words run everywhere, Avx2Blocks where the processor has
    // AVX2 and BMI (told at run time). The best available is the default; tests choose each.
    enum class Form : uint8_t { Plain, Words, Avx2Blocks };
    static bool Available(Form form);
    static void Use(Form form); // one that is available
    static Form InUse();

    // Where a reading stopped.
    enum class Stop : uint8_t {
        LineEnd,  // at the line feed
        ListEnd,  // at a byte that ends the list where a token would start, before the line feed
        PieceEnd, // at the end given: the list goes on in the next piece
        Full,     // behind a number's token, for which no slot was left
    };
    // Where the numbers go: from buffer[next] on, none at `end` or beyond.
    struct Slots {
        int32_t* buffer = nullptr;
        int64_t next = 0;
        int64_t end = 0;
    };

    // Reads the list from p (behind the y token, or where the previous call stopped at the end of
    // its piece) up to its end, or up to e; returns why it stopped, with p there and each number
    // stored as its slot. A token that reaches e goes on in the next call. The forms are in the
    // template; the other overload takes the one in use, for code not built for each.
    Stop Read(const char*& p, const char* e, Slots& slots);
    template <Form form>
    [[gnu::always_inline]] inline Stop Read(const char*& p, const char* e, Slots& slots);

    // The slot a number is stored as: the number minus one, saturated into 32 bits so that a
    // number beyond them stays out of range.
    static int32_t SlotOf(uint64_t magnitude, bool negative) {
        const int64_t number =
            negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        int64_t slot = number - 1;
        if (slot < std::numeric_limits<int32_t>::min())
            slot = std::numeric_limits<int32_t>::min();
        if (slot > std::numeric_limits<int32_t>::max())
            slot = std::numeric_limits<int32_t>::max();
        return static_cast<int32_t>(slot);
    }

private:
    // A token's number is its counted piece read as a decimal integer: slashes and backslashes
    // skipped first, an optional sign, digits; the rest is ignored, and a token with no digits
    // there has no number.
    enum class Token : uint8_t { None, Lead, Sign, Digits, Rest };
    const char* FeedToken(const char* p, const char* e);
    static bool WordNumbers(const char*& p, const char* e, int32_t* buffer, int64_t& next,
                            int64_t end);
#ifdef QUORIMAP_NEIGHBOUR_BLOCKS
    struct Avx2Blocks;
    template <class Blocks>
    static bool BlockNumbers(const char*& p, const char* e, int32_t* buffer, int64_t& next,
                             int64_t end);
#endif

    // The token in progress, None between tokens.
    Token m_token = Token::None;
    bool m_negative = false;
    bool m_hasNumber = false;
    uint64_t m_magnitude = 0;
};

// The plain reading: the token from p up to its end or to e, whichever comes first; returns where
// it stopped, the token still in progress there if that is e.
inline const char* NeighbourList::FeedToken(const char* p, const char* e) {
    using namespace layout_bytes;
    for (; p < e; ++p) {
        const char c = *p;
        const uint8_t k = ClassOf(c);
        if (k & kTokenEnd) {
            m_token = Token::None;
            return p;
        }
        switch (m_token) {
        case Token::None:
        case Token::Lead:
            if (k & kSlash)
                break;
            if (c == '+' || c == '-') {
                m_negative = c == '-';
                m_token = Token::Sign;
                break;
            }
            [[fallthrough]];
        case Token::Sign:
            m_token = (k & kDigit) ? Token::Digits : Token::Rest;
            if (!(k & kDigit))
                break;
            [[fallthrough]];
        case Token::Digits:
            if (k & kDigit) {
                m_hasNumber = true;
                if (m_magnitude < kMagnitudeCap)
                    m_magnitude = m_magnitude * 10 + static_cast<uint64_t>(c - '0');
            } else {
                m_token = Token::Rest;
            }
            break;
        case Token::Rest:
            break;
        }
    }
    return p;
}

// From a separator at p: numbers of one to seven digits, each read with the byte behind it from
// one load, while that byte ends the token and slots are left. Returns true at the line feed,
// false with p at a separator or at a byte that ends the list, for the plain reading to go on.
inline bool NeighbourList::WordNumbers(const char*& p, const char* e, int32_t* buffer,
                                       int64_t& next, int64_t end) {
    using namespace layout_bytes;
    if (e - p < 9)
        return false;
    const char* const lastLoad = e - 9;
    while (p <= lastLoad && next < end) {
        uint64_t bytes;
        std::memcpy(&bytes, p + 1, sizeof bytes);
        const uint64_t d = bytes - 0x3030303030303030;
        // The top bit of the first byte that is no digit: 8 x digits + 7, or 64 for none.
        const int markBit = std::countr_zero(NonDigitBits(d));
        if (static_cast<unsigned>(markBit - 15) > 48) // one to seven digits
            return false;
        const char mark = static_cast<char>(bytes >> (markBit - 7));
        if (mark != ' ' && !(ClassOf(mark) & kTokenEnd))
            return false;
        buffer[next++] = static_cast<int32_t>(DigitsValue(d << (71 - markBit))) - 1;
        p += (markBit + 1) >> 3;
        if (mark != ' ' && !(ClassOf(mark) & kSep))
            return mark == '\n';
    }
    return false;
}

#ifdef QUORIMAP_NEIGHBOUR_BLOCKS
// Of 64 bytes, which are digits, and which are digits or blanks; and four numbers converted at
// once. Only a caller built for AVX2 (picked by the run-time check) inlines them: they are not
// forced inline, as the code that calls them is not built for AVX2 until it is inlined there.
struct NeighbourList::Avx2Blocks {
    struct Bits {
        uint64_t digits;
        uint64_t usual;
    };
    [[gnu::target("avx2")]] static inline Bits Classify(const char* p) {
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

    // The slots of four numbers, each's digits at the top of its word: digit pairs, then fours,
    // then the eight of each word.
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

// The usual list from p, 64 bytes at a time: numbers of up to eight digits between blanks, up to
// the line feed. Each block's numbers are found from its digit bits and read with a load of eight
// each. Returns true with p at the line feed when the whole list was read; false with p at a
// token's start or at a separator where anything else comes (a longer number, another byte, too
// few slots, fewer than 72 bytes before e), for the other forms to read the rest from there.
template <class Blocks>
[[gnu::always_inline]] inline bool NeighbourList::BlockNumbers(const char*& p, const char* e,
                                                               int32_t* buffer, int64_t& next,
                                                               int64_t end) {
    // A block holds at most 32 numbers, and the last one's load ends before p + 72.
    while (e - p >= 72 && end - next >= 32) {
        const typename Blocks::Bits bits = Blocks::Classify(p);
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
        // word gives: they lie below `end`, and the next numbers, the next line's slot 0 or
        // nothing (they are then beyond the slots in use) overwrite them.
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
        if (lineEnds)
            return true;
    }
    return false;
}
#endif

template <NeighbourList::Form form>
[[gnu::always_inline]] inline NeighbourList::Stop NeighbourList::Read(const char*& at,
                                                                      const char* e, Slots& slots) {
    using namespace layout_bytes;
    const char* p = at;
    int32_t* const buffer = slots.buffer;
    int64_t next = slots.next;
    const int64_t end = slots.end;
    Stop stop = Stop::PieceEnd;
#ifdef QUORIMAP_NEIGHBOUR_BLOCKS
    if constexpr (form == Form::Avx2Blocks) {
        if (m_token == Token::None && BlockNumbers<Avx2Blocks>(p, e, buffer, next, end)) {
            at = p;
            slots.next = next;
            return Stop::LineEnd;
        }
    }
#endif
    for (;;) {
        if (m_token == Token::None) {
            if constexpr (form != Form::Plain) {
                if (p < e && (ClassOf(*p) & kSep) && WordNumbers(p, e, buffer, next, end)) {
                    stop = Stop::LineEnd;
                    break;
                }
            }
            while (p < e && (ClassOf(*p) & kSep))
                ++p;
            if (p == e)
                break;
            if (ClassOf(*p) & kListEnd) {
                stop = *p == '\n' ? Stop::LineEnd : Stop::ListEnd;
                break;
            }
            m_token = Token::Lead;
            m_negative = false;
            m_hasNumber = false;
            m_magnitude = 0;
        }
        p = FeedToken(p, e);
        if (m_token != Token::None)
            break; // at e
        if (!m_hasNumber)
            continue;
        if (next >= end) {
            stop = Stop::Full;
            break;
        }
        buffer[next++] = SlotOf(m_magnitude, m_negative);
    }
    at = p;
    slots.next = next;
    return stop;
}
