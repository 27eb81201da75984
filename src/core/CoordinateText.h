#pragma once

#include <cstdint>
#include <string>

// Coordinates as the layout format reads them: the counted piece of a token (the text before
// its first slash or backslash, once leading slashes and backslashes are skipped) read as the
// longest decimal number at its start, [+-]digits[.digits][(e|E)[+-]digits] with digits on at
// least one side of the point, rounded to the nearest double, the rest of the piece ignored.
// "." is always the decimal point; a piece with no such number ("inf", "nan", hex forms, ".")
// gives 0, a value too small for a double a zero of its sign, and one too large is an error.
namespace layout_text {

enum class CoordinateStatus { Ok, NotFinite };

inline constexpr double kPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common coordinate, [+-]digits[.digits] with at most 19 digits and no exponent, converted
// exactly: an integer up to 2^53 over a power of ten up to 10^22 rounds once, as the decimal
// itself would. Reads no further than `last`. Returns the position behind the number, or null
// for any other form, which only the full reading below takes.
inline const char* ParseShortDecimal(const char* p, const char* last, double& value) {
    const bool negative = p < last && *p == '-';
    if (p < last && (*p == '-' || *p == '+'))
        ++p;
    const char* start = p;
    uint64_t mantissa = 0;
    while (p < last && static_cast<unsigned char>(*p - '0') < 10)
        mantissa = mantissa * 10 + static_cast<uint64_t>(*p++ - '0');
    const char* intEnd = p;
    int fraction = 0;
    if (p < last && *p == '.') {
        ++p;
        while (p < last && static_cast<unsigned char>(*p - '0') < 10) {
            mantissa = mantissa * 10 + static_cast<uint64_t>(*p++ - '0');
            ++fraction;
        }
    }
    const long digits = (intEnd - start) + fraction;
    if (digits == 0 || digits > 19 || mantissa > (uint64_t{1} << 53) || fraction > 22 ||
        (p < last && (*p == 'e' || *p == 'E')))
        return nullptr;
    const double v = static_cast<double>(mantissa) / kPowersOfTen[fraction];
    value = negative ? -v : v;
    return p;
}

// The shortest text that the reading below takes back to exactly `value` ("0.25", "-3.5",
// "1e+300"), for a finite value.
std::string ShortestText(double value);

// Reads the coordinate of the whole token [first, last); the short form above first.
CoordinateStatus ParseCoordinateToken(const char* first, const char* last, double& value);

// The same reading for a token that arrives in pieces (it spans two read buffers). Keeps a
// bounded state whatever the token's length: digits beyond what can change the rounding are
// folded into one sticky digit, and the exponent saturates.
class SplitCoordinate final {
public:
    void Reset() { *this = SplitCoordinate{}; }
    void Feed(const char* first, const char* last);
    CoordinateStatus Finish(double& value) const;

private:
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
    char m_digits[kMaxDigits] = {};
};

} // namespace layout_text
