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

} // namespace

std::string ShortestText(double value) {
    char text[32]; // the longest shortest form, "-2.2250738585072014e-308", takes 24
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

CoordinateStatus CoordinateText::ReadExact(const char* first, const char* last, double& value) {
    CoordinateText text;
    text.Feed(first, last);
    return text.Finish(value);
}

// What the short form at p did not take: separators before the token, and then its short form
// again, or any other form.
const char* CoordinateText::ReadOther(const char* p, const char* end, double& value) {
    using layout_bytes::ClassOf;
    const char* first = p;
    while (ClassOf(*first) & layout_bytes::kSep)
        ++first;
    if (ClassOf(*first) & layout_bytes::kTokenEnd)
        return nullptr;
    if (first != p && end - first >= kShortBytes) {
        const char* const q = ReadShort(first, value);
        if (q != nullptr)
            return q;
    }
    const char* last = first;
    while (!(ClassOf(*last) & layout_bytes::kTokenEnd))
        ++last;
    return ReadExact(first, last, value) == CoordinateStatus::Ok ? last : nullptr;
}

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

void CoordinateText::Feed(const char* first, const char* last) {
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

CoordinateStatus CoordinateText::Finish(double& value) const {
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
