// The quick path's ways of reading neighbour lists and short coordinates, each against the
// general path: the same model, error kind, line and coordinate for every input.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/GraphText.h"
#include "core/LayoutParser.h"
#include "core/LayoutReader.h"
#include "core/NeighbourList.h"
#include "core/WorkerPool.h"

#include "EscapedText.h"
#include "LayoutOutcome.h"
#include "NeighbourForms.h"

using Form = NeighbourList::Form;
using namespace std::string_literals;

namespace {

// A byte at a time: no line ends in the piece where it starts, so all take the general path.
Outcome LoadGeneral(const std::string& text) {
    return LoadInPieces(text, 1);
}

// The quick path in `lists`, whole and in parallel chunks, against the general path; false (with
// a failure reported) where they differ.
bool SameAsGeneral(const std::string& text, Form lists, const Outcome& general) {
    NeighbourList::Use(lists);
    if (NeighbourList::InUse() != lists) {
        ADD_FAILURE() << FormName(lists) << " was not taken";
        return false;
    }
    for (const Outcome& other : {Load(text), LoadInChunks(text, 100)}) {
        if (other.result.kind != general.result.kind || other.result.line != general.result.line ||
            other.result.coordinate != general.result.coordinate || other.dump != general.dump) {
            ADD_FAILURE() << FormName(lists) << " on \"" << Escaped(text) << "\"\nquick:\n"
                          << other.dump << other.result.Message() << "\ngeneral:\n"
                          << general.dump << general.result.Message();
            return false;
        }
    }
    return true;
}

} // namespace

// The default is the best form the processor runs; the others can be chosen and are taken.
TEST(QuickPath, DefaultFormIsTheBestAvailable) {
    const EachNeighbourForm forms;
    EXPECT_TRUE(NeighbourList::Available(Form::Plain));
    EXPECT_TRUE(NeighbourList::Available(Form::Words));
    const Form best = NeighbourList::Available(Form::Avx2Blocks) ? Form::Avx2Blocks : Form::Words;
    EXPECT_EQ(NeighbourList::InUse(), best);
    NeighbourList::Use(Form::Plain);
    EXPECT_EQ(NeighbourList::InUse(), Form::Plain);
    NeighbourList::Use(Form::Words);
    EXPECT_EQ(NeighbourList::InUse(), Form::Words);
    NeighbourList::Use(Form::Avx2Blocks); // ignored where not available
    EXPECT_EQ(NeighbourList::InUse(), best);
}

// One vertex line among others, in every form: what the list or coordinates hold, where the line
// starts within a block of 64 (the blanks in front of y shift it), and whether the buffer ends
// right behind it or far enough behind for whole blocks.
struct EdgeCase {
    const char* name;
    std::string line; // "x y list", its line feed added
};

void PrintTo(const EdgeCase& c, std::ostream* os) {
    *os << c.name;
}

class QuickEdges : public ::testing::TestWithParam<EdgeCase> {};

std::string Numbers(int count, const std::string& number, const std::string& separator = " ") {
    std::string out;
    for (int k = 0; k < count; ++k)
        out += separator + number;
    return out;
}

const EdgeCase kEdgeCases[] = {
    {"OneDigit", "1.5 2.5" + Numbers(20, "3")},
    {"TwoDigits", "1.5 2.5" + Numbers(15, "42")},
    {"ThreeDigits", "1.5 2.5" + Numbers(12, "999")},
    {"FourDigits", "1.5 2.5" + Numbers(12, "1000")},
    {"FiveDigits", "1.5 2.5" + Numbers(10, "12345")},
    {"SixDigits", "1.5 2.5" + Numbers(10, "654321")},
    {"SevenDigits", "1.5 2.5" + Numbers(9, "1234567")},
    {"EightDigits", "1.5 2.5" + Numbers(9, "87654321")},
    {"NineDigits", "1.5 2.5 1 2 3 4 5 6 7 8 123456789 9 10"},
    {"TenDigits", "1.5 2.5 1 2 3 4 5 6 7 8 1234567890 9 10"},
    {"EveryLength", "1.5 2.5 1 22 333 4444 55555 666666 7777777 88888888 999999999 1000000000"},
    {"EightNines", "1.5 2.5" + Numbers(9, "99999999")},
    {"Overflow", "1.5 2.5 1 2 3 4 5 6 7 8 9 4294967297 2147483648 2147483647 11"},
    {"LongRun", "1.5 2.5 1 2 3 " + std::string(70, '7') + " 4"},
    {"Zero", "1.5 2.5" + Numbers(20, "0")},
    {"EightZeros", "1.5 2.5" + Numbers(8, "00000000")},
    {"LeadingZeros", "1.5 2.5" + Numbers(9, "0000012")},
    {"PlusSign", "1.5 2.5 1 2 3 4 5 6 7 8 +9 10 11 12"},
    {"MinusSign", "1.5 2.5 1 2 3 4 5 6 7 8 -9 10 11 12"},
    {"Tab", "1.5 2.5 1 2 3 4 5 6 7 8\t9 10 11 12"},
    {"TabFirst", "1.5 2.5\t1 2 3 4 5 6 7 8 9 10 11 12"},
    {"Comma", "1.5 2.5 1,2 3 4 5 6 7 8 9 10 11 12"},
    {"CommaAlone", "1.5 2.5 1 , 2 3 4 5 6 7 8 9 10 11 12"},
    {"DoubleBlanks", "1.5 2.5" + Numbers(12, "123", "  ")},
    {"TrailingBlanks", "1.5 2.5 1 2 3 4 5 6 7 8 9 10 11 12     "},
    {"CarriageReturn", "1.5 2.5 1 2 3 4 5 6 7 8 9 10 11 12\r"},
    {"CarriageReturnInside", "1.5 2.5 1 2 3 4 5\r6 7 8 9 10 11 12"},
    {"FormFeed", "1.5 2.5 1 2 3 4 5\f6 7 8 9 10 11 12"},
    {"VerticalTab", "1.5 2.5 1 2 3 4 5\v6 7 8 9 10 11 12"},
    {"Nul", "1.5 2.5 1 2 3 4 5"s + '\0' + "6 7 8 9 10 11 12"},
    {"Delete", "1.5 2.5 1 2 3 4 5 \x7f 6 7 8 9 10 11 12"},
    {"HighByte", "1.5 2.5 1 2 3 4 5 \xe9\x82\xbb 6 7 8 9 10 11 12"},
    {"Slash", "1.5 2.5 1 2 3 4/5 6 7 8 9 10 11 12"},
    {"LeadingSlash", "1.5 2.5 1 2 3 /4 \\5 6 7 8 9 10 11 12"},
    {"Letter", "1.5 2.5 1 2 3 4x 5 6 7 8 9 10 11 12"},
    {"Exponent", "1.5 2.5 1 2 3 4e5 6 7 8 9 10 11 12"},
    {"Empty", "1.5 2.5"},
    {"EmptyWithBlanks", "1.5 2.5" + std::string(80, ' ')},
    {"ManyBlocks", "1.5 2.5" + Numbers(40, "7654321")},
    {"PointCoordinates", "566.5616 745.7818 1 2 3 4 5 6 7 8 9 10 11 12"},
    {"ShortPoint", ".5 5. 1 2 3 4 5 6 7 8 9 10 11 12"},
    {"PointAlone", ". 5 1 2 3 4 5 6 7 8 9 10 11 12"},
    {"PointOnly", "5 . 1 2 3 4 5 6 7 8 9 10 11 12"},
    {"NoPoint", "566 745 1 2 3 4 5 6 7 8 9 10 11 12"},
    {"SevenBeforePoint", "1234567.5 7654321. 1 2 3 4 5 6 7 8 9 10 11 12"},
    {"SevenAfterPoint", "0.1234567 .7654321 1 2 3 4 5 6 7 8 9 10 11 12"},
    {"NineLong", "12345678.9 1.23456789 1 2 3 4 5 6 7 8 9 10 11 12"},
    {"TwoPoints", "1.2.3 4..5 1 2 3 4 5 6 7 8 9 10 11 12"},
    {"ZerosAroundPoint", "0000.0000 000.0001 1 2 3 4 5 6 7 8 9 10 11 12"},
    {"NegativeCoordinates", "-566.5616 -0.0 1 2 3 4 5 6 7 8 9 10 11 12"},
    {"PlusCoordinates", "+566.5616 +.5 1 2 3 4 5 6 7 8 9 10 11 12"},
    {"ExponentCoordinates", "1.5e3 2.5E-2 1 2 3 4 5 6 7 8 9 10 11 12"},
    {"ExponentRightBehind", "1.5e 2.e+ 1 2 3 4 5 6 7 8 9 10 11 12"},
    {"HugeCoordinate", "1e999 2.5 1 2 3 4 5 6 7 8 9 10 11 12"},
    {"SlashCoordinates", "1.5/2 /2.5 1 2 3 4 5 6 7 8 9 10 11 12"},
    {"CommaCoordinates", "1.5,2.5 3.5 1 2 3 4 5 6 7 8 9 10 11 12"},
    {"TabCoordinates", "1.5\t2.5\t1 2 3 4 5 6 7 8 9 10 11 12"},
    {"CoordinateThenCr", "1.5 2.5\r 1 2 3 4 5 6 7 8 9 10 11 12"},
    {"CoordinateThenNul", "1.5 2.5"s + '\0' + " 1 2 3 4 5 6 7 8 9 10 11 12"},
    {"CoordinateThenHighByte", "1.5\xe9 2.5 1 2 3 4 5 6 7 8 9 10 11 12"},
    {"LetterInCoordinate", "1.5x 2.5 1 2 3 4 5 6 7 8 9 10 11 12"},
    {"MissingY", "1.5"},
    {"NineDigitCoordinates", "123456789 987654321 1 2 3 4 5 6 7 8 9 10 11 12"},
};

// The line is the second of three vertex lines; the third line and what follows keep it away
// from the buffer's end, unless `atEnd` makes it the last one with nothing behind it.
std::string CaseText(const std::string& line, int shift, bool atEnd, int32_t m) {
    // The blanks go in front of y's token where the line has one, else in front of the line.
    std::string shifted = line;
    const std::size_t blank = line.find(' ');
    shifted.insert(blank == std::string::npos ? 0 : blank, std::string(shift, ' '));
    std::string text = "3 " + std::to_string(m) + "\n7 8 3 2\n" + shifted + "\n";
    text += atEnd ? "9 10 1\n" : "9 10 1 2 3 4 5 6 7 8\n" + std::string(80, '%');
    return text;
}

TEST_P(QuickEdges, MatchEachFormAgainstTheGeneralPath) {
    const EachNeighbourForm forms;
    for (const int32_t m : {1000, 10}) { // room, or 2m reached inside the line
        for (int shift = 0; shift < 64; ++shift) {
            for (const bool atEnd : {false, true}) {
                const std::string text = CaseText(GetParam().line, shift, atEnd, m);
                const Outcome general = LoadGeneral(text);
                for (const Form lists : forms.Forms())
                    if (!SameAsGeneral(text, lists, general))
                        return;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(QuickPath, QuickEdges, ::testing::ValuesIn(kEdgeCases),
                         [](const auto& param) { return std::string(param.param.name); });

// Some outcomes the table must reach, so that the comparison above is about them.
TEST(QuickPath, EdgeCasesReadAsTheFormatSays) {
    const EachNeighbourForm forms;
    for (const Form lists : forms.Forms()) {
        NeighbourList::Use(lists);
        const std::string tail = "\n" + std::string(80, '%');
        EXPECT_EQ(
            Load("1 9\n566.5616 745.7818 1 22 333 4444 55555 666666 7777777 88888888" + tail).dump,
            "1 9\n566.5616 745.7818 0 0 21 332 4443 55554 666665 7777776 88888887\n")
            << FormName(lists);
        EXPECT_EQ(Load("1 9\n.5 5. 0 00000000 123456789 +7 4294967297 -3 2/9" + tail).dump,
                  "1 9\n0.5 5 0 -1 -1 123456788 6 2147483647 -4 1\n")
            << FormName(lists);
        const Outcome limit = Load("1 3\n1.5 2.5" + Numbers(30, "5") + tail);
        EXPECT_EQ(limit.result.kind, LayoutErrorKind::TooManyNeighbours) << FormName(lists);
        EXPECT_EQ(limit.result.line, 2) << FormName(lists);
    }
}

// Random lists of the usual form with the odd token among them, over many lines so that blocks
// start everywhere within lines and lines end everywhere within blocks.
TEST(QuickPath, RandomListsMatchTheGeneralPath) {
    const EachNeighbourForm forms;
    std::mt19937 random(20261219);
    const auto chance = [&random](unsigned in) { return random() % in == 0; };
    const char* const odd[] = {"\t", "\r", "\f", ",", "+", "-", "/", "x", "e", "\x7f", "\xe9"};
    int compared = 0, loaded = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const int lines = 1 + static_cast<int>(random() % 40);
        std::string body;
        int neighbours = 0;
        for (int line = 0; line < lines; ++line) {
            body += std::to_string(random() % 1000) + "." + std::to_string(random() % 10000) + " " +
                    std::to_string(random() % 1000) + "." + std::to_string(random() % 10000);
            const int count = static_cast<int>(random() % 20);
            for (int k = 0; k < count; ++k) {
                body += chance(10) ? "  " : " ";
                if (chance(60))
                    body += odd[random() % std::size(odd)];
                const unsigned digits = 1 + (chance(20) ? random() % 12 : random() % 7);
                for (unsigned d = 0; d < digits; ++d)
                    body += static_cast<char>('0' + random() % 10);
                ++neighbours;
            }
            body += chance(80) ? " \n" : "\n";
        }
        // Now and then 2m falls inside the lines.
        const int m = chance(4) ? static_cast<int>(random() % (neighbours + 1)) / 2 : neighbours;
        std::string text = std::to_string(lines) + " " + std::to_string(m) + "\n" + body;
        if (chance(2))
            text += std::string(random() % 100, '%');
        const Outcome general = LoadGeneral(text);
        ++compared;
        loaded += general.result ? 1 : 0;
        for (const Form lists : forms.Forms())
            if (!SameAsGeneral(text, lists, general))
                return;
    }
    EXPECT_GT(loaded, compared / 4);
    EXPECT_LT(loaded, compared * 9 / 10);
}
