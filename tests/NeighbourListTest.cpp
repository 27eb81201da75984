// The neighbour reader's entry point in each form against its plain form, result for result: the
// slots stored, why and where the reading stopped, for the fast forms' edges, in pieces of every
// size, with every number of slots left, and with the bytes ending at a page that cannot be read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "core/NeighbourList.h"

#include "EscapedText.h"
#include "NeighbourForms.h"

using namespace std::string_literals;
using Form = NeighbourList::Form;
using Stop = NeighbourList::Stop;

namespace {

const char* Name(Stop stop) {
    switch (stop) {
    case Stop::LineEnd:
        return "LineEnd";
    case Stop::ListEnd:
        return "ListEnd";
    case Stop::PieceEnd:
        return "PieceEnd";
    case Stop::Full:
        return "Full";
    }
    return "?";
}

// Bytes that end where a page ends, with a page behind them that no one may read: a form that
// loads beyond its end faults.
class GuardedBytes {
public:
    GuardedBytes() : m_page(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))) {
        void* const map =
            ::mmap(nullptr, 3 * m_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            return;
        m_map = static_cast<char*>(map);
        if (::mprotect(m_map + 2 * m_page, m_page, PROT_NONE) != 0) {
            ::munmap(m_map, 3 * m_page);
            m_map = nullptr;
        }
    }
    ~GuardedBytes() {
        if (m_map != nullptr)
            ::munmap(m_map, 3 * m_page);
    }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    bool Ready() const { return m_map != nullptr; }
    // A copy of `text` whose last byte is the last readable one.
    const char* Place(const std::string& text) {
        char* const at = m_map + 2 * m_page - text.size();
        std::memcpy(at, text.data(), text.size());
        return at;
    }

private:
    std::size_t m_page;
    char* m_map = nullptr;
};

// What one reading of a list gives.
struct Reading {
    Stop stop = Stop::PieceEnd;
    std::size_t end = 0;        // where it stopped, from the list's first byte
    std::vector<int32_t> slots; // the numbers stored
    bool within = true;         // nothing written at the slots' end or beyond it

    bool operator==(const Reading&) const = default;
};

void PrintTo(const Reading& r, std::ostream* os) {
    *os << Name(r.stop) << " at " << r.end << (r.within ? "" : " (wrote beyond)") << ":";
    for (const int32_t slot : r.slots)
        *os << " " << slot;
}

constexpr int32_t kUnwritten = 0x5A5A5A5A;

// The list in `text` read through the entry point in `form`, in pieces of `piece` bytes (0:
// whole), with `room` slots; the reading goes on over the pieces while it stops at their ends.
Reading ReadList(GuardedBytes& bytes, const std::string& text, Form form, std::size_t piece,
                 int64_t room) {
    NeighbourList::Use(form);
    const char* const first = bytes.Place(text);
    const char* const last = first + text.size();
    std::vector<int32_t> buffer(static_cast<std::size_t>(room) + 64, kUnwritten);
    NeighbourList list;
    NeighbourList::Slots slots{buffer.data(), 0, room};
    Reading r;
    const char* p = first;
    for (;;) {
        const char* const e =
            piece == 0 || static_cast<std::size_t>(last - p) < piece ? last : p + piece;
        r.stop = list.Read(p, e, slots);
        if (r.stop != Stop::PieceEnd || p == last)
            break;
    }
    r.end = static_cast<std::size_t>(p - first);
    r.slots.assign(buffer.begin(), buffer.begin() + slots.next);
    for (std::size_t k = static_cast<std::size_t>(room); k < buffer.size(); ++k)
        r.within = r.within && buffer[k] == kUnwritten;
    return r;
}

struct ListCase {
    const char* name;
    std::string list; // the bytes behind y
    std::vector<int32_t> slots;
    Stop stop;
    std::size_t end; // from the list's end: 1 for a line feed at the end, 0 for the bytes' end
};

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Repeated(const std::string& text, int count) {
    std::string out;
    for (int k = 0; k < count; ++k)
        out += text;
    return out;
}

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

const ListCase kCases[] = {
    {"OneToSevenDigits",
     " 1 22 333 4444 55555 666666 7777777\n",
     {0, 21, 332, 4443, 55554, 666665, 7777776},
     Stop::LineEnd,
     1},
    {"OneDigitEach", Repeated(" 7", 40) + "\n", {}, Stop::LineEnd, 1},
    {"EightDigits",
     " 12345678 87654321 99999999\n",
     {12345677, 87654320, 99999998},
     Stop::LineEnd,
     1},
    {"NineDigits", " 123456789 1\n", {123456788, 0}, Stop::LineEnd, 1},
    {"TenDigits", " 1234567890 1\n", {1234567889, 0}, Stop::LineEnd, 1},
    {"Int32Max", " 2147483647 2147483648\n", {2147483646, kMax}, Stop::LineEnd, 1},
    {"BeyondInt32",
     " 2147483649 4294967297 99999999999999999999\n",
     {kMax, kMax, kMax},
     Stop::LineEnd,
     1},
    {"NegativeEnds",
     " -2147483647 -2147483648 -99999999999\n",
     {kMin, kMin, kMin},
     Stop::LineEnd,
     1},
    {"LeadingZeros", " 0000012 00000000 000000000001 0\n", {11, -1, 0, -1}, Stop::LineEnd, 1},
    {"Signs", " +9 -9 -0 +-1 - +\n", {8, -10, -1}, Stop::LineEnd, 1},
    {"Slashes", " /4 \\5 //6 4/5 /\\/7\n", {3, 4, 5, 3, 6}, Stop::LineEnd, 1},
    {"Letters", " 4x 5e3 x6 7.5\n", {3, 4, 6}, Stop::LineEnd, 1},
    {"CommaInToken", " 1,2 3\n", {0, 2}, Stop::LineEnd, 1},
    {"Separators", "\t1\t2 ,3 ,\t, 4,\n", {0, 1, 2, 3}, Stop::LineEnd, 1},
    {"DoubleBlanks", "  1  22   333\n", {0, 21, 332}, Stop::LineEnd, 1},
    {"TrailingBlanks", " 1 2     \n", {0, 1}, Stop::LineEnd, 1},
    {"CarriageReturn", " 1 2\r\n", {0, 1}, Stop::ListEnd, 2},
    {"CarriageReturnInside", " 1\r2 3\n", {0}, Stop::ListEnd, 5},
    {"VerticalTab", " 1 2\v3\n", {0, 1}, Stop::ListEnd, 3},
    {"FormFeed", " 1 2\f3\n", {0, 1}, Stop::ListEnd, 3},
    {"Nul", " 1 2"s + '\0' + "3\n", {0, 1}, Stop::ListEnd, 3},
    {"HighByteEndsList", " 1 \xe9\x82\xbb 2\n", {0}, Stop::ListEnd, 6},
    {"DeleteIsAToken", " 1 \x7f 2\n", {0, 1}, Stop::LineEnd, 1},
    {"HighByteInToken", " 1\xe9 2\n", {0, 1}, Stop::LineEnd, 1},
    {"Empty", "\n", {}, Stop::LineEnd, 1},
    {"OnlyBlanks", std::string(80, ' ') + "\n", {}, Stop::LineEnd, 1},
    {"ManyBlocks",
     " 7654321 12345678 1 22 333" + Repeated(" 7654321", 30) + "\n",
     {7654320, 12345677, 0, 21, 332},
     Stop::LineEnd,
     1},
    {"EndsInToken", " 1 2 3", {0, 1}, Stop::PieceEnd, 0},
    {"EndsInEightDigits", " 1 12345678", {0}, Stop::PieceEnd, 0},
    {"EndsBehindBlank", " 1 2 3 ", {0, 1, 2}, Stop::PieceEnd, 0},
    {"EndsInSign", " 1 -", {0}, Stop::PieceEnd, 0},
};

// The slots of the cases whose numbers repeat.
std::vector<int32_t> Expected(const ListCase& c) {
    std::vector<int32_t> slots = c.slots;
    if (std::string(c.name) == "ManyBlocks")
        slots.insert(slots.end(), 30, 7654320);
    if (std::string(c.name) == "OneDigitEach")
        slots.insert(slots.end(), 40, 6);
    return slots;
}

// The list behind `lead` usual numbers, shifted by blanks, so that the case's tokens fall
// everywhere within blocks of 64 and eight bytes; and, for a list that ends its line, the next
// line behind it or not, so that the buffer ends right behind the case or far enough behind for
// whole blocks.
std::string Shifted(const std::string& list, int lead, int shift, bool nextLine) {
    std::string out(static_cast<std::size_t>(shift), ' ');
    for (int k = 1; k <= lead; ++k)
        out += " " + std::to_string(k);
    out += list;
    if (nextLine)
        out += "1.5 2.5" + Repeated(" 1234567", 12) + "\n";
    return out;
}

bool EndsLine(const ListCase& c) {
    return c.list.find('\n') != std::string::npos;
}

class NeighbourLists : public ::testing::TestWithParam<ListCase> {};

// The plain form gives what the format says.
TEST_P(NeighbourLists, PlainFormReadsAsTheFormatSays) {
    const ListCase& c = GetParam();
    GuardedBytes bytes;
    ASSERT_TRUE(bytes.Ready());
    const EachNeighbourForm restore;
    const int64_t room = 1000;
    for (const int lead : {0, 12}) {
        Reading want;
        want.stop = c.stop;
        want.end = Shifted(c.list, lead, 3, false).size() - c.end;
        for (int k = 0; k < lead; ++k)
            want.slots.push_back(k);
        for (const int32_t slot : Expected(c))
            want.slots.push_back(slot);
        for (const bool nextLine : {false, true}) {
            const std::string text = Shifted(c.list, lead, 3, nextLine && EndsLine(c));
            EXPECT_EQ(ReadList(bytes, text, Form::Plain, 0, room), want) << Escaped(text);
        }
    }
}

// Every form, whole and in pieces, with room for all numbers and for each count fewer: the plain
// form's reading exactly.
TEST_P(NeighbourLists, EachFormReadsAsThePlainForm) {
    const ListCase& c = GetParam();
    GuardedBytes bytes;
    ASSERT_TRUE(bytes.Ready());
    const EachNeighbourForm forms;
    int compared = 0;
    const auto caseCount = static_cast<int64_t>(Expected(c).size());
    for (const int lead : {0, 12, 40}) {
        // Room for all; none; for each of the case's numbers to be the first without a slot;
        // and about the 32 free slots that a block needs.
        std::vector<int64_t> rooms = {1000, 0};
        for (int64_t k = 24; k <= 40; ++k)
            rooms.push_back(k);
        for (int64_t k = 0; k <= caseCount && k <= 8; ++k)
            rooms.push_back(lead + k);
        for (int shift = 0; shift < 64; ++shift) {
            for (const bool nextLine : {false, true}) {
                if (nextLine && !EndsLine(c))
                    continue;
                const std::string text = Shifted(c.list, lead, shift, nextLine);
                for (const int64_t room : rooms) {
                    const Reading plain = ReadList(bytes, text, Form::Plain, 0, room);
                    for (const std::size_t piece : {0, 1, 7, 8, 9, 72}) {
                        for (const Form form : forms.Forms()) {
                            ++compared;
                            const Reading other = ReadList(bytes, text, form, piece, room);
                            if (other != plain) {
                                ADD_FAILURE() << FormName(form) << " in pieces of " << piece
                                              << " with " << room << " slots on \"" << Escaped(text)
                                              << "\"\n  gives " << ::testing::PrintToString(other)
                                              << "\n  plain " << ::testing::PrintToString(plain);
                                return;
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 0);
}

INSTANTIATE_TEST_SUITE_P(NeighbourList, NeighbourLists, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A token that a piece ends in goes on in the next one: its number is that of the whole token.
TEST(NeighbourList, TokenGoesOnInTheNextPiece) {
    const EachNeighbourForm forms;
    for (const Form form : forms.Forms()) {
        NeighbourList::Use(form);
        std::vector<int32_t> buffer(8, kUnwritten);
        NeighbourList list;
        NeighbourList::Slots slots{buffer.data(), 0, 8};
        const std::string first = " 12";
        const std::string second = "345x 6\n";
        const char* p = first.data();
        EXPECT_EQ(list.Read(p, first.data() + first.size(), slots), Stop::PieceEnd)
            << FormName(form);
        EXPECT_EQ(slots.next, 0) << FormName(form);
        p = second.data();
        EXPECT_EQ(list.Read(p, second.data() + second.size(), slots), Stop::LineEnd)
            << FormName(form);
        EXPECT_EQ(p, second.data() + 6) << FormName(form);
        ASSERT_EQ(slots.next, 2) << FormName(form);
        EXPECT_EQ(buffer[0], 12344) << FormName(form);
        EXPECT_EQ(buffer[1], 5) << FormName(form);
    }
}

} // namespace
