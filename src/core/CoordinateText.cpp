/*
 * Converts between doubles and decimal text, with every accepted number rounded to the nearest
 * double exactly once. ReadOther takes the tokens that the inline short form refused or had no
 * room to load: it retries a short form where that can help, then falls back to ReadExact. That
 * runs the state machine, where Feed may be called for each piece of a token in order, on a new or
 * Reset object, before Finish gives the value. Feed gathers digits, a point position and an
 * exponent; Finish writes them as canonical text and leaves the rounding to from_chars.
 */
#include "core/CoordinateText.h"

#include <charconv>
#include <system_error>

namespace layout_text {
namespace {

constexpr int64_t kExponentCap = 1'000'000'000'000; // far beyond any double, far from overflow

bool IsDigit(char c) {
    return layout_bytes::ClassOf(c) & layout_bytes::kDigit;
}
bool IsSlash(char c) {
    return layout_bytes::ClassOf(c) & layout_bytes::kSlash;
}

} // namespace

// to_chars without a format or precision picks the shortest text that reads back to the same
// double. It writes no terminating NUL, so the length comes from the returned end.
std::string ShortestText(double value) {
    char text[32]; // the longest shortest form, "-2.2250738585072014e-308", takes 24
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// A new object already stands in the state that Reset gives, so one Feed of the whole token and
// Finish are enough.
CoordinateStatus CoordinateText::ReadExact(const char* first, const char* last, double& value) {
    CoordinateText text;
    text.Feed(first, last);
    return text.Finish(value);
}

// The short form a byte at a time, also with an exponent: up to 19 digits whose integer is at
// most 2^53, times or over a power of ten up to 10^22, rounds once, as the decimal itself
// would.
const char* CoordinateText::ReadDecimal(const char* p, double& value) {
    // The sign at p, if any, skipped; whether it was a minus.
    const auto sign = [&p] {
        // Moves p itself past the sign; used for the mantissa and again for the exponent.
        const bool minus = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;
        return minus;
    };
    const bool negative = sign();
    const char* const start = p;
    uint64_t mantissa = 0;
    // A twentieth digit may wrap the unsigned mantissa, which does no harm: the digit count below
    // then refuses the number. Nineteen digits always fit in 64 bits.
    while (IsDigit(*p) && p - start < 20)
        mantissa = mantissa * 10 + static_cast<uint64_t>(*p++ - '0');
    const char* const integerEnd = p;
    int fraction = 0;
    if (*p == '.') {
        ++p;
        while (IsDigit(*p) && fraction < 23) {
            mantissa = mantissa * 10 + static_cast<uint64_t>(*p++ - '0');
            ++fraction;
        }
    }
    // Leading zeros count as digits here, so a long run of them only sends the token to the exact
    // reading. "1.25" gives mantissa 125 and fraction 2, hence 125 / 100.
    const int64_t digits = (integerEnd - start) + fraction;
    if (digits == 0 || digits > 19 || mantissa > (uint64_t{1} << 53))
        return nullptr;
    int exponent = -fraction;
    if (*p == 'e' || *p == 'E') {
        ++p;
        const bool exponentNegative = sign();
        const char* const exponentStart = p;
        int written = 0;
        // Stops after four digits, so `written` cannot overflow; a fifth digit is left at p and
        // fails the token-end test below.
        while (IsDigit(*p) && p - exponentStart < 4)
            written = written * 10 + (*p++ - '0');
        if (p == exponentStart)
            return nullptr; // "1e" reads as 1, with the rest of the token ignored
        exponent += exponentNegative ? -written : written;
    }
    // Any byte left before the token's end, such as a slash, refuses the form. "1.5e3" has
    // exponent -1 + 3 = 2 and gives 15 * 100 = 1500.
    if (exponent < -22 || exponent > 22 || !(layout_bytes::ClassOf(*p) & layout_bytes::kTokenEnd))
        return nullptr;
    const double m = static_cast<double>(mantissa);
    const double v = exponent < 0 ? m / kPowersOfTen[-exponent] : m * kPowersOfTen[exponent];
    // Negating the double rather than the integer keeps "-0" a negative zero, as Finish does.
    value = negative ? -v : v;
    return p;
}

// What the short form at p did not take or, near `end`, could not try: separators before the
// token, and then its short form, or any other form.
const char* CoordinateText::ReadOther(const char* p, const char* end, double& value) {
    using layout_bytes::ClassOf;
    const char* first = p;
    while (ClassOf(*first) & layout_bytes::kSep)
        ++first;
    if (ClassOf(*first) & layout_bytes::kTokenEnd)
        return nullptr;
    // The short form loads whole words and needs kShortBytes readable bytes; nearer the end
    // ReadDecimal goes byte by byte and stops at the token's end.
    const bool room = end - first >= kShortBytes;
    // With no separators skipped and room enough, ReadShort has already refused this very
    // position, so it is not tried again.
    if (first != p || !room) {
        const char* const q = room ? ReadShort(first, value) : ReadDecimal(first, value);
        if (q != nullptr)
            return q;
    }
    const char* last = first;
    while (!(ClassOf(*last) & layout_bytes::kTokenEnd))
        ++last;
    // A value too large gives null as a missing token does, and `value` keeps what it held.
    return ReadExact(first, last, value) == CoordinateStatus::Ok ? last : nullptr;
}

// m_digits needs no clearing, since only its first m_nDigits entries are read.
void CoordinateText::Reset() {
    m_phase = Phase::Lead;
    m_negative = false;
    m_hasMantissa = false;
    m_sticky = false;
    m_hasExponent = false;
    m_expNegative = false;
    m_nDigits = 0;
    m_pointPos = 0;
    m_exponent = 0;
}

// A piece may end anywhere, even between two digits, and the next call goes on from the saved
// phase. "-12.5e3" leaves the digits 125, pointPos 2 and exponent 3, which Finish reads as
// -0.125e5 = -12500.
void CoordinateText::Feed(const char* first, const char* last) {
    // The state in locals: the digits' stores could otherwise alias it, and every byte would
    // load and store it again.
    Phase phase = m_phase;
    bool negative = m_negative;
    bool hasMantissa = m_hasMantissa;
    bool sticky = m_sticky;
    bool hasExponent = m_hasExponent;
    bool expNegative = m_expNegative;
    int32_t nDigits = m_nDigits;
    int64_t pointPos = m_pointPos;
    int64_t exponent = m_exponent;
    for (const char* p = first; p < last && phase != Phase::Done; ++p) {
        char c = *p;
        const bool digit = IsDigit(c);
        // Whether another digit follows, which the phase's loop then takes.
        const auto moreDigits = [&] {
            // Advances p and c together, and only within this piece; a digit run cut by the
            // piece's end resumes in the same phase.
            return p + 1 < last && IsDigit(p[1]) ? (c = *++p, true) : false;
        };
        switch (phase) {
        case Phase::Lead:
            if (IsSlash(c))
                break;
            [[fallthrough]];
        case Phase::Start:
            if (c == '+' || c == '-') {
                negative = c == '-';
                phase = Phase::Sign;
                break;
            }
            [[fallthrough]];
        case Phase::Sign:
            phase = digit ? Phase::Integer : c == '.' ? Phase::Point : Phase::Done;
            if (!digit)
                break;
            [[fallthrough]];
        case Phase::Integer:
            if (digit) {
                hasMantissa = true;
                do {
                    // `continue` goes to the loop's condition, so the next digit is still fetched,
                    // while the zero moves neither the digits nor the point.
                    if (nDigits == 0 && c == '0')
                        continue; // a leading zero
                    if (nDigits < kMaxDigits)
                        m_digits[nDigits++] = c;
                    else if (c != '0')
                        sticky = true;
                    // Dropped digits count too: they no longer add precision but still scale the
                    // number by ten.
                    ++pointPos;
                } while (moreDigits());
            } else if (c == '.') {
                phase = Phase::Fraction;
            } else {
                phase = (c == 'e' || c == 'E') ? Phase::ExpStart : Phase::Done;
            }
            break;
        case Phase::Point:
            if (!digit) {
                phase = Phase::Done;
                break;
            }
            phase = Phase::Fraction;
            [[fallthrough]];
        case Phase::Fraction:
            if (digit) {
                hasMantissa = true;
                do {
                    // "0.0025" reaches pointPos -2 with the digits 25, that is 0.25e-2. Later
                    // fraction digits leave the point where it is.
                    if (nDigits == 0 && c == '0')
                        --pointPos; // a zero between the point and the first significant digit
                    else if (nDigits < kMaxDigits)
                        m_digits[nDigits++] = c;
                    else if (c != '0')
                        sticky = true;
                } while (moreDigits());
            } else {
                phase = (c == 'e' || c == 'E') ? Phase::ExpStart : Phase::Done;
            }
            break;
        case Phase::ExpStart:
            if (c == '+' || c == '-') {
                expNegative = c == '-';
                phase = Phase::ExpSign;
                break;
            }
            [[fallthrough]];
        case Phase::ExpSign:
            // "1e+" ends here with hasExponent still false, so it reads as 1.
            if (!digit) {
                phase = Phase::Done;
                break;
            }
            phase = Phase::ExpDigits;
            [[fallthrough]];
        case Phase::ExpDigits:
            if (digit) {
                hasExponent = true;
                do {
                    // The last step starts below 10^12 and so ends below 10^13, far inside 64
                    // bits.
                    if (exponent < kExponentCap)
                        exponent = exponent * 10 + (c - '0');
                } while (moreDigits());
            } else {
                phase = Phase::Done;
            }
            break;
        case Phase::Done:
            break;
        }
    }
    m_phase = phase;
    m_negative = negative;
    m_hasMantissa = hasMantissa;
    m_sticky = sticky;
    m_hasExponent = hasExponent;
    m_expNegative = expNegative;
    m_nDigits = nDigits;
    m_pointPos = pointPos;
    m_exponent = exponent;
}

CoordinateStatus CoordinateText::Finish(double& value) const {
    // Without a digit the sign is dropped as well: "-x" gives plain 0, while "-0" below keeps its
    // sign.
    if (!m_hasMantissa) {
        value = 0.0;
        return CoordinateStatus::Ok;
    }
    if (m_nDigits == 0) {
        value = m_negative ? -0.0 : 0.0;
        return CoordinateStatus::Ok;
    }
    int64_t e = m_pointPos + (m_hasExponent ? (m_expNegative ? -m_exponent : m_exponent) : 0);
    // The clamp keeps the sign of e, which tells overflow from underflow below, and bounds the
    // exponent's text so that it fits the 32 spare bytes.
    if (e > kExponentCap)
        e = kExponentCap;
    if (e < -kExponentCap)
        e = -kExponentCap;
    // Canonical text "0.<digits>[1]e<E>" for the one correctly rounding conversion.
    char text[kMaxDigits + 32];
    char* out = text;
    *out++ = '0';
    *out++ = '.';
    for (int32_t i = 0; i < m_nDigits; ++i)
        *out++ = m_digits[i];
    // The dropped tail was above zero, so one more digit 1 puts the text just above the kept
    // digits, and an apparent tie rounds up as the full number would.
    if (m_sticky)
        *out++ = '1';
    *out++ = 'e';
    out = std::to_chars(out, text + sizeof text, e).ptr;
    double v = 0.0;
    const auto [ptr, ec] = std::from_chars(text, out, v, std::chars_format::general);
    (void)ptr;
    // from_chars reports too large and too small alike. The first kept digit is never zero, so the
    // sign of e tells which it was.
    if (ec == std::errc::result_out_of_range) {
        if (e > 0)
            return CoordinateStatus::NotFinite;
        v = 0.0;
    }
    value = m_negative ? -v : v;
    return CoordinateStatus::Ok;
}

} // namespace layout_text
