// The model written as a .layout file reads back to the very same model.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/GraphModel.h"
#include "core/GraphText.h"
#include "core/LayoutReader.h"

namespace {

namespace fs = std::filesystem;

// Joins the pieces that WriteGraphText hands to the callback into one string. EXPECT_TRUE does not
// stop the function, so after a failed write it still returns whatever had been collected.
std::string LayoutText(const GraphModel& graph) {
    std::string text;
    EXPECT_TRUE(WriteGraphText(
        graph,
        [&text](std::string_view piece) {
            text.append(piece);
            return true;
        },
        GraphTextForm::Layout));
    return text;
}

// Reads `layout`, writes the model in the layout form, reads that: the same model, value for
// value (the dump shows every value in its shortest round-trip form).
void ExpectRoundTrip(const std::string& layout, const std::string& name) {
    // The ASSERT macros below return from the function they stand in, which is why this helper
    // returns void.
    GraphModel first;
    ASSERT_TRUE(ReadLayoutBuffer(layout.data(), layout.size(), first, name.c_str())) << name;
    const std::string written = LayoutText(first);
    GraphModel second;
    const LayoutReadResult again = ReadLayoutBuffer(written.data(), written.size(), second);
    ASSERT_TRUE(again) << name << ": " << again.Message() << "\n" << written;
    // Comparing the two models' dumps leaves out what the written text need not keep, such as
    // comments or trailing notes.
    EXPECT_EQ(GraphText(second), GraphText(first)) << name;
}

struct RoundTripCase {
    const char* name;
    const char* layout;
};

// GoogleTest finds this overload by argument lookup and shows the case name in place of the
// struct's raw bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.name;
}

class LayoutForm : public testing::TestWithParam<RoundTripCase> {};

TEST_P(LayoutForm, ReadsBackToTheSameModel) {
    ExpectRoundTrip(GetParam().layout, GetParam().name);
}

// In Square the header gives 4 vertices and 5 edges; the lists hold 3 + 2 + 3 + 2 = 10 entries, as
// every edge stands at both ends. Denormals and SignedZeroAndExtremes sit at the limits of double,
// and NumbersOutsideTheTable has neighbours beyond 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutForm,
    testing::Values(
        RoundTripCase{"Square", "4 5\n0 0 2 4 3\n1 0 1 3\n1 1 2 4 1\n0 1 3 1\n"},
        RoundTripCase{"Denormals", "3 2\n0 0 2\n4e-320 -5e-324 3\n2.2250738585072014e-308 0\n"},
        RoundTripCase{"SignedZeroAndExtremes",
                      "3 0\n-0 -0.0\n1.7976931348623157e308 -1e308\n123456789.125 0.1\n"},
        RoundTripCase{"FewerNeighboursThanTheHeaderAllows", "3 9\n0 0\n1 1 1\n2 2\n"},
        RoundTripCase{"NumbersOutsideTheTable",
                      "2 6\n0 0 0 -5 3\n1 1 99999999999 -99999999999 2147483648 -2147483647\n"},
        RoundTripCase{"CommentsSignsAndNotes",
                      "% a comment\n2 1\n+1.5 -2 2 some note\n3e2 4E-1 +1\n"}),
    [](const testing::TestParamInfo<RoundTripCase>& row) { return std::string(row.param.name); });

TEST(LayoutForm, EveryReadableFixtureReadsBack) {
    // A folder named in the environment wins over the one compiled in.
    const char* dir = std::getenv("QUORIMAP_TEST_DATA");
    int read = 0;
    for (const auto& entry :
         fs::directory_iterator(dir != nullptr ? dir : QUORIMAP_TEST_DATA_DIR)) {
        if (entry.path().extension() != ".layout")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        const std::string layout = text.str();
        GraphModel graph;
        // A fixture the reader rejects gives no model to write back, so it is passed over and not
        // counted.
        if (!ReadLayoutBuffer(layout.data(), layout.size(), graph))
            continue;
        ExpectRoundTrip(layout, entry.path().filename().string());
        ++read;
    }
    // Without a minimum the test would pass on an empty folder, or if the reader refused every
    // fixture.
    EXPECT_GE(read, 3);
}

} // namespace
