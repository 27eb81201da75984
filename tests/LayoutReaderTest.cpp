/*
 * Tests a reader of graph text files in two ways: against expected dumps, errors and messages, and
 * against itself, since the same bytes must give the same outcome read whole, in pieces, in
 * parallel chunks or from a file. Tables of cases feed parameterised tests, which check one
 * whole-buffer read and pass it to ExpectSameEverywhere as the reference for the other ways.
 * Generated inputs come from fixed seeds, with a serial read as the reference. Files are written
 * to one temporary folder shared by the tests, and a failed read must leave a loaded graph as it
 * was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/GraphText.h"
#include "core/LayoutParser.h"
#include "core/LayoutReader.h"
#include "core/WorkerPool.h"

#include "EscapedText.h"
#include "LayoutOutcome.h"

using namespace std::string_literals;

// A failed allocation is an error the reader reports; under the address sanitizer malloc must
// return null for that, as it does without it, instead of ending the process; the same under
// the thread sanitizer.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
#endif
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options() {
    return "allocator_may_return_null=1";
}
#endif

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// A folder of the source tree: from the environment (ctest), else as the build knew it.
std::string SourceDir(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    // A variable that is set but empty counts as unset, so an empty value gives the fallback and
    // not a path that starts at the root.
    return value && *value ? value : fallback;
}
std::string SamplesDir() {
    return SourceDir("QUORIMAP_SAMPLES", QUORIMAP_SAMPLES_DIR);
}
std::string TestDataDir() {
    return SourceDir("QUORIMAP_TEST_DATA", QUORIMAP_TEST_DATA_DIR);
}

// A folder of its own under $TMPDIR (or /tmp), made on first use and removed at exit.
struct TempFolder {
    // Runs once when the folder object is built. mkdtemp replaces the six X's in the string
    // itself, so it gets the writable buffer of `pattern`, and the same string is then the name of
    // the new folder. An empty path records that no folder could be made.
    std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/layoutXXXXXX";
        return ::mkdtemp(pattern.data()) ? pattern : std::string();
    }();
    // The overload with an error code is used because an exception leaving a destructor would end
    // the process. Nothing is removed when the path is empty, that is when no folder was made.
    ~TempFolder() {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};
std::string TempDir() {
    // A local static is built on the first call and destroyed at normal exit, so the tests of one
    // process share the folder. Each file in it therefore needs its own name, unless it may be
    // overwritten.
    static const TempFolder folder;
    // Without a folder of its own the test writes to the current one, which the destructor leaves
    // alone.
    return folder.path.empty() ? "." : folder.path;
}

// Writes the bytes as they are and returns the path. A second call with the same name replaces the
// earlier file.
std::string WriteTemp(const std::string& name, const std::string& text) {
    const std::string path = TempDir() + "/" + name;
    // Binary mode keeps line ends and NULs unchanged. The stream is a temporary, so it is flushed
    // and closed at the end of this statement, before a caller opens the path for reading.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Every case is checked seven ways: whole buffer, file, two ways of cutting it in pieces and
// three chunk sizes of the parallel parse. The file is read over a graph already loaded, which
// a failed read must leave untouched.
void ExpectSameEverywhere(const std::string& text, const Outcome& whole) {
    // A piece of 1 splits every line and every multi-byte mark, a piece of 3 puts the cuts at
    // changing places within tokens, and a piece of 64 holds several short lines at once.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
        // Pieces of 3 pass false as the third argument, the same form that
        // LargestVertexCountIsAnError uses for its unsized load, so each case in the tables runs
        // with both values of it.
        const Outcome o = LoadInPieces(text, piece, piece != 3);
        EXPECT_EQ(o.result.kind, whole.result.kind) << "pieces of " << piece;
        EXPECT_EQ(o.result.line, whole.result.line) << "pieces of " << piece;
        EXPECT_EQ(o.result.coordinate, whole.result.coordinate) << "pieces of " << piece;
        // For a rejected text this compares the dump of a graph that was not loaded, which is why
        // Rejects passes "<empty>" as the reference dump.
        EXPECT_EQ(o.dump, whole.dump) << "pieces of " << piece;
    }
    // Chunks of 1 and 5 bytes are shorter than most vertex lines, so a line has to be read whole
    // although chunk bounds fall inside it.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{5}, std::size_t{64}}) {
        const Outcome o = LoadInChunks(text, chunk);
        EXPECT_EQ(o.result.kind, whole.result.kind) << "chunks of " << chunk;
        EXPECT_EQ(o.result.line, whole.result.line) << "chunks of " << chunk;
        EXPECT_EQ(o.result.coordinate, whole.result.coordinate) << "chunks of " << chunk;
        EXPECT_EQ(o.dump, whole.dump) << "chunks of " << chunk;
    }
    static const std::string kLoaded = "2 1\n7 8 2\n9 10 1\n";
    GraphModel g;
    // A failed ASSERT in a helper ends the helper and not the calling test, so only the file
    // comparison below would be left out.
    ASSERT_TRUE(ReadLayoutBuffer(kLoaded.data(), kLoaded.size(), g));
    const std::string before = Dump(g);
    const LayoutReadResult r = ReadLayoutFile(WriteTemp("same.layout", text).c_str(), g);
    EXPECT_EQ(r.kind, whole.result.kind) << "from a file";
    EXPECT_EQ(r.line, whole.result.line) << "from a file";
    EXPECT_EQ(r.coordinate, whole.result.coordinate) << "from a file";
    // On success the new graph must have replaced the old one completely; on failure the dump must
    // equal the one taken before the read.
    EXPECT_EQ(Dump(g), r ? whole.dump : before) << "from a file";
}

// ---------------------------------------------------------------------------------------------
// Files that load

struct LoadCase {
    // Becomes part of the test's name, where gtest takes only letters, digits and underscores, and
    // must be unique within its table.
    const char* name;
    std::string text;
    // The header's two numbers, then for each vertex its x, y, own index from 0 and neighbours
    // less one. The vertex line "0 0 2 4 3" as the first one gives "0 0 0 1 3 2".
    std::string dump;
};

// gtest finds this overload through the argument's type and prints the name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class Loads : public ::testing::TestWithParam<LoadCase> {};

TEST_P(Loads, GivesTheModel) {
    const LoadCase& c = GetParam();
    const Outcome o = Load(c.text);
    // The dump of a failed load would say little, so the test stops here with the reader's own
    // message.
    ASSERT_TRUE(o.result) << o.result.Message();
    EXPECT_EQ(o.dump, c.dump);
    ExpectSameEverywhere(c.text, o);
}

// The comment line takes 27 bytes and the header 4, so kSquare.substr(31) is the four vertex lines
// alone; cases that bring their own header depend on that offset. The lists hold 3 + 2 + 3 + 2 =
// 10 numbers, exactly 2m for m = 5.
const std::string kSquare = "% square with one diagonal\n"
                            "4 5\n"
                            "0 0 2 4 3\n"
                            "1 0 1 3\n"
                            "1 1 2 4 1\n"
                            "0 1 3 1\n";
// Neighbours stay in the order of the file and are not sorted: the first vertex lists 2 4 3, and
// the dump has 1 3 2.
const std::string kSquareDump = "4 5\n"
                                "0 0 0 1 3 2\n"
                                "1 0 1 0 2\n"
                                "1 1 2 1 3 0\n"
                                "0 1 3 2 0\n";

// One vertex line under the header "1 6": the neighbour numbers are stored as they come.
std::string One(const std::string& line) {
    // With m = 6 the line may hold up to 12 neighbours before the count becomes an error, and
    // numbers above n = 1 are kept.
    return "1 6\n" + line + "\n";
}

// Built after kSquare and kSquareDump, which it copies, so it has to stay below them. Texts with a
// NUL inside carry the `s` suffix, as a plain literal would end there. The limits show the
// subtraction of one: 2147483648 becomes 2147483647 and still fits, so it is not cut to 32 bits
// first, while -2147483648 has nothing below it and stays. A neighbour token without a number is
// skipped, but a coordinate token without one reads as 0.
const LoadCase kLoadCases[] = {
    {"SquareExample", kSquare, kSquareDump},
    {"CrLfGivesTheSameGraph",
     "% square with one diagonal\r\n4 5\r\n0 0 2 4 3\r\n1 0 1 3\r\n1 1 2 4 1\r\n0 1 3 1\r\n",
     kSquareDump},
    {"LastLineWithoutLineFeed", "4 5\n0 0 2 4 3\n1 0 1 3\n1 1 2 4 1\n0 1 3 1", kSquareDump},
    {"LinesAfterTheLastVertexLineAreNotRead",
     kSquare + "garbage that is never read\n\n5 5 5\n\x00\xff"s, kSquareDump},
    {"ByteOrderMarkSkipped", "\xEF\xBB\xBF" + kSquare, kSquareDump},
    {"HeaderWithBlanksBeforeAndTextAfter", "%\n \t 4 \t5 edges, more text\n" + kSquare.substr(31),
     kSquareDump},
    {"HeaderWithLeadingZerosAndSigns", "+0004 00005\n" + kSquare.substr(31), kSquareDump},
    {"HeaderSignRightBehindN", "4+5\n" + kSquare.substr(31), kSquareDump},
    {"CommentLinesOnlyBeforeTheHeader", "%a\n%b\r\n%\n2 1\n0 0 2\n% note\n",
     "2 1\n0 0 0 1\n0 0 1\n"},

    // The sample vertex lines (the gap in the first one is a tab)
    {"SampleLine1", One("1.5,  -2e1\t3/0.7, 4"), "1 6\n1.5 -20 0 2 3\n"},
    {"SampleLine2", One(", 1, 2, 3"), "1 6\n1 2 0 2\n"},
    {"SampleLine3", One("0 0 2/0.5 3\\1"), "1 6\n0 0 0 1 2\n"},
    {"SampleLine4", One("1 2 3.7"), "1 6\n1 2 0 2\n"},
    {"SampleLine5", One("0,0 2"), "1 6\n0 2 0\n"},
    {"SampleLine6", One("% note"), "1 6\n0 0 0\n"},

    // The model's own edge cases
    {"NoNeighbours", "1 0\n3 4\n", "1 0\n3 4 0\n"},
    {"EdgesListedAtOneEndOnly", "3 2\n0 0 2 3\n1 0\n2 0\n", "3 2\n0 0 0 1 2\n1 0 1\n2 0 2\n"},
    {"RepeatedAndSelfNeighboursKept", "2 2\n0 0 2 2 1\n1 1\n", "2 2\n0 0 0 1 1 0\n1 1 1\n"},

    // Coordinates, read like atof but decimal only
    {"CoordTrailingPoint", One("1. -1."), "1 6\n1 -1 0\n"},
    {"CoordLeadingPoint", One(".5 -.25"), "1 6\n0.5 -0.25 0\n"},
    {"CoordPlusSign", One("+1 +2.5e1"), "1 6\n1 25 0\n"},
    {"CoordIncompleteExponent", One("1e 2e+"), "1 6\n1 2 0\n"},
    {"CoordNegativeZero", One("-0 -0.0e5"), "1 6\n-0 -0 0\n"},
    {"CoordInfNanHexAreZero", One("inf nan"), "1 6\n0 0 0\n"},
    {"CoordHexReadsLeadingZero", One("0x1p3 0X10"), "1 6\n0 0 0\n"},
    {"CoordNoNumberIsZero", One("abc - 3"), "1 6\n0 0 0 2\n"},
    {"CoordSecondSignIsNoNumber", One("+-1 -+1"), "1 6\n0 0 0\n"},
    {"CoordUnderflowIsSignedZero", One("1e-400 -1e-400"), "1 6\n0 -0 0\n"},
    {"CoordSubnormal", One("4e-320 2.4703282292062328e-324"), "1 6\n4e-320 5e-324 0\n"},
    {"CoordLargestFinite", One("1.7976931348623157e308 -1.7976931348623157e308"),
     "1 6\n1.7976931348623157e+308 -1.7976931348623157e+308 0\n"},
    {"CoordTextAfterNumberIgnored", One("1.5e3x 12abc"), "1 6\n1500 12 0\n"},
    {"CoordCountedPieceOnly", One("//2.5/9 \\3\\4"), "1 6\n2.5 3 0\n"},
    {"CoordOnlySlashesIsZero", One("/ \\\\"), "1 6\n0 0 0\n"},
    {"CoordCommaJoinsToOneToken", One("1,5 2"), "1 6\n1 2 0\n"},
    {"CoordRoundsCorrectly", One("0.1 9007199254740993"), "1 6\n0.1 9007199254740992 0\n"},
    // The short decimal's bounds: 19 digits, 2^53, a 20-digit number beyond 64 bits. Each
    // also with room behind it, where the eight-digits-at-a-time form reads it.
    {"CoordTwentyDigitsBeyond64Bits", One("18446744073709551617 -18446744073709551617"),
     "1 6\n18446744073709551616 -18446744073709551616 0\n"},
    {"CoordTwentyDigitsWithRoomBehind",
     One("18446744073709551617 -18446744073709551617 \x80 room for eight-digit loads"),
     "1 6\n18446744073709551616 -18446744073709551616 0\n"},
    {"CoordNineteenAndTwentyDigits", One("1234567890123456789 00000000000000000001"),
     "1 6\n1234567890123456768 1 0\n"},
    {"CoordNineteenDigitsSmallValue", One("0000000000000000001 000000000000000000.1"),
     "1 6\n1 0.1 0\n"},
    {"CoordAtTwoToThe53", One("9007199254740.992 9007199254740992"),
     "1 6\n9007199254740.992 9007199254740992 0\n"},
    {"CoordJustAboveTwoToThe53", One("90071992547409.93 9007199254.740993"),
     "1 6\n90071992547409.94 9007199254.740993 0\n"},
    {"CoordJustAboveTwoToThe53WithRoomBehind",
     One("90071992547409.93 9007199254.740993 \x80 room for eight-digit loads"),
     "1 6\n90071992547409.94 9007199254.740993 0\n"},
    {"CoordManyDigits", One("3.14159265358979323846264338327950288 1e0000000000000000000001"),
     "1 6\n3.141592653589793 10 0\n"},
    {"CoordNonAsciiAndControlAreTokens", One("\x01 \xe4\xb8\xad 5"), "1 6\n0 0 0 4\n"},

    // Neighbour numbers, read like "%d"
    {"NeighbourSigns", One("0 0 +2 -1 0"), "1 6\n0 0 0 1 -2 -1\n"},
    {"NeighbourTextAfterDigits", One("0 0 2abc 3.9 4,5"), "1 6\n0 0 0 1 2 3\n"},
    {"NeighbourWithoutNumberSkipped", One("0 0 abc 2 - + / x5 3"), "1 6\n0 0 0 1 2\n"},
    {"NeighbourCountedPiece", One("0 0 //3/4 \\5"), "1 6\n0 0 0 2 4\n"},
    {"NeighbourLimits", One("0 0 2147483647 2147483648 -2147483647 -2147483648"),
     "1 6\n0 0 0 2147483646 2147483647 -2147483648 -2147483648\n"},
    {"NeighbourBeyond32BitsSaturates", One("0 0 99999999999 -99999999999 0000000000000000000002"),
     "1 6\n0 0 0 2147483647 -2147483648 1\n"},

    // Where the neighbour list ends
    {"ListEndsAtByte0x80", One("0 0 2 \x80 3"), "1 6\n0 0 0 1\n"},
    {"ListEndsAtByte0x80WithRoomBehind", One("0 0 2 \x80 3 4 5 6 7 8 9 10 11 12"),
     "1 6\n0 0 0 1\n"},
    {"ByteBelow0x80DoesNotEndTheList", One("0 0 2 \x7f 3"), "1 6\n0 0 0 1 2\n"},
    {"FormFeedThenBlankEndsY", "1 0\n5 6\f 7\n", "1 0\n5 6 0\n"},
    {"FormFeedThenBlankEndsANeighbour", One("0 0 2\f 3"), "1 6\n0 0 0 1\n"},
    {"ListEndsAtNonAsciiNote", One("0 0 2 3 \xe9\x82\xbb\xe5\xb1\x85 4"), "1 6\n0 0 0 1 2\n"},
    {"ListEndsAtControlCharacter", One("0 0 2 \x01 3"), "1 6\n0 0 0 1\n"},
    {"ListEndsAtLoneCarriageReturn", "1 6\n0 0 2\r3 4\n", "1 6\n0 0 0 1\n"},
    {"ListEndsAtVerticalTab", "1 6\n0 0 2 \v3\n", "1 6\n0 0 0 1\n"},
    {"DeleteDoesNotEndTheList", One("0 0 \x7f 2 3\x7f"), "1 6\n0 0 0 1 2\n"},
    {"ControlInsideTokenDoesNotEndIt", One("0 0 2\x01 3"), "1 6\n0 0 0 1 2\n"},
    {"NulEndsTheLineText", "2 2\n0 0 2\0 2\n1 1 1\n"s, "2 2\n0 0 0 1\n1 1 1 0\n"},
    {"NulEndsTheHeaderText", "1 0\0 junk\n1 2\n"s, "1 0\n1 2 0\n"},
    {"LoneCarriageReturnDoesNotEndALine", "2 1\n0 0 2\r1 1\n5 5 1\n", "2 1\n0 0 0 1\n5 5 1 0\n"},
};
// The last argument turns the case's name into the end of the test's name, so a single case can be
// run with a filter such as Reader/Loads.GivesTheModel/SquareExample.
INSTANTIATE_TEST_SUITE_P(Reader, Loads, ::testing::ValuesIn(kLoadCases),
                         [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------------------
// Files that are rejected

struct ErrorCase {
    const char* name;
    std::string text;
    LayoutErrorKind kind;
    // Counted from 1 over the lines of the file, comment lines included; 0 where no line is to
    // blame. A missing vertex line is reported one past the last line there is: "1 0" without a
    // line feed gives 2.
    int64_t line;
    // The axis at fault, 'x' or 'y'. When it is left 0, the test does not compare the axis with
    // the table.
    char coordinate = 0;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class Rejects : public ::testing::TestWithParam<ErrorCase> {};

// Starts from a loaded graph, so that the rejected read has something it could damage.
TEST_P(Rejects, WithKindLineAndUntouchedGraph) {
    const ErrorCase& c = GetParam();
    GraphModel g;
    ASSERT_TRUE(ReadLayoutBuffer(kSquare.data(), kSquare.size(), g));
    // The address of the array is kept as well as its contents: a failed read must not even swap
    // in a new array with equal values.
    const double* xs = g.X();
    const LayoutReadResult r = ReadLayoutBuffer(c.text.data(), c.text.size(), g, "bad.layout");
    EXPECT_FALSE(r);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.line, c.line);
    // The other ways of reading are still held to whatever axis this read reported, through
    // ExpectSameEverywhere.
    if (c.coordinate) {
        EXPECT_EQ(r.coordinate, c.coordinate);
    }
    EXPECT_EQ(r.path, "bad.layout");
    EXPECT_EQ(g.X(), xs);
    EXPECT_EQ(Dump(g), kSquareDump);
    EXPECT_NE(r.Message().find("“bad.layout”"), std::string::npos) << r.Message();
    if (c.line > 0) {
        EXPECT_NE(r.Message().find("第 " + std::to_string(c.line) + " 行"), std::string::npos)
            << r.Message();
    }
    // The result just checked is the reference for the other ways. "<empty>" is what their fresh
    // graphs must dump after a failure; the read from a file compares with its own earlier graph
    // instead.
    ExpectSameEverywhere(c.text, Outcome{r, "<empty>"});
}

const ErrorCase kErrorCases[] = {
    {"EmptyFile", "", LayoutErrorKind::NoHeader, 0},
    {"OnlyComments", "% a\n%b\n%c", LayoutErrorKind::NoHeader, 0},
    {"OnlyByteOrderMark", "\xEF\xBB\xBF", LayoutErrorKind::NoHeader, 0},
    {"PartOfAByteOrderMarkIsText", "\xEF\xBB", LayoutErrorKind::BadHeader, 1},
    {"BlankHeader", "%\n\n0 0\n", LayoutErrorKind::BadHeader, 2},
    {"HeaderOneNumber", "4\n0 0\n", LayoutErrorKind::BadHeader, 1},
    {"HeaderCommaBetween", "4,5\n", LayoutErrorKind::BadHeader, 1},
    {"HeaderWord", "n=4 m=5\n", LayoutErrorKind::BadHeader, 1},
    {"HeaderSignAlone", "- 4 5\n", LayoutErrorKind::BadHeader, 1},
    {"HeaderNumbersOnTwoLines", "4\n5\n", LayoutErrorKind::BadHeader, 1},
    {"HeaderNulBeforeM", "4 \0 5\n"s, LayoutErrorKind::BadHeader, 1},
    {"HeaderNBeyond32Bits", "2147483648 0\n", LayoutErrorKind::BadHeader, 1},
    {"HeaderMBeyond32Bits", "1 2147483648\n", LayoutErrorKind::BadHeader, 1},
    {"HeaderFarBeyond32Bits", "1 99999999999999999999999\n", LayoutErrorKind::BadHeader, 1},
    {"HeaderNegativeBeyond32Bits", "-2147483649 0\n", LayoutErrorKind::BadHeader, 1},
    {"NZero", "0 0\n", LayoutErrorKind::BadCounts, 1},
    {"NMostNegative", "-2147483648 0\n", LayoutErrorKind::BadCounts, 1},
    {"MNegative", "1 -1\n0 0\n", LayoutErrorKind::BadCounts, 1},
    {"MNegativeRightBehindN", "%\n1-1\n0 0\n", LayoutErrorKind::BadCounts, 2},
    {"SlotsBeyond32Bits", "1 1073741824\n0 0\n", LayoutErrorKind::TooLarge, 1},
    {"SlotsBeyond32BitsLargest", "2147483647 2147483647\n", LayoutErrorKind::TooLarge, 1},
    {"FileEndsAfterHeader", "1 0", LayoutErrorKind::MissingVertexLine, 2},
    {"FileEndsBeforeLastVertexLine", "3 0\n0 0\n1 1\n", LayoutErrorKind::MissingVertexLine, 4},
    {"FileEndsAfterComments", "%\n%\n2 0\n0 0", LayoutErrorKind::MissingVertexLine, 5},
    {"BlankVertexLine", "2 0\n0 0\n\n", LayoutErrorKind::MissingCoordinate, 3, 'x'},
    {"SeparatorsOnly", "1 0\n ,\t,", LayoutErrorKind::MissingCoordinate, 2, 'x'},
    {"NoY", "2 0\n0 0\n5\n", LayoutErrorKind::MissingCoordinate, 3, 'y'},
    {"NoYBeforeCarriageReturn", "1 0\n5 \r\n", LayoutErrorKind::MissingCoordinate, 2, 'y'},
    {"CarriageReturnBeforeY", "1 0\n5 \r 6\n", LayoutErrorKind::MissingCoordinate, 2, 'y'},
    {"VerticalTabBeforeX", "1 0\n\v5 6\n", LayoutErrorKind::MissingCoordinate, 2, 'x'},
    {"FormFeedBetweenXAndY", "1 0\n5\f6\n", LayoutErrorKind::MissingCoordinate, 2, 'y'},
    {"FormFeedThenBlankEndsX", "1 0\n5\f 6\n", LayoutErrorKind::MissingCoordinate, 2, 'y'},
    {"NulBeforeY", "1 0\n5 \0 6\n"s, LayoutErrorKind::MissingCoordinate, 2, 'y'},
    {"NulAtLineStart", "1 0\n\0 5 6\n"s, LayoutErrorKind::MissingCoordinate, 2, 'x'},
    {"XNotFinite", "2 0\n0 0\n1e999 0\n", LayoutErrorKind::BadCoordinate, 3, 'x'},
    {"YNotFinite", "1 0\n0 -1.8e308\n", LayoutErrorKind::BadCoordinate, 2, 'y'},
    {"YNotFiniteFromDigits", "1 0\n0 1" + std::string(400, '0') + "\n",
     LayoutErrorKind::BadCoordinate, 2, 'y'},
    {"MoreThanTwoMNeighbours", "2 1\n0 0 2 2\n0 0 1\n", LayoutErrorKind::TooManyNeighbours, 3},
    {"OutOfRangeNumbersCount", "2 1\n0 0 0 -5 7\n0 0\n", LayoutErrorKind::TooManyNeighbours, 2},
    {"NeighboursWhenMIsZero", "1 0\n0 0 1\n", LayoutErrorKind::TooManyNeighbours, 2},
};
INSTANTIATE_TEST_SUITE_P(Reader, Rejects, ::testing::ValuesIn(kErrorCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The quick path against the general one, on generated vertex lines: numbers of 1 to 25 digits
// in the forms the format knows, and every byte as a separator candidate. Read whole, every
// line whose line feed lies in the buffer goes through the quick path; fed a byte at a time, no
// line ends in the piece where it starts, so every line goes through the general path.
TEST(Reader, QuickPathMatchesTheGeneralPath) {
    // The fixed seed gives the same numbers in each run, so a mismatch can be reproduced.
    std::mt19937 random(20261218);
    // True about once in `in` draws. Each call takes a number from the generator, so adding or
    // removing a call changes all the text generated after it.
    const auto chance = [&random](unsigned in) { return random() % in == 0; };
    // Appends one token: perhaps a slash, a sign, digits with or without a point, an exponent, and
    // text behind it. Tokens for coordinates and neighbours are not told apart, so neighbours get
    // points and exponents too.
    const auto number = [&](std::string& out) {
        if (chance(10))
            out += chance(2) ? "/" : "\\";
        if (chance(4))
            out += chance(3) ? '+' : '-';
        const unsigned digits = 1 + random() % 25;
        // The point is written in front of digit number `point`. With 3 digits, 0 gives ".123" and
        // 2 gives "12.3", while 3 and 4 are never reached by the loop and leave the point out.
        const unsigned point = chance(3) ? random() % (digits + 1) : digits + 1;
        for (unsigned d = 0; d < digits; ++d) {
            if (d == point)
                out += '.';
            // The first digit is usually 1 to 9, so that most numbers use their full length; about
            // one in eight may start with a zero.
            out +=
                static_cast<char>('0' + (d == 0 && !chance(8) ? 1 + random() % 9 : random() % 10));
        }
        if (chance(8)) {
            out += chance(2) ? 'e' : 'E';
            if (chance(2))
                out += chance(2) ? '+' : '-';
            // Draws 0 to 3 digits, so an exponent may be left incomplete, as in "1e" or "1e+", or
            // be large enough to leave the range of a double.
            for (unsigned d = random() % 4; d > 0; --d)
                out += static_cast<char>('0' + random() % 10);
        }
        if (chance(12))
            out += chance(2) ? "/7" : "x";
    };
    int compared = 0, loaded = 0;
    // Goes through every byte value, the line feed, digits and signs among them. Some of these
    // separate nothing, or break the line, and both paths must agree on that as well.
    for (int separator = 0; separator < 256; ++separator) {
        for (int trial = 0; trial < 8; ++trial) {
            // With m = 30 there is room for 60 neighbours. The three lines hold at most 27 tokens
            // together, so the neighbour limit does not hide other differences.
            std::string text = "3 30\n";
            for (int line = 0; line < 3; ++line) {
                const unsigned tokens = 2 + random() % 8;
                for (unsigned t = 0; t < tokens; ++t) {
                    // The first token has something in front of it only about one time in four, so
                    // that most lines begin with a number.
                    if (t > 0 || chance(4)) {
                        const unsigned kind = random() % 4;
                        // Half of the gaps use the byte under test. A quarter are a blank, and the
                        // rest are the tail of ", \t" from position 0, 1 or 2, so the last of them
                        // is a lone tab.
                        text += kind < 2    ? std::string(1, static_cast<char>(separator))
                                : kind == 2 ? std::string(" ")
                                            : std::string(", \t").substr(random() % 3);
                    }
                    number(text);
                }
                text += chance(8) ? "\r\n" : "\n";
            }
            const Outcome general = LoadInPieces(text, 1);
            ++compared;
            loaded += general.result ? 1 : 0;
            // The quick path, and the parallel parse (the quick path in chunks) as well.
            for (const Outcome& other : {Load(text), LoadInChunks(text, 1 + random() % 40)}) {
                // Compared by hand and not with EXPECT_EQ, so that a mismatch is reported once,
                // together with the text that caused it.
                if (other.result.kind != general.result.kind ||
                    other.result.line != general.result.line ||
                    other.result.coordinate != general.result.coordinate ||
                    other.dump != general.dump) {
                    ADD_FAILURE() << "separator " << separator << " in \"" << Escaped(text)
                                  << "\"\nquick or chunked:\n"
                                  << other.dump << other.result.Message() << "\ngeneral:\n"
                                  << general.dump << general.result.Message();
                    // Stops at the first mismatch, since one fault would otherwise be reported for
                    // a large part of the 2048 texts.
                    return;
                }
            }
        }
    }
    // The generator must give both outcomes often, or the comparison says little.
    EXPECT_GT(loaded, compared / 5);
    // With 256 * 8 = 2048 texts, more than 409 and fewer than 1638 must load. A change to the
    // generator that makes nearly all texts load, or fail, shows up here.
    EXPECT_LT(loaded, compared * 4 / 5);
}

// The quick list reads a number and the byte behind it in one load of eight: every length
// around that load's end, each mark behind the number, as the list's last number (the line
// feed next) or not, and with the load reaching past the input's end or not.
TEST(Reader, QuickListNumbersOfEveryLengthAndMark) {
    int compared = 0;
    for (int digits = 1; digits <= 10; ++digits) {
        // Takes the last `digits` digits: 1 gives "0", 7 gives "6543210", and 10 gives
        // "9876543210", which lies beyond 32 bits and so also tests saturation.
        const std::string number = std::string("9876543210").substr(10 - digits);
        for (const std::string mark : {" ", "\n", "\r\n", ",", "\t", "x", "/", "-", "\x7f"}) {
            const bool endsLine = mark.back() == '\n';
            for (const bool last : {false, true}) {
                // A mark that ends in a line feed closes the line itself, so the number can only
                // be the last of its list.
                if (endsLine && !last)
                    continue;
                for (const bool padded : {false, true}) {
                    std::string text = "2 9\n1 2 " + number + mark;
                    // The other marks stay on the line: either the line feed comes right behind
                    // the mark, or one more neighbour does.
                    if (!endsLine)
                        text += last ? "\n" : " 7\n";
                    // The second vertex line shows whether the first list stopped at the right
                    // byte: reading too far would change this vertex or the line of an error.
                    text += "3 4 5\n";
                    if (padded)
                        text += std::string(16, '0'); // after the last vertex line: ignored
                    const Outcome general = LoadInPieces(text, 1);
                    const Outcome quick = Load(text);
                    ++compared;
                    EXPECT_EQ(quick.result.kind, general.result.kind) << Escaped(text);
                    EXPECT_EQ(quick.result.line, general.result.line) << Escaped(text);
                    EXPECT_EQ(quick.dump, general.dump) << Escaped(text);
                }
            }
        }
    }
    // Ten lengths, seven marks both as last and not, two line ends only as last, and each with and
    // without padding: 10 * 16 * 2 = 320. The count fails if a change to the loops drops
    // combinations.
    EXPECT_EQ(compared, 10 * (7 * 2 + 2) * 2);
    // What the list's last number reads, as the general path reads it.
    EXPECT_EQ(Load("1 4\n1 2 1234567\n").dump, "1 4\n1 2 0 1234566\n");
    // Eight digits fill the load of eight bytes and leave no room for the byte behind them,
    // whereas seven digits and their line feed fit exactly.
    EXPECT_EQ(Load("1 4\n1 2 12345678 1\n").dump, "1 4\n1 2 0 12345677 0\n");
}

// Chunks are stitched by whichever thread parsed the one before them last, in any order of the
// threads: many threads over many small chunks, and each kind of fault at the start, inside and
// at the end of the vertex lines, against the serial parse.
TEST(Reader, ChunksStitchInFileOrderWhicheverThreadEndsFirst) {
    // A pool of the test's own, so that the chunks are shared among many threads whatever the
    // number of processors.
    static WorkerPool pool(8);
    std::mt19937 random(5);
    const int n = 400;
    std::vector<std::string> lines(n);
    int neighbours = 0;
    for (std::string& line : lines) {
        line = std::to_string(random() % 1000) + "." + std::to_string(random() % 100) + " -" +
               std::to_string(random() % 1000);
        // Up to five neighbours a line; the loop header counts them in `neighbours`, from which
        // the edge counts below are derived.
        for (unsigned k = random() % 6; k > 0; --k, ++neighbours)
            line += " " + std::to_string(1 + random() % n);
        line += "\n";
    }
    // Joins a header and the lines, with line number `at` replaced by `fault`. An `at` of -1
    // matches no line and leaves them all as they are.
    const auto text = [&](int vertices, int edges, int at, const std::string& fault) {
        std::string t = std::to_string(vertices) + " " + std::to_string(edges) + "\n";
        for (int i = 0; i < n; ++i)
            t += i == at ? fault : lines[static_cast<std::size_t>(i)];
        return t;
    };
    struct Case {
        const char* name;
        std::string text;
        LayoutErrorKind kind;
    };
    using K = LayoutErrorKind;
    // Half the neighbours, rounded up, so that 2m is the exact number or one more and the
    // unchanged text just loads.
    const int edges = (neighbours + 1) / 2;
    // With edges - 3 the limit lies 5 or 6 below the number of neighbours, so it is crossed near
    // the end of the text. With m = 2 the fifth neighbour crosses it, near the start, while later
    // chunks are still full of valid lines.
    std::vector<Case> cases = {
        {"loads", text(n, edges, -1, ""), K::None},
        {"fewer vertices than lines", text(n / 2, edges, -1, ""), K::None},
        {"one vertex line short", text(n + 1, edges, -1, ""), K::MissingVertexLine},
        {"2m reached late", text(n, edges - 3, -1, ""), K::TooManyNeighbours},
        {"2m reached early", text(n, 2, -1, ""), K::TooManyNeighbours},
    };
    // The first line, the second, one a third of the way in and the last: a fault in the first
    // chunk, behind its start, between other chunks, and with nothing after it.
    for (const int at : {0, 1, n / 3, n - 1}) {
        cases.push_back({"missing y", text(n, edges, at, "7\n"), K::MissingCoordinate});
        cases.push_back({"not finite", text(n, edges, at, "0 1e400 1\n"), K::BadCoordinate});
        cases.push_back({"empty line", text(n, edges, at, "\n"), K::MissingCoordinate});
    }
    for (const Case& c : cases) {
        const Outcome serial = LoadInPieces(c.text, 1);
        // Makes sure the case shows the fault it is named for; otherwise equal results below would
        // prove little about it.
        ASSERT_EQ(serial.result.kind, c.kind) << c.name;
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{9}, std::size_t{50}}) {
            // The order in which the threads finish can differ from one parse to the next, so each
            // case is parsed several times.
            for (int repeat = 0; repeat < 4; ++repeat) {
                GraphModel g;
                // Called directly and not through LoadInChunks, so that the pool above does the
                // work.
                const LayoutReadResult r = ReadLayoutBufferChunked(c.text.data(), c.text.size(), g,
                                                                   "t.layout", pool, chunk);
                ASSERT_EQ(r.kind, serial.result.kind) << c.name << ", chunks of " << chunk;
                ASSERT_EQ(r.line, serial.result.line) << c.name << ", chunks of " << chunk;
                ASSERT_EQ(r.coordinate, serial.result.coordinate) << c.name;
                ASSERT_EQ(Dump(g), serial.dump) << c.name << ", chunks of " << chunk;
            }
        }
    }
}

TEST(Reader, SkippedNeighbourTokensDoNotCountTowardTwoM) {
    // m = 1 leaves room for two neighbours, and the numbers 2 and 1 fill it. If one of the four
    // tokens without a number counted, the last neighbour would be too many.
    const Outcome o = Load("2 1\n0 0 2 x / - \x7f\n0 0 1\n");
    ASSERT_TRUE(o.result) << o.result.Message();
    EXPECT_EQ(o.dump, "2 1\n0 0 0 1\n0 0 1 0\n");
}

// "2147483647 0" cannot load: either its blocks cannot be had or the file ends first.
TEST(Reader, LargestVertexCountIsAnError) {
    // 2147483647 + 2 * 0 still fits in 32 bits, so the header passes the check of the counts.
    // Which of the two errors follows depends on how much memory the machine gives, so both are
    // accepted.
    const Outcome o = Load("2147483647 0\n0 0\n");
    EXPECT_TRUE(o.result.kind == LayoutErrorKind::TooLarge ||
                o.result.kind == LayoutErrorKind::MissingVertexLine)
        << o.result.Message();
    const Outcome unsized = LoadInPieces("2147483647 0\n0 0\n", 4096, false);
    EXPECT_TRUE(unsized.result.kind == LayoutErrorKind::TooLarge ||
                unsized.result.kind == LayoutErrorKind::MissingVertexLine)
        << unsized.result.Message();
}

// A header whose m is far larger than the file can fill still loads, and what the file lists
// fits in the blocks however densely it is written.
TEST(Reader, DenseFileWithHugeEdgeCount) {
    // 3 + 2 * 1000000000 = 2000000003 is below the 32-bit limit, so the header is valid although
    // the lines list only 3000 neighbours.
    std::string text = "3 1000000000\n";
    std::string expected = "3 1000000000\n";
    for (int i = 0; i < 3; ++i) {
        text += "0 0";
        expected += "0 0 " + std::to_string(i);
        for (int k = 0; k < 1000; ++k) {
            text += " 1";
            expected += " 0";
        }
        // The last line has no line feed, so the final number is ended by the end of the text.
        text += i < 2 ? "\n" : "";
        expected += "\n";
    }
    const Outcome o = Load(text);
    ASSERT_TRUE(o.result) << o.result.Message();
    EXPECT_EQ(o.dump, expected);
    EXPECT_EQ(LoadInPieces(text, 7).dump, expected);
}

// Two one-digit coordinates with a blank between them are the shortest vertex line: four bytes
// with the line feed, three for the last line. Five vertices in 19 bytes would overrun blocks
// sized for fewer vertices than these bytes can hold.
TEST(Reader, SmallestVertexLinesFillTheBlocks) {
    std::string text = "5 4\n";
    for (int i = 0; i < 5; ++i)
        text += "0 0" + std::string(i < 4 ? "\n" : "");
    const Outcome o = Load(text);
    ASSERT_TRUE(o.result) << o.result.Message();
    EXPECT_EQ(o.dump, "5 4\n0 0 0\n0 0 1\n0 0 2\n0 0 3\n0 0 4\n");
}

// ---------------------------------------------------------------------------------------------
// Lines and tokens of any length

TEST(Reader, VertexLineOf498CharactersIsReadWhole) {
    std::string line = "0 0";
    // Starts at 3 characters and adds 2 at a time: 247 neighbours make 3 + 2 * 247 = 497, and one
    // more pair would go past 498.
    while (line.size() + 2 <= 498)
        line += " 1";
    // The single blank added here brings the line to exactly 498 characters without adding a
    // neighbour.
    line.resize(498, ' ');
    const Outcome o = Load("1 500\n" + line + "\n");
    ASSERT_TRUE(o.result) << o.result.Message();
    EXPECT_EQ(
        o.dump, "1 500\n0 0" + std::string(" 0") + [] {
            std::string s;
            for (int i = 0; i < 247; ++i)
                s += " 0";
            return s;
        }() + "\n");
}

TEST(Reader, LongLinesAndTokensAreReadWhole) {
    // A line of several read buffers' length: 300 000 neighbours, then the next vertex.
    std::string text = "2 300000\n-1.25 2.5";
    std::string slots = "-1.25 2.5 0";
    for (int k = 0; k < 300000; ++k) {
        // Alternates a plain blank with a run of tab, comma and blank, so that gaps of different
        // lengths meet the buffer ends.
        text += k % 2 ? " 2" : "\t, 2";
        slots += " 1";
    }
    // A coordinate of 600 000 characters and a neighbour token of 600 000 characters.
    text += "\n0." + std::string(600000, '0') + "125e600001 " + std::string(600000, '0') + "1e1 " +
            std::string(600000, '0') + "1/x\n";
    // The exponent undoes the zeros: 0.125 * 10^-600000 * 10^600001 = 1.25. A reader that cut the
    // token short, or gave up on the large exponent, would get 0 or infinity. The y token is 1e1 =
    // 10, and the long neighbour is 1, stored as 0.
    const std::string expected = "2 300000\n" + slots + "\n1.25 10 1 0\n";
    const Outcome o = Load(text);
    ASSERT_TRUE(o.result) << o.result.Message();
    // Compared whole but not printed whole: a mismatch shows the tail.
    auto tail = [](const std::string& s) {
        // The smaller of the two lengths keeps the start inside the string when a dump is shorter
        // than 60 characters.
        return s.substr(s.size() - std::min<std::size_t>(s.size(), 60));
    };
    EXPECT_TRUE(o.dump == expected) << tail(o.dump);
    GraphModel g;
    const LayoutReadResult r = ReadLayoutFile(WriteTemp("long.layout", text).c_str(), g);
    ASSERT_TRUE(r) << r.Message();
    EXPECT_TRUE(Dump(g) == expected) << tail(Dump(g));
    // The gaps and numbers of the long line repeat every 6 bytes, and 4093 = 6 * 682 + 1, so each
    // cut falls one byte further along the pattern than the one before.
    const std::string pieces = LoadInPieces(text, 4093).dump;
    EXPECT_TRUE(pieces == expected) << tail(pieces);
}

TEST(Reader, LongHeaderAndCommentLines) {
    // Each long run is 1 MiB: the comment, the blanks before n, the tabs before m and the text
    // after it. n is 1 written with 21 leading zeros, so its length alone must not make it
    // overflow.
    const std::string text = "%" + std::string(1 << 20, 'c') + "\n" + std::string(1 << 20, ' ') +
                             "0000000000000000000001 " + std::string(1 << 20, '\t') + "0 " +
                             std::string(1 << 20, 'x') + "\n7 8\n";
    const Outcome o = Load(text);
    ASSERT_TRUE(o.result) << o.result.Message();
    EXPECT_EQ(o.dump, "1 0\n7 8 0\n");
    // Each run covers at least 16 pieces of 65536 bytes, so the state of the header line has to
    // carry over pieces that hold nothing but blanks or text.
    EXPECT_EQ(LoadInPieces(text, 65536).dump, o.dump);
}

// ---------------------------------------------------------------------------------------------
// Fixture files in tests/data: NAME.layout with NAME.expected, the dump or "error KIND LINE [axis]"

class Fixture : public ::testing::TestWithParam<const char*> {};

TEST_P(Fixture, ReadsAsExpected) {
    const std::string base = TestDataDir() + "/" + GetParam();
    std::ifstream in(base + ".expected", std::ios::binary);
    ASSERT_TRUE(in) << base << ".expected";
    // The parentheses around the first iterator keep this from being read as the declaration of a
    // function.
    const std::string expected((std::istreambuf_iterator<char>(in)), {});
    GraphModel g;
    const LayoutReadResult r = ReadLayoutFile((base + ".layout").c_str(), g);
    std::string got = Dump(g);
    if (!r) {
        // Builds the same form as the .expected file, line feed included, with the axis only where
        // the error has one, so that one comparison serves both kinds of fixture.
        got = "error "s + KindName(r.kind) + " " + std::to_string(r.line) +
              (r.coordinate ? " "s + r.coordinate : ""s) + "\n";
    }
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Reader, Fixture,
                         ::testing::Values("sample-lines", "notes-after-neighbours",
                                           "bom-crlf-no-final-lf", "one-end-edges-and-rest",
                                           "bad-missing-y", "bad-too-many-neighbours",
                                           "bad-not-finite"),
                         [](const auto& param) {
                             std::string name = param.param;
                             // The file names use hyphens, which gtest does not accept in test
                             // names.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// ---------------------------------------------------------------------------------------------
// Files

TEST(ReadLayoutFile, SamplesAndSecondLoadReplacesTheFirst) {
    GraphModel g;
    const std::string square = SamplesDir() + "/square.layout";
    ASSERT_TRUE(ReadLayoutFile(square.c_str(), g));
    EXPECT_EQ(Dump(g), kSquareDump);
    const std::string wheel = SamplesDir() + "/wheel-crlf.layout";
    // Reads into the graph that still holds the square. The new graph has more vertices and edges,
    // 5 and 8 against 4 and 5, so values left over from the first would show in the dump.
    const LayoutReadResult r = ReadLayoutFile(wheel.c_str(), g);
    ASSERT_TRUE(r) << r.Message();
    EXPECT_EQ(g.VertexCount(), 5);
    EXPECT_EQ(g.EdgeCount(), 8);
    EXPECT_EQ(Dump(g), "5 8\n0 0 0 1 2 3 4\n-1 -1 1 0 2 4\n1 -1 2 0 1 3\n1 1 3 0 2 4\n"
                       "-1 1 4 0 3 1\n");
}

// The generated samples list every edge at both ends: the buffer is full and symmetric.
TEST(ReadLayoutFile, GeneratedSamplesListEveryEdgeAtBothEnds) {
    for (const auto& [name, n] : {std::pair{"grid.layout", 400}, std::pair{"mesh.layout", 10000}}) {
        GraphModel g;
        const LayoutReadResult r = ReadLayoutFile((SamplesDir() + "/" + name).c_str(), g);
        ASSERT_TRUE(r) << r.Message();
        EXPECT_EQ(g.VertexCount(), n) << name;
        std::vector<std::vector<int32_t>> lists(static_cast<std::size_t>(n));
        // Each vertex takes one slot besides its neighbours, so a full buffer has n + 2m slots.
        // The sum is kept in 64 bits.
        int64_t slots = 0;
        for (int32_t i = 0; i < n; ++i) {
            slots += 1 + static_cast<int64_t>(g.Neighbours(i).size());
            for (const int32_t k : g.Neighbours(i)) {
                // These must stop the test and not just report, because the numbers are used as
                // indices into `lists` below.
                ASSERT_GE(k, 0);
                ASSERT_LT(k, n);
                lists[static_cast<std::size_t>(i)].push_back(k);
            }
        }
        // Equality means that the file lists exactly 2m neighbours; the loop below then checks
        // that each one is listed back.
        EXPECT_EQ(slots, int64_t{n} + 2 * int64_t{g.EdgeCount()}) << name;
        for (int32_t i = 0; i < n; ++i)
            for (const int32_t j : lists[static_cast<std::size_t>(i)]) {
                // For an edge i-j the list of j must hold i. The search is linear, which is fine
                // for short lists.
                const auto& back = lists[static_cast<std::size_t>(j)];
                ASSERT_NE(std::find(back.begin(), back.end(), i), back.end())
                    << name << ": " << i << "-" << j;
            }
    }
}

TEST(ReadLayoutFile, CannotOpen) {
    GraphModel g;
    ASSERT_TRUE(ReadLayoutBuffer(kSquare.data(), kSquare.size(), g));
    const std::string missing = TempDir() + "/missing.layout";
    LayoutReadResult r = ReadLayoutFile(missing.c_str(), g);
    EXPECT_EQ(r.kind, LayoutErrorKind::CannotOpen);
    EXPECT_EQ(r.line, 0);
    EXPECT_EQ(r.Message(), "无法读取文件“" + missing + "”：文件不存在。");

    // Linux lets a folder be opened for reading and fails only at the read, yet the expected kind
    // is CannotOpen and the message has to say that the path is a folder.
    r = ReadLayoutFile(TempDir().c_str(), g);
    EXPECT_EQ(r.kind, LayoutErrorKind::CannotOpen);
    EXPECT_EQ(r.Message(), "无法读取文件“" + TempDir() + "”：这是一个文件夹，不是文件。");
    // Checked after both failures, so neither of them may have touched the graph.
    EXPECT_EQ(Dump(g), kSquareDump);
}

// A file that opens but cannot be read: the process's own memory at address 0.
TEST(ReadLayoutFile, ReadFailed) {
    GraphModel g;
    ASSERT_TRUE(ReadLayoutBuffer(kSquare.data(), kSquare.size(), g));
    const LayoutReadResult r = ReadLayoutFile("/proc/self/mem", g);
    // Some environments forbid opening this file; the read error cannot be provoked there, so the
    // test is skipped and not failed.
    if (r.kind == LayoutErrorKind::CannotOpen)
        GTEST_SKIP() << "/proc/self/mem cannot be opened here";
    EXPECT_EQ(r.kind, LayoutErrorKind::ReadFailed);
    EXPECT_EQ(r.systemError, EIO);
    EXPECT_EQ(r.Message(), "无法读取文件“/proc/self/mem”：读取文件时出错。");
    EXPECT_EQ(Dump(g), kSquareDump);
}

TEST(ReadLayoutFile, NoAccess) {
    // File permissions do not stop root, so the read would succeed and the expected error would
    // not appear.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may read any file";
    const std::string path = WriteTemp("locked.layout", kSquare);
    // Taken away only after the text is written. Removing the file at exit needs rights on the
    // folder, not on the file.
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    GraphModel g;
    const LayoutReadResult r = ReadLayoutFile(path.c_str(), g);
    EXPECT_EQ(r.kind, LayoutErrorKind::CannotOpen);
    EXPECT_NE(r.Message().find("权限"), std::string::npos);
    // This graph was never loaded, and the failed read must not make it look loaded.
    EXPECT_FALSE(g.IsLoaded());
}

// Files large enough for the parallel parse (with more than one thread) against the serial
// parse of the same bytes: a graph, and faults late in the file, each at its own line.
TEST(ReadLayoutFile, LargeFilesReadAsTheSerialParseReadsThem) {
    std::mt19937 random(7);
    const int n = 160000;
    std::string lines;
    for (int i = 0; i < n; ++i) {
        lines += std::to_string(random() % 100000) + "." + std::to_string(random() % 1000) + " " +
                 std::to_string(random() % 1000) + "e-1";
        // At most 6 neighbours a line, so the 8n allowed by m = 4n are never reached. Only the
        // case with m = n, which allows 2n, fails on their number, as the lines average about 3n.
        for (unsigned k = random() % 7; k > 0; --k)
            lines += " " + std::to_string(1 + random() % n);
        // Every thousandth line ends in a note that is not ASCII, where the list of neighbours has
        // to stop.
        lines += i % 1000 == 999 ? " \xe6\xb3\xa8\n" : "\n";
    }
    ASSERT_GT(lines.size(), std::size_t{5} << 20);
    const std::size_t late = lines.size() - 20000;
    // The start of the line that holds the byte 20000 before the end. Cutting here puts the
    // inserted line between two whole lines, so the fault is on a line of its own near the end of
    // the file.
    const std::size_t lineStart = lines.rfind('\n', late) + 1;
    const std::string cases[] = {
        std::to_string(n) + " " + std::to_string(4 * n) + "\n" + lines,
        std::to_string(n) + " " + std::to_string(4 * n) + "\n" + lines + "garbage after\n",
        std::to_string(n - 100) + " " + std::to_string(4 * n) + "\n" + lines,
        std::to_string(n + 1) + " " + std::to_string(4 * n) + "\n" + lines,
        std::to_string(n) + " " + std::to_string(n) + "\n" + lines, // too many neighbours
        std::to_string(n) + " " + std::to_string(4 * n) + "\n" + lines.substr(0, lineStart) +
            "1e999 0\n" + lines.substr(lineStart),
        std::to_string(n) + " " + std::to_string(4 * n) + "\n" + lines.substr(0, lineStart) + "\n" +
            lines.substr(lineStart),
        std::to_string(n) + " " + std::to_string(4 * n) + "\n" + lines.substr(0, lines.size() - 1),
    };
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        // Read from memory as the reference for the file; its outcome is itself checked against
        // the expected list of loading cases below.
        const Outcome serial = Load(cases[c]);
        GraphModel g;
        const LayoutReadResult r = ReadLayoutFile(WriteTemp("large.layout", cases[c]).c_str(), g);
        EXPECT_EQ(r.kind, serial.result.kind) << "case " << c;
        EXPECT_EQ(r.line, serial.result.line) << "case " << c;
        EXPECT_EQ(r.coordinate, serial.result.coordinate) << "case " << c;
        // Not EXPECT_EQ, which would print dumps of several megabytes on a mismatch.
        EXPECT_TRUE(Dump(g) == serial.dump) << "case " << c;
        // Loading are the plain file, the one with text behind it, the one with 100 vertices fewer
        // than lines, and the one without its last line feed. One vertex too many, too few edges,
        // a coordinate that is not finite and an empty line must fail.
        EXPECT_EQ(c == 0 || c == 1 || c == 2 || c == 7, bool(serial.result)) << "case " << c;
    }
}

// A file of several rounds of the parallel read, each leaving a line of odd length to the
// next, one of them longer than a round with progress, read with and without it (which changes
// the rounds) against the serial parse: a graph, and faults after the long line.
TEST(ReadLayoutFile, RoundsAndLongLinesReadAsTheSerialParseReadsThem) {
    std::mt19937 random(11);
    const int n = 300000;
    std::vector<std::string> lines(n);
    for (int i = 0; i < n; ++i) {
        std::string& line = lines[static_cast<std::size_t>(i)];
        line = std::to_string(random() % 1000) + "." + std::to_string(random() % 10000) + " " +
               std::to_string(random() % 1000);
        for (unsigned k = 1 + random() % 9; k > 0; --k)
            line += " " + std::to_string(1 + random() % n);
        // Zero to four blanks at the end vary the line lengths, so that the ends of the rounds
        // fall at different places within lines.
        line += std::string(random() % 5, ' ') + "\n";
    }
    std::string many;
    // Two bytes for each neighbour make 5 000 000 bytes, more than 4 MiB. One-digit numbers keep
    // the size exact.
    for (int k = 0; k < 2500000; ++k)
        many += " " + std::to_string(1 + k % 9);
    // Goes in front of the line feed, so it extends the middle line and does not begin a new one.
    lines[n / 2].insert(lines[n / 2].size() - 1, many);
    const auto join = [&](int from, int to) {
        std::string text;
        for (int i = from; i < to; ++i)
            text += lines[static_cast<std::size_t>(i)];
        return text;
    };
    // m = 8n allows 16 * 300000 = 4800000 neighbours, enough for the long line's 2500000 and the
    // roughly 1500000 of the ordinary lines.
    const std::string header = std::to_string(n) + " " + std::to_string(8 * n) + "\n";
    // The second case replaces the line right after the long one, so the vertex count still fits
    // and the coordinate is the only fault. Its line number is right only if the long line was
    // counted once.
    const std::string cases[] = {
        header + join(0, n), header + join(0, n / 2 + 1) + "0 1e999 1\n" + join(n / 2 + 2, n),
        std::to_string(n + 1) + " " + std::to_string(8 * n) + "\n" + join(0, n),
        header + join(0, n - 1000), // too few vertex lines
    };
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        // Keeps the files big enough for several rounds, should the generator above be changed.
        ASSERT_GT(cases[c].size(), std::size_t{12} << 20);
        const Outcome serial = Load(cases[c]);
        EXPECT_EQ(c == 0, bool(serial.result)) << "case " << c;
        const std::string path = WriteTemp("rounds.layout", cases[c]);
        for (const bool withProgress : {false, true}) {
            GraphModel g;
            int reports = 0;
            const LayoutReadResult r =
                withProgress
                    ? ReadLayoutFile(path.c_str(), g, [&](uint64_t, uint64_t) { ++reports; })
                    : ReadLayoutFile(path.c_str(), g);
            EXPECT_EQ(r.kind, serial.result.kind) << "case " << c << " progress " << withProgress;
            EXPECT_EQ(r.line, serial.result.line) << "case " << c << " progress " << withProgress;
            EXPECT_EQ(r.coordinate, serial.result.coordinate) << "case " << c;
            EXPECT_TRUE(Dump(g) == serial.dump) << "case " << c << " progress " << withProgress;
            // Reports must come when a callback is given; without one the counter stays 0.
            EXPECT_EQ(reports > 0, withProgress) << "case " << c;
        }
    }
}

TEST(ReadLayoutFile, ReportsProgressAboutEvery4MiB) {
    std::string text = "1 4\n0 0";
    // Stops at the first length of at least 9 MiB, all of it blanks behind the coordinates of the
    // only vertex, so one line runs through the whole file.
    while (text.size() < (std::size_t{9} << 20))
        text += std::string(1000, ' ');
    text += "\n";
    const std::string path = WriteTemp("big.layout", text);
    std::vector<uint64_t> seen;
    GraphModel g;
    const LayoutReadResult r = ReadLayoutFile(path.c_str(), g, [&](uint64_t done, uint64_t total) {
        EXPECT_EQ(total, text.size());
        seen.push_back(done);
    });
    ASSERT_TRUE(r) << r.Message();
    // Just over 9 MiB has room for steps at about 4 and 8 MiB but not for a third at 12, and the
    // end of the file gets no extra report.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_GE(seen[0], uint64_t{4} << 20);
    EXPECT_LT(seen[0], uint64_t{5} << 20);
    EXPECT_GE(seen[1], seen[0] + (uint64_t{4} << 20));
}

struct MessageCase {
    LayoutErrorKind kind;
    // 0 means that the message names no line: TooLarge appears below both with and without one.
    int64_t line;
    char coordinate;
    // An errno value. For CannotOpen it chooses the reason: a missing file, denied access and a
    // folder have sentences of their own, and EIO stands for the rest.
    int systemError;
    const char* text; // after "无法读取文件“a.layout”："
};

TEST(LayoutReadResult, MessagesNameFileLineAndReason) {
    LayoutReadResult ok;
    // A default result means success: it converts to true and has an empty message.
    EXPECT_TRUE(ok);
    EXPECT_EQ(ok.Message(), "");
    const MessageCase cases[] = {
        {LayoutErrorKind::CannotOpen, 0, 0, ENOENT, "文件不存在。"},
        {LayoutErrorKind::CannotOpen, 0, 0, EACCES, "没有读取该文件的权限。"},
        {LayoutErrorKind::CannotOpen, 0, 0, EISDIR, "这是一个文件夹，不是文件。"},
        {LayoutErrorKind::CannotOpen, 0, 0, EIO, "无法打开该文件。"},
        {LayoutErrorKind::ReadFailed, 0, 0, EIO, "读取文件时出错。"},
        {LayoutErrorKind::NoHeader, 0, 0, 0,
         "文件中没有标题行（文件为空，或只有以“%”开头的注释行）。"},
        {LayoutErrorKind::BadHeader, 3, 0, 0, "第 3 行的标题行应为两个 32 位整数：顶点数和边数。"},
        {LayoutErrorKind::BadCounts, 1, 0, 0, "第 1 行的标题行中顶点数须至少为 1，边数不能为负。"},
        {LayoutErrorKind::TooLarge, 1, 0, 0,
         "第 1 行：图太大（顶点数加两倍边数超出 32 位整数范围，或内存不足）。"},
        {LayoutErrorKind::TooLarge, 0, 0, 0,
         "图太大（顶点数加两倍边数超出 32 位整数范围，或内存不足）。"},
        {LayoutErrorKind::MissingVertexLine, 4, 0, 0,
         "文件在第 4 行处提前结束：顶点行少于标题行给出的顶点数。"},
        {LayoutErrorKind::MissingCoordinate, 7, 'y', 0, "第 7 行缺少 y 坐标。"},
        {LayoutErrorKind::MissingCoordinate, 2, 'x', 0, "第 2 行缺少 x 坐标。"},
        {LayoutErrorKind::BadCoordinate, 9, 'x', 0, "第 9 行的 x 坐标不是有限的数。"},
        {LayoutErrorKind::TooManyNeighbours, 5, 0, 0, "第 5 行：邻居编号的总数超过了边数的两倍。"},
    };
    for (const MessageCase& c : cases) {
        // The fields are set by hand, so messages can be checked for faults that are hard to bring
        // about, such as running out of memory.
        LayoutReadResult r;
        r.path = "a.layout";
        r.kind = c.kind;
        r.line = c.line;
        r.coordinate = c.coordinate;
        r.systemError = c.systemError;
        EXPECT_FALSE(r);
        EXPECT_EQ(r.Message(), "无法读取文件“a.layout”："s + c.text);
    }
}

// Coordinates keep "." as the decimal point in a locale whose point is a comma.
// A locale with a decimal comma: an installed one, or one compiled into a temporary folder from
// the system's locale sources (glibc's localedef) when none is installed.
const char* SetCommaDecimalLocale() {
    // setlocale returns null for a locale that is not installed and leaves the current one in
    // force, so the names can be tried in turn.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8", "de_DE"})
        if (const char* found = std::setlocale(LC_NUMERIC, name))
            return found;
    const std::string command =
        "localedef -i de_DE -f UTF-8 " + TempDir() + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return nullptr;
    // glibc looks for locales in the folders named by LOCPATH, so this has to be set before the
    // new locale is asked for.
    setenv("LOCPATH", TempDir().c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
}

TEST(Reader, LocaleIndependent) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because a later call of setlocale may overwrite the string it returned earlier.
    const std::string saved = old ? old : "C";
    const char* found = SetCommaDecimalLocale();
    if (found == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma is installed, nor can one be made";
    // The name of a locale does not prove its decimal point, and with a plain point this test
    // would pass without testing anything.
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
    const Outcome o = Load(One("1.5 -2,5 3"));
    // Put back before the outcome is checked, so that a failed check there does not leave the
    // comma in force for later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_TRUE(o.result);
    // The comma ends the number and not the token: "-2,5" gives y = -2, not -2.5, and the 5 does
    // not become a neighbour. The only neighbour is 3, stored as 2.
    EXPECT_EQ(o.dump, "1 6\n1.5 -2 0 2\n");
}

} // namespace
