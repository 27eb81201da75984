#pragma once

// Byte classes shared by the layout parser's general and quick paths.

#include <array>
#include <cstdint>

namespace layout_bytes {
enum : uint8_t {
    kSep = 1,      // skipped between tokens: comma, blank, tab
    kTokenEnd = 2, // ends a token: white space, or NUL (the end of a line's text)
    kSlash = 4,    // ends a token's counted piece
    kDigit = 8,
    kListEnd = 16, // ends the neighbour list where a token would start: below 32 or 128 and up
    kSpace = 32,   // white space as "%d" skips it in the header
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

// Digits beyond this change nothing: the number is out of 32-bit range either way.
constexpr uint64_t kMagnitudeCap = uint64_t{1} << 40;

} // namespace layout_bytes
