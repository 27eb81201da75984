#pragma once

// What the layout reader knows of single bytes: their classes, and digits read eight at a
// time. Free of the model's types, so that any reader of layout text may use it.

#include <array>
#include <bit>
#include <cstdint>

namespace layout_bytes {
enum : uint8_t {
    kSep = 1,      // skipped between tokens: comma, blank, tab
    kTokenEnd = 2, // ends a token: white space, or NUL (the end of a line's text)
    kSlash = 4,    // ends a token's counted piece
    kDigit = 8,
    kListEnd = 16, // ends the neighbour list where a token would start: below 32 or 128 and up
    kSpace = 32,   // white space skipped before the header's numbers: blank, \t\n\r\v\f
};

constexpr std::array<uint8_t, 256> MakeClasses() {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        uint8_t k = 0;
        if (c == ',' || c == ' ' || c == '\t')
            k |= kSep;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0)
            k |= kTokenEnd;
        if (c == '/' || c == '\\')
            k |= kSlash;
        if (c >= '0' && c <= '9')
            k |= kDigit;
        if (c < 32 || c >= 128)
            k |= kListEnd;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
            k |= kSpace;
        t[static_cast<std::size_t>(c)] = k;
    }
    return t;
}
constexpr std::array<uint8_t, 256> kClass = MakeClasses();

inline uint8_t ClassOf(char c) {
    return kClass[static_cast<unsigned char>(c)];
}

// The value of up to eight digits held in `d` one a byte, each byte the digit minus '0', in
// its top bytes with the first (most significant) digit lowest and zero bytes below them.
inline uint32_t DigitsValue(uint64_t d) {
    d = (d * 10) + (d >> 8);
    d = (((d & 0x000000FF000000FF) * 0x000F424000000064) +
         (((d >> 16) & 0x000000FF000000FF) * 0x0000271000000001)) >>
        32;
    return static_cast<uint32_t>(d);
}

// Of eight bytes, given `d`, the bytes minus '0' each: the top bit of each byte that is no
// digit, up to the first such byte. A byte is a digit when it is below 10 then; borrows and
// carries only spoil bytes behind the first non-digit, which do not count.
inline uint64_t NonDigitBits(uint64_t d) {
    return ((d + 0x7676767676767676) | d) & 0x8080808080808080;
}
// How many digits lead the eight bytes (8 may mean more follow).
inline int LeadingDigits(uint64_t d) {
    return std::countr_zero(NonDigitBits(d)) / 8;
}

} // namespace layout_bytes
