#include "core/CoordinateText.h"

#include <charconv>
#include <system_error>

namespace layout_text {
namespace {

constexpr int64_t kExponentCap = 1'000'000'000'000; // far beyond any double, far from overflow

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsSlash(char c) {
    return c == '/' || c == '\\';
}

// For a text that from_chars found out of range: the decimal exponent E of 0.d1d2... x 10^E
// with d1 the first non-zero digit. E > 0 means the value overflowed, otherwise it underflowed.
int64_t DecimalExponent(const char* p, const char* last) {
    int64_t pos = 0;
    bool seenNonZero = false;
    for (; p < last && IsDigit(*p); ++p) {
        if (*p != '0')
            seenNonZero = true;
        if (seenNonZero)
            ++pos;
    }
    if (p < last && *p == '.') {
        for (++p; p < last && IsDigit(*p); ++p) {
            if (!seenNonZero && *p == '0')
                --pos;
            else
                seenNonZero = true;
        }
    }
    if (p + 1 < last && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        bool negative = false;
        if (*q == '+' || *q == '-') {
            negative = *q == '-';
            ++q;
        }
        int64_t exponent = 0;
        for (; q < last && IsDigit(*q); ++q)
            if (exponent < kExponentCap)
                exponent = exponent * 10 + (*q - '0');
        pos += negative ? -exponent : exponent;
    }
    return pos;
}

} // namespace

std::string ShortestText(double value) {
    char text[32]; // the longest shortest form, "-2.2250738585072014e-308", takes 24
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

CoordinateStatus ParseCoordinateToken(const char* first, const char* last, double& value) {
    while (first < last && IsSlash(*first))
        ++first;
    const char* end = first;
    while (end < last && !IsSlash(*end))
        ++end;
    if (ParseShortDecimal(first, end, value) != nullptr)
        return CoordinateStatus::Ok;
    bool negative = false;
    if (first < end && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    }
    // from_chars would take "inf" and "nan", and a second sign: only a digit or a point may
    // start the number, else the piece reads as 0.
    if (first == end || !(IsDigit(*first) || *first == '.')) {
        value = 0.0;
        return CoordinateStatus::Ok;
    }
    double v = 0.0;
    const auto [ptr, ec] = std::from_chars(first, end, v, std::chars_format::general);
    (void)ptr;
    if (ec == std::errc()) {
        value = negative ? -v : v;
    } else if (ec == std::errc::result_out_of_range) {
        if (DecimalExponent(first, end) > 0)
            return CoordinateStatus::NotFinite;
        value = negative ? -0.0 : 0.0; // too small for a double: a zero of its sign
    } else {
        value = 0.0; // no number, e.g. "."
    }
    return CoordinateStatus::Ok;
}

void SplitCoordinate::Feed(const char* first, const char* last) {
    for (const char* p = first; p < last && m_phase != Phase::Done; ++p) {
        const char c = *p;
        const bool digit = IsDigit(c);
        switch (m_phase) {
        case Phase::Lead:
            if (IsSlash(c))
                break;
            [[fallthrough]];
        case Phase::Start:
            if (c == '+' || c == '-') {
                m_negative = c == '-';
                m_phase = Phase::Sign;
                break;
            }
            [[fallthrough]];
        case Phase::Sign:
            m_phase = digit ? Phase::Integer : c == '.' ? Phase::Point : Phase::Done;
            if (!digit)
                break;
            [[fallthrough]];
        case Phase::Integer:
            if (digit) {
                m_hasMantissa = true;
                if (m_nDigits == 0 && c == '0')
                    break; // a leading zero
                if (m_nDigits < kMaxDigits)
                    m_digits[m_nDigits++] = c;
                else if (c != '0')
                    m_sticky = true;
                ++m_pointPos;
            } else if (c == '.') {
                m_phase = Phase::Fraction;
            } else {
                m_phase = (c == 'e' || c == 'E') ? Phase::ExpStart : Phase::Done;
            }
            break;
        case Phase::Point:
            if (!digit) {
                m_phase = Phase::Done;
                break;
            }
            m_phase = Phase::Fraction;
            [[fallthrough]];
        case Phase::Fraction:
            if (digit) {
                m_hasMantissa = true;
                if (m_nDigits == 0 && c == '0')
                    --m_pointPos; // a zero between the point and the first significant digit
                else if (m_nDigits < kMaxDigits)
                    m_digits[m_nDigits++] = c;
                else if (c != '0')
                    m_sticky = true;
            } else {
                m_phase = (c == 'e' || c == 'E') ? Phase::ExpStart : Phase::Done;
            }
            break;
        case Phase::ExpStart:
            if (c == '+' || c == '-') {
                m_expNegative = c == '-';
                m_phase = Phase::ExpSign;
                break;
            }
            [[fallthrough]];
        case Phase::ExpSign:
            if (!digit) {
                m_phase = Phase::Done;
                break;
            }
            m_phase = Phase::ExpDigits;
            [[fallthrough]];
        case Phase::ExpDigits:
            if (digit) {
                m_hasExponent = true;
                if (m_exponent < kExponentCap)
                    m_exponent = m_exponent * 10 + (c - '0');
            } else {
                m_phase = Phase::Done;
            }
            break;
        case Phase::Done:
            break;
        }
    }
}

CoordinateStatus SplitCoordinate::Finish(double& value) const {
    if (!m_hasMantissa) {
        value = 0.0;
        return CoordinateStatus::Ok;
    }
    if (m_nDigits == 0) {
        value = m_negative ? -0.0 : 0.0;
        return CoordinateStatus::Ok;
    }
    int64_t e = m_pointPos + (m_hasExponent ? (m_expNegative ? -m_exponent : m_exponent) : 0);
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
    if (m_sticky)
        *out++ = '1';
    *out++ = 'e';
    out = std::to_chars(out, text + sizeof text, e).ptr;
    double v = 0.0;
    const auto [ptr, ec] = std::from_chars(text, out, v, std::chars_format::general);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        if (e > 0)
            return CoordinateStatus::NotFinite;
        v = 0.0;
    }
    value = m_negative ? -v : v;
    return CoordinateStatus::Ok;
}

} // namespace layout_text
