#pragma once

#include <cstdint>

// Coordinates as the layout format reads them: the counted piece of a token (the text before
// its first slash or backslash, once leading slashes and backslashes are skipped) read like
// atof in the C locale, but decimal only ("inf", "nan" and hex forms give 0) and with "."
// always the decimal point.
namespace layout_text {

enum class CoordinateStatus { Ok, NotFinite };

// Reads the coordinate of the whole token [first, last).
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
