// The one coordinate reader: CoordinateText::Read, with its short form inside, against the plain
// exact reading (ReadExact) result for result, bit for bit; the exact reading against the values
// the compiler and the C library give.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "core/CoordinateText.h"

#include "EscapedText.h"

using layout_text::CoordinateStatus;
using layout_text::CoordinateText;
using namespace std::string_literals;

namespace {

struct Reading {
    bool finite = false;
    uint64_t bits = 0;
    std::ptrdiff_t length = -1; // where Read stopped, from the token's start

    bool operator==(const Reading&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Reading& r) {
    os << (r.finite ? "finite " : "not finite ") << std::bit_cast<double>(r.bits) << " (0x"
       << std::hex << r.bits << std::dec << ")";
    if (r.length >= 0)
        os << " behind " << r.length;
    return os;
}

Reading Exact(const std::string& token) {
    double value = 0.0;
    const CoordinateStatus status =
        CoordinateText::ReadExact(token.data(), token.data() + token.size(), value);
    Reading r;
    r.finite = status == CoordinateStatus::Ok;
    r.bits = r.finite ? std::bit_cast<uint64_t>(value) : 0;
    r.length = r.finite ? static_cast<std::ptrdiff_t>(token.size()) : -1;
    return r;
}

// Text that ends where a page that cannot be read begins, so that a read beyond its end
// faults.
class GuardedText {
public:
    GuardedText() {
        m_page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        void* const pages =
            ::mmap(nullptr, 2 * m_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED ||
            ::mprotect(static_cast<char*>(pages) + m_page, m_page, PROT_NONE) != 0)
            std::abort();
        m_end = static_cast<char*>(pages) + m_page;
    }
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;
    ~GuardedText() { ::munmap(m_end - m_page, 2 * m_page); }

    // `text`, copied to end at the guard; the copy's first byte.
    const char* Place(const std::string& text) {
        if (text.size() > m_page)
            std::abort();
        char* const first = m_end - text.size();
        std::memcpy(first, text.data(), text.size());
        return first;
    }
    const char* End() const { return m_end; }

private:
    std::size_t m_page = 0;
    char* m_end = nullptr;
};

// Read on the token behind `before` (separators) and followed by `after` (which starts with a
// token end), the buffer ending behind `after`.
Reading Entry(const std::string& before, const std::string& token, const std::string& after) {
    static GuardedText guarded;
    const char* const first = guarded.Place(before + token + after);
    double value = 0.0;
    const char* const q = CoordinateText::Read(first, guarded.End(), value);
    Reading r;
    r.finite = q != nullptr;
    r.bits = r.finite ? std::bit_cast<uint64_t>(value) : 0;
    r.length = r.finite ? q - first - static_cast<std::ptrdiff_t>(before.size()) : -1;
    return r;
}

// The exact reading fed in two pieces, split at `at`.
Reading Pieces(const std::string& token, std::size_t at) {
    CoordinateText text;
    text.Reset();
    text.Feed(token.data(), token.data() + at);
    text.Feed(token.data() + at, token.data() + token.size());
    double value = 0.0;
    Reading r;
    r.finite = text.Finish(value) == CoordinateStatus::Ok;
    r.bits = r.finite ? std::bit_cast<uint64_t>(value) : 0;
    r.length = r.finite ? static_cast<std::ptrdiff_t>(token.size()) : -1;
    return r;
}

// The ways a token can stand in the input: with room behind it for the short form's loads
// (digits there, which must not be read into the number), or at the buffer's very end; behind
// each token end.
const std::string kAfters[] = {
    " 12345678901234567890123456789"s,
    "\t9.5 .5 5. 1e5 -7 +3 0.25 77"s,
    "\n"s,
    " "s,
    "\r"s,
    "\v\v"s,
    "\f"s,
    "\0"s,
    "\0 99999999999999999999999999"s,
    "\n1.5 2.5 1 2 3 4 5 6 7 8 9"s,
};

// Read against ReadExact for every way the token can stand, and the exact reading in pieces
// against it whole; the exact reading as returned.
Reading CheckToken(const std::string& token) {
    const Reading exact = Exact(token);
    for (const std::string& before : {""s, " "s, "\t,, "s})
        for (const std::string& after : kAfters)
            EXPECT_EQ(Entry(before, token, after), exact)
                << "\"" << Escaped(before) << "\" then \"" << Escaped(token) << "\" then \""
                << Escaped(after) << "\"";
    for (std::size_t at = 0; at <= token.size(); ++at)
        EXPECT_EQ(Pieces(token, at), exact) << "\"" << Escaped(token) << "\" split at " << at;
    return exact;
}

struct CoordinateCase {
    const char* name;
    std::string token;
    bool finite;
    double value; // what the token reads as, when finite
};

void PrintTo(const CoordinateCase& c, std::ostream* os) {
    *os << c.name;
}

// A token that is a C++ literal as it stands, and its value as the compiler reads it.
#define LITERAL(name, text)                                                                        \
    { name, #text, true, text }

const CoordinateCase kCases[] = {
    // The one-load form: no sign, digits with a point among them in at most eight bytes.
    LITERAL("OneLoadUsual", 566.5616),
    LITERAL("OneLoadLeadingPoint", .5),
    LITERAL("OneLoadTrailingPoint", 5.),
    LITERAL("OneLoadSevenThenPoint", 1234567.),
    LITERAL("OneLoadPointThenSeven", .1234567),
    LITERAL("OneLoadEightBytes", 9999.999),
    LITERAL("OneLoadZeros", 0000.000),
    LITERAL("OneLoadTenthOfAMillionth", 0.000001),
    // Beyond one load, within the short form: a sign, nine to fifteen bytes, no point.
    LITERAL("NineBytes", 1234.5678),
    LITERAL("SevenAndSeven", 1234567.1234567),
    LITERAL("LargestShort", 9999999.9999999),
    LITERAL("SmallestShort", 0.0000001),
    {"MinusSevenAndSeven", "-1234567.1234567", true, -1234567.1234567},
    {"PlusSevenAndSeven", "+1234567.1234567", true, 1234567.1234567},
    {"MinusOneLoad", "-566.5616", true, -566.5616},
    {"PlusLeadingPoint", "+.5", true, 0.5},
    {"MinusTrailingPoint", "-5.", true, -5.0},
    LITERAL("SevenDigits", 1234567),
    LITERAL("OneDigit", 7),
    LITERAL("Zero", 0),
    {"MinusZero", "-0", true, -0.0},
    {"PlusZero", "+0", true, 0.0},
    {"MinusZeroPointZero", "-0.0", true, -0.0},
    {"MinusPointZero", "-.0", true, -0.0},
    LITERAL("Tenth", 0.1),
    LITERAL("Tie", 2.675),
    // One digit beyond the short form on either side: the exact reading.
    LITERAL("EightDigits", 12345678),
    LITERAL("EightThenPoint", 12345678.),
    LITERAL("EightBeforePoint", 12345678.5),
    LITERAL("EightAfterPoint", 1.12345678),
    LITERAL("PointThenEight", .12345678),
    LITERAL("EightZerosThenPoint", 00000000.5),
    LITERAL("HundredMillionth", 0.00000001),
    {"MinusEightAndEight", "-12345678.12345678", true, -12345678.12345678},
    LITERAL("SixteenDigits", 9007199254740992.0),
    LITERAL("SixteenDigitsAfterPoint", 0.9007199254740992),
    LITERAL("SeventeenDigitsAfterPoint", 0.90071992547409921),
    LITERAL("NineteenDigits", 1234567890123456789.0),
    LITERAL("TwentyDigits", 12345678901234567890.0),
    {"TwentyDigitsBeyond64Bits", "18446744073709551617", true, 18446744073709551617.0},
    LITERAL("TwentyTwoFractionDigits", 0.0000000000000000000001),
    LITERAL("TwentyThreeFractionDigits", 0.00000000000000000000001),
    LITERAL("TwoToThe53PlusOneTiesToEven", 9007199254740993.0),
    LITERAL("TwoToThe53PlusThreeTiesToEven", 9007199254740995.0),
    LITERAL("HalfwayAboveOneTiesDown", 1.00000000000000011102230246251565404236316680908203125),
    LITERAL("JustAboveHalfwayRoundsUp", 1.00000000000000011102230246251565404236316680908203126),
    LITERAL("ManyDigits", 3.14159265358979323846264338327950288),
    LITERAL("BeyondSixtyFourBits", 18446744073709551617.0),
    // Exponents.
    LITERAL("Exponent", 1e5),
    LITERAL("CapitalExponent", 1E5),
    LITERAL("PlusExponent", 2.5e+1),
    LITERAL("MinusExponent", 1.5e-3),
    LITERAL("ShortThenExponent", 566.5616e2),
    {"PointExponent", "5.e2", true, 500.0},
    {"ExponentWithoutDigits", "1e", true, 1.0},
    {"ExponentSignWithoutDigits", "2.5e+", true, 2.5},
    {"ExponentAlone", "e5", true, 0.0},
    {"PointThenExponent", ".e5", true, 0.0},
    {"ZeroTimesHugeExponent", "0e99999999999999999999", true, 0.0},
    {"LongExponent", "1e0000000000000000000001", true, 10.0},
    // The exponent's short form: an integer up to 2^53 times or over 10^22 at most.
    LITERAL("TenToThe22", 1e22),
    LITERAL("TenToThe23", 1e23),
    LITERAL("TenToTheMinus22", 1e-22),
    LITERAL("TenToTheMinus23", 1e-23),
    LITERAL("FifteenOverTenToThe23", 15e-23),
    LITERAL("TwoToThe53TimesTenToThe22", 9007199254740992e22),
    LITERAL("TwoToThe53PlusOneTimesTen", 9007199254740993e1),
    LITERAL("ShortTimesTenToThe22", 566.5616e22),
    LITERAL("EighteenDigitsTimesAThousand", 123456789012345678e3),
    LITERAL("FourExponentDigits", 1.5e0001),
    LITERAL("FiveExponentDigits", 1.5e00001),
    {"MinusZeroTimesTen", "-0e5", true, -0.0},
    {"ExponentThenLetter", "2.5e2x", true, 250.0},
    {"ExponentThenPoint", "2.5e2.5", true, 250.0},
    {"ExponentBeyondTheFastRange", "5e-324", true, 5e-324},
    // The range's ends.
    LITERAL("LargestFinite", 1.7976931348623157e308),
    {"LargestFiniteNegative", "-1.7976931348623157e308", true, -1.7976931348623157e308},
    LITERAL("RoundsDownToLargest", 1.7976931348623158e308),
    {"RoundsUpBeyondLargest", "1.7976931348623159e308", false, 0.0},
    {"Overflow", "1e999", false, 0.0},
    {"NegativeOverflow", "-1.8e308", false, 0.0},
    {"HugeExponent", "1e99999999999999999999", false, 0.0},
    LITERAL("SmallestNormal", 2.2250738585072014e-308),
    LITERAL("Subnormal", 4e-320),
    LITERAL("SmallestSubnormal", 4.9406564584124654e-324),
    LITERAL("JustAboveHalfTheSmallest", 2.4703282292062328e-324),
    {"JustBelowHalfTheSmallest", "2.4703282292062327e-324", true, 0.0},
    {"Underflow", "1e-400", true, 0.0},
    {"NegativeUnderflow", "-1e-400", true, -0.0},
    {"HugeNegativeExponent", "1e-99999999999999999999", true, 0.0},
    // What is no number, or a number and then text.
    {"Inf", "inf", true, 0.0},
    {"MinusInf", "-inf", true, 0.0},
    {"Nan", "nan", true, 0.0},
    {"Hex", "0x1p3", true, 0.0},
    {"MinusHex", "-0X10", true, -0.0},
    {"Letters", "abc", true, 0.0},
    {"SignAlone", "-", true, 0.0},
    {"PlusAlone", "+", true, 0.0},
    {"PointAlone", ".", true, 0.0},
    {"SignedPoint", "-.", true, 0.0},
    {"TwoSigns", "+-1", true, 0.0},
    {"TwoPoints", "1.2.3", true, 1.2},
    {"PointPoint", "1..5", true, 1.0},
    {"LetterBehind", "1.5x", true, 1.5},
    {"LetterBehindSeven", "1234567.1234567x", true, 1234567.1234567},
    {"ExponentLetterBehind", "1.5e3x", true, 1500.0},
    {"Comma", "1,5", true, 1.0},
    {"Slash", "1.5/2", true, 1.5},
    {"LeadingSlashes", "//2.5/9", true, 2.5},
    {"Backslashes", "\\3\\4", true, 3.0},
    {"SlashesOnly", "//", true, 0.0},
    {"HighByte", "\xe9\x82\xbb", true, 0.0},
    {"HighByteBehind", "566.5616\x80", true, 566.5616},
    {"Delete", "5\x7f", true, 5.0},
    {"Control", "\x01", true, 0.0},
    // Long mantissas: beyond the exact reading's kept digits, the sticky digit decides.
    {"ThousandZerosThenOne", std::string(1000, '0') + "1", true, 1.0},
    {"PointThousandZerosThenOne", "0." + std::string(1000, '0') + "1e1001", true, 1.0},
    {"HalfwayThenFarDigit", "9007199254740993" + std::string(900, '0') + "1e-901", true,
     9007199254740994.0},
    {"HalfwayThenZeros", "9007199254740993." + std::string(900, '0'), true, 9007199254740992.0},
};

class CoordinateCases : public ::testing::TestWithParam<CoordinateCase> {};

TEST_P(CoordinateCases, ReadMatchesTheExactReadingBitForBit) {
    const CoordinateCase& c = GetParam();
    const Reading exact = CheckToken(c.token);
    EXPECT_EQ(exact.finite, c.finite);
    if (c.finite) {
        EXPECT_EQ(exact.bits, std::bit_cast<uint64_t>(c.value))
            << std::bit_cast<double>(exact.bits) << " for " << c.value;
    }
}

INSTANTIATE_TEST_SUITE_P(CoordinateText, CoordinateCases, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// Where a token end other than a separator comes first, with or without separators before it,
// there is no token.
TEST(CoordinateText, NoTokenBeforeTheTextsEnd) {
    int ends = 0;
    for (const std::string& before : {""s, " "s, ","s, "\t,, "s, std::string(40, ' ')}) {
        for (const std::string& after : kAfters) {
            if (after[0] == ' ' || after[0] == '\t')
                continue;
            ++ends;
            EXPECT_EQ(Entry(before, "", after), Reading{})
                << "\"" << Escaped(before) << "\" then \"" << Escaped(after) << "\"";
        }
    }
    EXPECT_EQ(ends, 5 * 7);
}

// Random decimals around the short form's bounds (zero to nine digits on either side, a sign,
// a point, now and then an exponent): Read as the exact reading, and that as the C library
// reads the same text.
TEST(CoordinateText, RandomDecimalsAroundTheShortFormMatch) {
    std::mt19937 random(20270104);
    int shortForm = 0;
    for (int trial = 0; trial < 40000; ++trial) {
        std::string token;
        const unsigned sign = random() % 4;
        if (sign == 1)
            token += '-';
        else if (sign == 2)
            token += '+';
        const auto digits = [&](unsigned count) {
            for (unsigned k = 0; k < count; ++k)
                token += static_cast<char>('0' + random() % 10);
        };
        const unsigned integer = random() % 10;
        digits(integer);
        const bool point = random() % 4 != 0;
        const unsigned fraction = point ? random() % 10 : 0;
        if (point)
            token += '.';
        digits(fraction);
        if (integer + fraction == 0)
            token += '0';
        if (random() % 10 == 0)
            token += (random() % 2 ? "e" : "e-") + std::to_string(random() % 400);
        const Reading exact = CheckToken(token);
        ASSERT_TRUE(exact.finite || token.find('e') != std::string::npos) << token;
        if (exact.finite) {
            const double expected = std::strtod(token.c_str(), nullptr);
            ASSERT_EQ(exact.bits, std::bit_cast<uint64_t>(expected)) << token;
        }
        if (integer <= 7 && fraction <= 7 && token.find('e') == std::string::npos)
            ++shortForm;
        if (HasFailure())
            return;
    }
    EXPECT_GT(shortForm, 10000);
}

} // namespace
