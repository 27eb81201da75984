#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "core/ByteClasses.h"

// Coordinates as the layout format reads them: the counted piece of a token (the text before
// its first slash or backslash, once leading slashes and backslashes are skipped) read as the
// longest decimal number at its start, [+-]digits[.digits][(e|E)[+-]digits] with digits on at
// least one side of the point, rounded to the nearest double, the rest of the piece ignored.
// "." is always the decimal point; a piece with no such number ("inf", "nan", hex forms, ".")
// gives 0, a value too small for a double a zero of its sign, and one too large is an error.
namespace layout_text {

enum class CoordinateStatus { Ok, NotFinite };

// The shortest text that the reading below takes back to exactly `value` ("0.25", "-3.5",
// "1e+300"), for a finite value.
std::string ShortestText(double value);

// The one reader of a coordinate token. Read takes a whole token, the usual short form at once
// and any other through the exact reading; a token that arrives in pieces (it spans two read
// buffers) goes through the exact reading itself, Feed by Feed, which keeps a bounded state
// whatever the token's length: digits beyond what can change the rounding are folded into one
// sticky digit, and the exponent saturates.
class CoordinateText final {
public:
    // The token at p, or behind the separators (blanks, tabs, commas) at p; before `end` the
    // separators must run into some other byte, and the token (if that starts one) into its
    // end, a white space or NUL. Returns the position of the token's end with `value` read, or
    // null where a white space or NUL comes first (no token) or the value is not finite.
    [[gnu::always_inline]] static inline const char* Read(const char* p, const char* end,
                                                          double& value);
    // The exact reading of the whole token [first, last), which Read gives the same as.
    static CoordinateStatus ReadExact(const char* first, const char* last, double& value);

    void Reset();
    void Feed(const char* first, const char* last);
    CoordinateStatus Finish(double& value) const;

private:
    // The bytes from a token's start that the short form may load.
    static constexpr std::ptrdiff_t kShortBytes = 24;

    [[gnu::always_inline]] static inline const char* ReadShort(const char* p, double& value);
    static const char* ReadDecimal(const char* p, double& value);
    static const char* ReadOther(const char* p, const char* end, double& value);

    enum class Phase : uint8_t {
        Lead,      // slashes and backslashes before the piece
        Start,     // the piece's first character
        Sign,      // after the sign
        Point,     // after a point with no digit before it
        Integer,   // in the digits before the point
        Fraction,  // in the digits after the point
        ExpStart,  // after "e"
        ExpSign,   // after the exponent's sign
        ExpDigits, // in the exponent's digits
        Done,      // the number (if any) ended; the rest of the token is ignored
    };
    static constexpr double kPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    static constexpr uint64_t kIntPowersOfTen[8] = {1,     10,     100,     1000,
                                                    10000, 100000, 1000000, 10000000};
    static constexpr int kMaxDigits = 800; // more than the 767 that can decide a rounding

    Phase m_phase = Phase::Lead;
    bool m_negative = false;
    bool m_hasMantissa = false; // at least one digit before or after the point
    bool m_sticky = false;      // a dropped significant digit was not zero
    bool m_hasExponent = false; // the exponent has at least one digit, so it counts
    bool m_expNegative = false;
    int32_t m_nDigits = 0;  // significant digits kept in m_digits
    int64_t m_pointPos = 0; // value = 0.d1d2... x 10^(m_pointPos + exponent)
    int64_t m_exponent = 0; // saturates
    char m_digits[kMaxDigits];
};

// The short form, [+-]digits[.digits] with digits on at least one side and then the token's
// end, eight digits at a time: up to seven on each side of the point, else (or with an
// exponent) as ReadDecimal. Its integer, below 10^14 < 2^53, over a power of ten up to 10^7
// rounds once, as the decimal itself would. The usual coordinate, no sign and digits with a
// point among them in at most eight bytes, comes from one load. p..p+23 must be readable.
// Returns the position behind the number, or null for any other form.
inline const char* CoordinateText::ReadShort(const char* p, double& value) {
    using layout_bytes::ClassOf;
    using layout_bytes::DigitsValue;
    using layout_bytes::kTokenEnd;
    using layout_bytes::LeadingDigits;
    constexpr uint64_t kZeros = 0x3030303030303030;
    uint64_t bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    {
        // Digits become 0..9; every other byte gets its top bit in `other`, without carries
        // between bytes.
        const uint64_t t = bytes ^ kZeros;
        const uint64_t other =
            (((t & 0x7F7F7F7F7F7F7F7F) + 0x7676767676767676) | t) & 0x8080808080808080;
        const int point = std::countr_zero(other) >> 3;                // 8 for no other byte
        const int length = std::countr_zero(other & (other - 1)) >> 3; // 8 for no second
        if (point < 8 && p[point] == '.' && length >= 2 && (ClassOf(p[length]) & kTokenEnd)) {
            // The integer's digits one byte up, over the point: all digits then end at byte
            // length - 1, and move to the top.
            const uint64_t below = (uint64_t{1} << (8 * point)) - 1;
            const uint64_t upToPoint = (below << 8) | 0xFF;
            const uint64_t joined = ((t & below) << 8) | (t & ~upToPoint);
            const uint64_t mantissa = DigitsValue(joined << (8 * (8 - length)));
            value = static_cast<double>(mantissa) / kPowersOfTen[length - 1 - point];
            return p + length;
        }
    }
    const char* const start = p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') {
        ++p;
        std::memcpy(&bytes, p, sizeof bytes);
    }
    // The leading `count` (0..7) digits of `d` (bytes minus '0') moved to the top, zeros below.
    const auto top = [](uint64_t d, int count) { return count == 0 ? 0 : d << (8 * (8 - count)); };
    const uint64_t integerDigits = bytes - kZeros;
    const int integer = LeadingDigits(integerDigits);
    if (integer == 8)
        return ReadDecimal(start, value);
    p += integer;
    int fraction = 0;
    uint64_t mantissa = 0;
    if (*p == '.') {
        std::memcpy(&bytes, p + 1, sizeof bytes);
        const uint64_t fractionDigits = bytes - kZeros;
        fraction = LeadingDigits(fractionDigits);
        if (fraction == 8)
            return ReadDecimal(start, value);
        const uint64_t fractionTop = top(fractionDigits, fraction);
        const uint64_t integerTop = top(integerDigits, integer);
        if (integer + fraction <= 8) // one word: the fraction on top, the integer below it
            mantissa = DigitsValue(fractionTop | (integerTop >> (8 * fraction)));
        else
            mantissa =
                DigitsValue(integerTop) * kIntPowersOfTen[fraction] + DigitsValue(fractionTop);
        p += 1 + fraction;
    } else {
        mantissa = DigitsValue(top(integerDigits, integer));
    }
    if (integer + fraction == 0)
        return nullptr;
    if (!(ClassOf(*p) & kTokenEnd))
        return *p == 'e' || *p == 'E' ? ReadDecimal(start, value) : nullptr;
    const double v = static_cast<double>(mantissa) / kPowersOfTen[fraction];
    value = negative ? -v : v;
    return p;
}

inline const char* CoordinateText::Read(const char* p, const char* end, double& value) {
    if (end - p >= kShortBytes) [[likely]] {
        const char* const q = ReadShort(p, value);
        if (q != nullptr) [[likely]]
            return q;
    }
    return ReadOther(p, end, value);
}

} // namespace layout_text
