// Runs the built quorimap-render as a user would and checks what it leaves behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/ThreadPriority.h"

// POSIX leaves it to the program to declare this variable. Start copies the entries into the
// environment of the tool it runs.
extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    // Stays -1 when no process could be started. A run ended by a signal gives 128 plus the
    // signal's number, as a shell reports it.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string, the same as an empty file, so callers that
// care about the difference ask fs::exists first.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Sample(const char* name) {
    const char* dir = std::getenv("QUORIMAP_SAMPLES");
    // The environment variable wins over the folder fixed at build time, so the tests can also run
    // against samples that have been moved.
    return (fs::path(dir != nullptr ? dir : QUORIMAP_SAMPLES_DIR) / name).string();
}

class RenderTool : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the X's, so this has to be a writable array and not
        // a pointer to a literal. A folder of its own lets each test list what the tool left
        // there.
        char pattern[] = "/tmp/quorimap-render-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // How a run is set up: stdout to `stdoutPath` (a file of the test's own by default), stdin
    // from `stdinPath` or the descriptor `stdinFd` (else the test's own), under RLIMIT_AS
    // `addressLimit` when not 0, with `tool` run in the tool's place.
    struct Launch {
        std::string stdoutPath;
        rlim_t addressLimit = 0;
        std::string tool = QUORIMAP_RENDER_TOOL;
        std::string stdinPath;
        int stdinFd = -1;
        bool appendStdout = false;    // stdout opened for appending, as ">>" opens it
        std::vector<std::string> env; // "NAME=value" more
    };

    // Starts the tool with `args` as a script or a service starts it: without XDG_RUNTIME_DIR.
    pid_t Start(const std::vector<std::string>& args, const Launch& launch) {
        const fs::path outPath =
            launch.stdoutPath.empty() ? m_dir / "stdout" : fs::path(launch.stdoutPath);
        const fs::path errPath = m_dir / "stderr";
        std::vector<std::string> argvStrings = {launch.tool};
        argvStrings.insert(argvStrings.end(), args.begin(), args.end());
        // The pointers lead into the strings of `argvStrings`, which is therefore complete before
        // the first is taken: growing it later could move the strings and leave the pointers
        // dangling. execve needs the closing nullptr.
        std::vector<char*> argv;
        for (std::string& a : argvStrings) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> env;
        for (char** e = environ; *e != nullptr; ++e) {
            // rfind with position 0 tests for a prefix only, without searching the rest of the
            // entry.
            if (std::string_view(*e).rfind("XDG_RUNTIME_DIR=", 0) != 0) {
                env.push_back(*e);
            }
        }
        // execve takes pointers to non-const characters, and `launch` is const, so the extra
        // variables are copied. The copy lives until after the fork, which is long enough because
        // the child has its own memory. They are added behind the inherited entries, and none of
        // those is removed.
        std::vector<std::string> more = launch.env;
        for (std::string& e : more) {
            env.push_back(e.data());
        }
        env.push_back(nullptr);
        // Everything the child needs is ready: after fork it only opens, limits and execs.
        const pid_t pid = fork();
        if (pid == 0) {
            // Opening a FIFO for reading waits until somebody opens it for writing. That wait
            // happens here in the child, so the test goes on and can open the writing end itself.
            const int in = !launch.stdinPath.empty() ? open(launch.stdinPath.c_str(), O_RDONLY)
                                                     : launch.stdinFd;
            const int out =
                open(outPath.c_str(),
                     O_WRONLY | O_CREAT | (launch.appendStdout ? O_APPEND : O_TRUNC), 0644);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
                // _exit leaves out the exit handlers and stream buffers that fork copied from the
                // test program, whose pending output would otherwise appear twice. 126 means that
                // the run could not be set up, 127 below that the program could not be executed,
                // as in a shell.
                _exit(126);
            }
            // Without a path or a descriptor the child keeps the test's own standard input, and
            // `in` being -1 is then no error.
            if ((!launch.stdinPath.empty() || launch.stdinFd >= 0) && (in < 0 || dup2(in, 0) < 0)) {
                _exit(126);
            }
            if (launch.addressLimit != 0) {
                // The limit is set last, just before execve, and carries over to the new program.
                // Setting the hard limit along with the soft one keeps an unprivileged program
                // from raising it again.
                const rlimit limit{launch.addressLimit, launch.addressLimit};
                if (setrlimit(RLIMIT_AS, &limit) != 0) {
                    _exit(126);
                }
            }
            execve(argv[0], argv.data(), env.data());
            _exit(127);
        }
        // An ASSERT would need a function that returns nothing, so this only records the failure
        // and passes the bad pid on; Finish accepts it.
        EXPECT_GT(pid, 0) << "cannot start " << argv[0];
        return pid;
    }

    // Waits for the run started as `launch` says and collects what it printed.
    ToolRun Finish(pid_t pid, const Launch& launch) {
        ToolRun run;
        // waitpid with -1 would wait for any child at all, so a failed start is returned here,
        // with exitCode still -1.
        if (pid <= 0) {
            return run;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // SIGTERM is 15, so a run stopped by it gives 143. A tool that exits with 143 by itself
        // would look the same.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // When stdout went elsewhere, `out` stays empty. The caller reads the target itself if it
        // wants the contents.
        if (launch.stdoutPath.empty()) {
            run.out = ReadAll(m_dir / "stdout");
        }
        run.err = ReadAll(m_dir / "stderr");
        return run;
    }

    ToolRun Render(const std::vector<std::string>& args, const Launch& launch) {
        return Finish(Start(args, launch), launch);
    }

    // Runs the tool with `args`, stdout to `stdoutPath` (a file of the test's own by default).
    ToolRun Render(const std::vector<std::string>& args, const std::string& stdoutPath = {},
                   rlim_t addressLimit = 0, const std::string& tool = QUORIMAP_RENDER_TOOL) {
        Launch launch;
        launch.stdoutPath = stdoutPath;
        launch.addressLimit = addressLimit;
        launch.tool = tool;
        return Render(args, launch);
    }

    // The names in the test's folder, less the captured output.
    std::set<std::string> Files() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir)) {
            const std::string name = entry.path().filename().string();
            if (name != "stdout" && name != "stderr") {
                names.insert(name);
            }
        }
        return names;
    }

    std::string Path(const char* name) const { return (m_dir / name).string(); }

    fs::path m_dir;
};

// After the header with the counts, a row holds x, y, the vertex's index and its neighbours, all
// numbered from 0. The first row is vertex 0 at (0, 0), joined to 1, 3 and 2. Layout files number
// from 1.
const char* const kSquareDump = "4 5\n"
                                "0 0 0 1 3 2\n"
                                "1 0 1 0 2\n"
                                "1 1 2 1 3 0\n"
                                "0 1 3 2 0\n";

// The picture is 1000 by 1000 by default, with a margin of 50 and 900 for the graph, so the
// square's corners land on 50 and 950. The dots come first and the lines after them. Each of the 5
// edges is listed at both of its ends and is drawn twice, which makes ten lines.
const char* const kSquareTrace = "pen 255 0 0\n"
                                 "ellipse 49 49 51 51\n"
                                 "ellipse 949 49 951 51\n"
                                 "ellipse 949 949 951 951\n"
                                 "ellipse 49 949 51 951\n"
                                 "pen 0 0 255\n"
                                 "line 50 50 950 50\n"
                                 "line 50 50 50 950\n"
                                 "line 50 50 950 950\n"
                                 "line 950 50 50 50\n"
                                 "line 950 50 950 950\n"
                                 "line 950 950 950 50\n"
                                 "line 950 950 50 950\n"
                                 "line 950 950 50 50\n"
                                 "line 50 950 950 950\n"
                                 "line 50 950 50 50\n";

TEST_F(RenderTool, HelpGoesToStdout) {
    const ToolRun run = Render({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("quorimap-render [--size WxH]"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("--trace"), std::string::npos);
    EXPECT_TRUE(run.err.empty());
}

TEST_F(RenderTool, DumpOfTheSquare) {
    const ToolRun run = Render({"--dump", Sample("square.layout")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, kSquareDump);
    EXPECT_TRUE(run.err.empty());
}

TEST_F(RenderTool, DumpUsesShortestRoundTripNumbers) {
    // The stream is a temporary that ends with the statement, so the file is written out and
    // closed before the tool starts. Other tests here rely on the same thing.
    std::ofstream(Path("g.layout")) << "2 0\n0.1 -2.5e-300\n1e22 123456789.125\n";
    const ToolRun run = Render({"--dump", Path("g.layout")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "2 0\n0.1 -2.5e-300 0\n1e+22 123456789.125 1\n");
}

struct StatsCase {
    const char* name;
    const char* layout;
    const char* json;
};

// GoogleTest finds this by the argument's type and uses it to print a parameter. Without it the
// bytes of the struct would be printed, pointers included.
void PrintTo(const StatsCase& c, std::ostream* os) {
    *os << c.name;
}

// RenderTool already derives from testing::Test, so the parameter is added through
// WithParamInterface; TestWithParam would bring in a second testing::Test.
class RenderStats : public RenderTool, public testing::WithParamInterface<StatsCase> {};

TEST_P(RenderStats, PrintsTheFiguresAsOneLineOfJson) {
    std::ofstream(Path("g.layout")) << GetParam().layout;
    const ToolRun run = Render({"--stats", Path("g.layout")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, GetParam().json);
    EXPECT_TRUE(run.err.empty()) << run.err;
}

// An edge counts once, whichever end names it, and adds to the degree of both. In Inconsistent the
// two entries 1 to 2 make one edge, so the degrees are 1, 1 and 0 and the mean is 2/3. Vertex 3 is
// the isolated one, since both its entries are out of range.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderStats,
    testing::Values(
        // The square's four sides and one diagonal, each at both ends.
        StatsCase{"Square", "4 5\n0 0 2 4 3\n1 0 1 3\n1 1 2 4 1\n0 1 3 1\n",
                  "{\"vertices\":4,\"entries\":10,\"out_of_range_entries\":0,"
                  "\"self_loops\":0,\"repeated_entries\":0,\"edges\":5,"
                  "\"one_way_entries\":0,\"isolated_vertices\":0,"
                  "\"degree\":{\"min\":2,\"mean\":2.5,\"max\":3},"
                  "\"bbox\":{\"min_x\":0,\"min_y\":0,\"max_x\":1,\"max_y\":1}}\n"},
        // Vertex 1 names 2 twice and itself, 2 names nobody, 3 names 0 and 4 (outside 1..3).
        StatsCase{"Inconsistent", "3 3\n0.1 -2.5e-300 2 2 1\n1e22 0\n-3 7 0 4\n",
                  "{\"vertices\":3,\"entries\":5,\"out_of_range_entries\":2,"
                  "\"self_loops\":1,\"repeated_entries\":1,\"edges\":1,"
                  "\"one_way_entries\":2,\"isolated_vertices\":1,"
                  "\"degree\":{\"min\":0,\"mean\":0.6666666666666666,\"max\":1},"
                  "\"bbox\":{\"min_x\":-3,\"min_y\":-2.5e-300,\"max_x\":1e+22,"
                  "\"max_y\":7}}\n"},
        StatsCase{"OneVertex", "1 0\n2.5 -1\n",
                  "{\"vertices\":1,\"entries\":0,\"out_of_range_entries\":0,"
                  "\"self_loops\":0,\"repeated_entries\":0,\"edges\":0,"
                  "\"one_way_entries\":0,\"isolated_vertices\":1,"
                  "\"degree\":{\"min\":0,\"mean\":0,\"max\":0},"
                  "\"bbox\":{\"min_x\":2.5,\"min_y\":-1,\"max_x\":2.5,\"max_y\":-1}}\n"}),
    [](const testing::TestParamInfo<StatsCase>& row) { return std::string(row.param.name); });

TEST_F(RenderTool, TraceOfTheSquare) {
    const ToolRun run = Render({"--trace", Sample("square.layout")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, kSquareTrace);
}

TEST_F(RenderTool, TraceFollowsSizeColoursAndLabels) {
    const ToolRun run = Render({"--size", "101x101", "--vertex-color", "black", "--edge-color=red",
                                "--labels", "--trace", Sample("square.layout")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // S = 90.9, offsets 5: the far side lands on trunc(90.9 + 5) = 95.
    EXPECT_EQ(run.out.substr(0, run.out.find("line")), "pen 0 0 0\n"
                                                       "ellipse 4 4 6 6\n"
                                                       "text 7 7 1\n"
                                                       "ellipse 94 4 96 6\n"
                                                       "text 97 7 2\n"
                                                       "ellipse 94 94 96 96\n"
                                                       "text 97 97 3\n"
                                                       "ellipse 4 94 6 96\n"
                                                       "text 7 97 4\n"
                                                       "pen 255 0 0\n");
}

TEST_F(RenderTool, PngHasTheDrawingOnWhite) {
    const std::string png = Path("square.png");
    const ToolRun run = Render({"--size", "100x100", "-o", png, Sample("square.layout")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out.empty());
    const QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(100, 100));
    // At this size the vertices lie at 5 and 95. The lines are drawn over the dots and run through
    // the centres, so only the outer corners of a dot are sure to keep its colour.
    EXPECT_EQ(image.pixel(4, 4), qRgb(255, 0, 0));   // a dot's corner
    EXPECT_EQ(image.pixel(94, 4), qRgb(255, 0, 0));  // another, off the lines
    EXPECT_EQ(image.pixel(50, 5), qRgb(0, 0, 255));  // the top edge
    EXPECT_EQ(image.pixel(50, 50), qRgb(0, 0, 255)); // the diagonal
    // Beside the diagonal, which passes through (30, 30) and (70, 70), and so still the white
    // ground.
    EXPECT_EQ(image.pixel(30, 70), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(99, 99), qRgb(255, 255, 255));
}

// The white ground of sizes that no count of bands divides: one dot, and white everywhere else.
// The larger ones lie on huge pages where the system has them, a part of the last one unused.
TEST_F(RenderTool, PngIsWhiteAroundTheDrawingAtAnySize) {
    std::ofstream(Path("dot.layout")) << "1 0\n0 0\n";
    for (const QSize size : {QSize(37, 1013), QSize(1013, 3), QSize(2, 2), QSize(1, 1),
                             QSize(1013, 701), QSize(1024, 1024), QSize(17, 32767)}) {
        const std::string png = Path("dot.png");
        const std::string option =
            std::to_string(size.width()) + "x" + std::to_string(size.height());
        const ToolRun run = Render({"--size", option, "-o", png, Path("dot.layout")});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const QImage image(QString::fromStdString(png));
        ASSERT_EQ(image.size(), size);
        // Grows to the smallest rectangle that holds every pixel that is not white. A stray pixel
        // far from the dot makes it wide or high, which the limit of 5 catches at any image size.
        QRect drawn;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255))
                    drawn |= QRect(x, y, 1, 1);
        EXPECT_LE(drawn.width(), 5) << option;
        EXPECT_LE(drawn.height(), 5) << option;
    }
}

TEST_F(RenderTool, PngColoursFromOptions) {
    // The extension in capitals has to select the PNG format as well.
    const std::string png = Path("square.PNG");
    const ToolRun run = Render({"--size=100x100", "--vertex-color=blue", "--edge-color", "black",
                                "-o", png, Sample("square.layout")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QImage image(QString::fromStdString(png), "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(4, 4), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(50, 5), qRgb(0, 0, 0));
}

TEST_F(RenderTool, SvgAndPdf) {
    const ToolRun svg = Render({"-o", Path("g.svg"), Sample("square.layout")});
    ASSERT_EQ(svg.exitCode, 0) << svg.err;
    const std::string svgText = ReadAll(Path("g.svg"));
    EXPECT_NE(svgText.find("<svg"), std::string::npos);
    EXPECT_NE(svgText.find("viewBox=\"0 0 1000 1000\""), std::string::npos);
    // The dots as one path, the ten lines as another, in the drawing's order.
    EXPECT_NE(svgText.find("d=\"M49,49 L51,49 L51,51 L49,51 L49,49 M949,49 "), std::string::npos);
    // The ten lines of the trace in the same order, each as one move and one line of a single
    // path. The text is compared to the letter, so a change in the number format or the order
    // fails here.
    EXPECT_NE(svgText.find("d=\"M50,50 L950,50 M50,50 L50,950 M50,50 L950,950 M950,50 L50,50 "
                           "M950,50 L950,950 M950,950 L950,50 M950,950 L50,950 M950,950 L50,50 "
                           "M50,950 L950,950 M50,950 L50,50\""),
              std::string::npos);
    EXPECT_EQ(svgText.find("<polyline"), std::string::npos);

    const ToolRun labelled = Render({"--labels", "-o", Path("l.svg"), Sample("square.layout")});
    ASSERT_EQ(labelled.exitCode, 0) << labelled.err;
    const std::string labelledText = ReadAll(Path("l.svg"));
    for (const char* label : {">1<", ">2<", ">3<", ">4<"}) {
        EXPECT_NE(labelledText.find(label), std::string::npos) << label;
    }

    const ToolRun pdf = Render({"--size", "300x200", "-o", Path("g.pdf"), Sample("square.layout")});
    ASSERT_EQ(pdf.exitCode, 0) << pdf.err;
    const std::string pdfText = ReadAll(Path("g.pdf"));
    EXPECT_EQ(pdfText.rfind("%PDF-", 0), 0u);
    // One picture unit becomes one PDF point, so 300x200 gives a page of 300 by 200.
    EXPECT_NE(pdfText.find("/MediaBox [0 0 300.000000 200.000000]"), std::string::npos);
}

struct UsageCase {
    const char* name;
    // "SQUARE" stands for the sample's path, and a word beginning with "OUT" for a file in the
    // test's folder. The table is built before any test has a folder, so the test fills them in.
    std::vector<std::string> args;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class RenderUsage : public RenderTool, public testing::WithParamInterface<UsageCase> {};

TEST_P(RenderUsage, BadUsageExitsTwoWithTheUsage) {
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args) {
        if (a == "SQUARE") {
            a = Sample("square.layout");
        } else if (a.rfind("OUT", 0) == 0) {
            a = Path(a.c_str());
        }
    }
    const ToolRun run = Render(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("用法: quorimap-render"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());
    // A rejected command line must be noticed before the output file is created.
    EXPECT_FALSE(fs::exists(m_dir / "OUT.png"));
}

// Each row has one fault and is otherwise meant to be usable. SizeTooLarge asks for 2147483648,
// one more than a signed 32-bit number holds.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderUsage,
    testing::Values(UsageCase{"NoArguments", {}}, UsageCase{"NoAction", {"SQUARE"}},
                    UsageCase{"NoFile", {"--dump"}},
                    UsageCase{"TwoFiles", {"--dump", "SQUARE", "SQUARE"}},
                    UsageCase{"TwoActions", {"--dump", "--trace", "SQUARE"}},
                    UsageCase{"StatsAndAPicture", {"--stats", "-o", "OUT.png", "SQUARE"}},
                    UsageCase{"StatsWithAValue", {"--stats=yes", "SQUARE"}},
                    UsageCase{"StatsWithoutFile", {"--stats"}},
                    UsageCase{"UnknownOption", {"--bogus", "--dump", "SQUARE"}},
                    UsageCase{"UnknownExtension", {"-o", "OUT.bmp", "SQUARE"}},
                    UsageCase{"MissingOutput", {"SQUARE", "-o"}},
                    UsageCase{"SizeWithoutHeight", {"--size", "10", "--trace", "SQUARE"}},
                    UsageCase{"SizeNegative", {"--size", "10x-1", "--trace", "SQUARE"}},
                    UsageCase{"SizeNotNumbers", {"--size", "axb", "--trace", "SQUARE"}},
                    UsageCase{"SizeTooLarge", {"--size", "10x2147483648", "--trace", "SQUARE"}},
                    UsageCase{"EmptyImage", {"--size", "0x10", "-o", "OUT.png", "SQUARE"}},
                    UsageCase{"BadColour", {"--vertex-color", "green", "--dump", "SQUARE"}},
                    UsageCase{"ColourWithoutValue", {"--dump", "SQUARE", "--edge-color"}},
                    UsageCase{"ValueOnAFlag", {"--labels=yes", "--dump", "SQUARE"}},
                    UsageCase{"DescriptorNotANumber", {"--read-from-fd", "x", "--dump", "SQUARE"}},
                    UsageCase{"ViewWithoutValue", {"--dump", "SQUARE", "--view"}}),
    [](const testing::TestParamInfo<UsageCase>& row) { return std::string(row.param.name); });

TEST_F(RenderTool, UnreadableFileExitsOneAndLeavesNoOutput) {
    std::ofstream(Path("bad.layout")) << "3 1\n0 0 2\n";
    const std::string png = Path("out.png");
    // Three ways to fail: no such file, a file that promises three vertices and ends after one,
    // and a folder given as the file. The message must contain the path as it was given.
    for (const std::string& input : {Path("missing.layout"), Path("bad.layout"), m_dir.string()}) {
        const ToolRun run = Render({"-o", png, input});
        EXPECT_EQ(run.exitCode, 1) << input;
        EXPECT_NE(run.err.find(input), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(png)) << input;
    }
    // Only the test's own files: no temporary is left either.
    for (const auto& entry : fs::directory_iterator(m_dir)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "bad.layout" || name == "stdout" || name == "stderr") << name;
    }
    const ToolRun dump = Render({"--dump", Path("missing.layout")});
    EXPECT_EQ(dump.exitCode, 1);
    EXPECT_TRUE(dump.out.empty());
    // The figures fail as every other form does, with the same message.
    for (const std::string& input : {Path("missing.layout"), Path("bad.layout"), m_dir.string()}) {
        const ToolRun stats = Render({"--stats", input});
        EXPECT_EQ(stats.exitCode, 1) << input;
        EXPECT_TRUE(stats.out.empty()) << stats.out;
        // Runs the same input again as a dump, so the two forms are held to one message without
        // its text being written here.
        EXPECT_EQ(stats.err, Render({"--dump", input}).err);
        EXPECT_NE(stats.err.find(input), std::string::npos) << stats.err;
    }
}

TEST_F(RenderTool, FailedReadKeepsAnExistingPicture) {
    const std::string png = Path("old.png");
    std::ofstream(png) << "old";
    // The old picture can survive only if the target is not truncated or replaced before the input
    // has been read.
    const ToolRun run = Render({"-o", png, Path("missing.layout")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(ReadAll(png), "old");
}

TEST_F(RenderTool, WriteFailuresExitOne) {
    const ToolRun image = Render({"-o", Path("no/such/dir/g.png"), Sample("square.layout")});
    EXPECT_EQ(image.exitCode, 1);
    EXPECT_NE(image.err.find("g.png"), std::string::npos) << image.err;
    if (fs::exists("/dev/full")) {
        // Writes to /dev/full fail with "no space left on device". The output is small enough to
        // stay in a buffer, so the tool must also check the final flush.
        const ToolRun dump = Render({"--dump", Sample("square.layout")}, "/dev/full");
        EXPECT_EQ(dump.exitCode, 1);
        EXPECT_FALSE(dump.err.empty());
        const ToolRun trace = Render({"--trace", Sample("square.layout")}, "/dev/full");
        EXPECT_EQ(trace.exitCode, 1);
        const ToolRun stats = Render({"--stats", Sample("square.layout")}, "/dev/full");
        EXPECT_EQ(stats.exitCode, 1);
        EXPECT_NE(stats.err.find("标准输出"), std::string::npos) << stats.err;
    }
}

// A k x k grid with unit spacing, each vertex joined to its four neighbours.
void WriteGrid(const fs::path& path, int k) {
    std::ofstream out(path);
    out << k * k << ' ' << 2 * k * (k - 1) << '\n';
    for (int y = 0; y < k; ++y) {
        for (int x = 0; x < k; ++x) {
            // Vertices are numbered from 1, row by row, so the neighbours in the rows above and
            // below are k away: with k = 300 the first vertex of the second row is 301 and names 1
            // and 601. The four conditions keep the border from naming vertices that do not exist.
            const int v = y * k + x + 1;
            out << x << ' ' << y;
            if (x > 0)
                out << ' ' << v - 1;
            if (x + 1 < k)
                out << ' ' << v + 1;
            if (y > 0)
                out << ' ' << v - k;
            if (y + 1 < k)
                out << ' ' << v + k;
            out << '\n';
        }
    }
}

// What is left of a message once the program's name and the file it names are taken out:
// only Chinese text and punctuation, no English reason from a library.
bool IsChineseOnly(std::string text, std::vector<std::string> known) {
    // The program's name must come last. The test folder's path contains it too, so removing it
    // first would cut the path in two, and the path would no longer be found and would leave
    // letters behind.
    known.push_back("quorimap-render");
    for (const std::string& name : known) {
        // An empty name is found at position 0 of any text and erasing it changes nothing, so
        // without the check this loop would never end. RenderUnderMemoryLimit passes an empty name
        // when there is no output file.
        for (std::size_t at; !name.empty() && (at = text.find(name)) != std::string::npos;) {
            text.erase(at, name.size());
        }
    }
    for (const char c : text) {
        // The bytes of Chinese characters in UTF-8 lie outside the ASCII range and never match
        // these tests.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            return false;
        }
    }
    return true;
}

TEST_F(RenderTool, SuccessPrintsNothingAndLeavesOnlyThePicture) {
    // The grid is large enough for its blocks to go back while the picture is flushed to disk.
    WriteGrid(m_dir / "grid.layout", 300);
    // The second input writes over the pictures of the first, so the final list holds each name
    // once and also shows that replacing a picture leaves nothing extra.
    for (const std::string& input : {Sample("square.layout"), Path("grid.layout")}) {
        for (const char* name : {"g.png", "g.svg", "g.pdf"}) {
            const ToolRun run = Render({"-o", Path(name), input});
            EXPECT_EQ(run.exitCode, 0) << name << " of " << input;
            EXPECT_EQ(run.err, "") << name; // no Qt warning about the runtime folder either
            EXPECT_GT(fs::file_size(Path(name)), 0u);
        }
        const QImage image(QString::fromStdString(Path("g.png")));
        ASSERT_EQ(image.size(), QSize(1000, 1000)) << input;
        EXPECT_EQ(image.pixel(49, 49), qRgb(255, 0, 0)) << input;  // the first vertex's dot
        EXPECT_EQ(image.pixel(500, 50), qRgb(0, 0, 255)) << input; // on the top row's line
    }
    EXPECT_EQ(Files(), (std::set<std::string>{"g.pdf", "g.png", "g.svg", "grid.layout"}));
}

TEST_F(RenderTool, NonUtf8NamesPassAsTheirBytes) {
    const std::string input = Path("caf\xe9.layout"); // Latin-1, not valid UTF-8
    fs::copy_file(Sample("square.layout"), input);
    // The program's own PNG, and the painter's SVG, PDF and labelled PNG.
    const std::vector<std::vector<std::string>> runs = {
        {"-o", Path("caf\xe9.png")},
        {"-o", Path("caf\xe8.png")},
        {"-o", Path("caf\xe9.svg")},
        {"-o", Path("caf\xe9.pdf")},
        {"--labels", "-o", Path("\xcd\xbc.png")},
    };
    for (std::vector<std::string> args : runs) {
        args.insert(args.begin(), {"--size", "100x100"});
        args.push_back(input);
        const ToolRun run = Render(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    EXPECT_EQ(Files(), (std::set<std::string>{"caf\xe9.layout", "caf\xe9.png", "caf\xe8.png",
                                              "caf\xe9.svg", "caf\xe9.pdf", "\xcd\xbc.png"}));
    // The message names the file with the bytes it was given.
    const ToolRun missing = Render({"--dump", Path("n\xe9.layout")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("n\xe9.layout"), std::string::npos) << missing.err;
}

// One way an output can fail: how the target is made, the reason the message must give, and
// whether an old file at the target is there to be kept.
struct HostileOutput {
    const char* name;
    const char* reason;
    // When true, the target holds "old" before the run and must still hold it afterwards. It is
    // false where the target is a device, a folder or a path that cannot exist.
    bool keepsOld;
};

void PrintTo(const HostileOutput& c, std::ostream* os) {
    *os << c.name;
}

const HostileOutput kHostileOutputs[] = {
    {"FullDisk", "设备上没有空间", true},
    {"DeviceFull", "设备上没有空间", false},
    {"ReadOnlyFileSystem", "文件系统是只读的", true},
    {"FolderWithoutWritePermission", "没有权限", true},
    {"TargetIsAFolder", "这是一个文件夹", false},
    {"MissingFolder", "文件或文件夹不存在", false},
    {"NameTooLong", "文件名太长", false},
};

class RenderHostileOutput
    : public RenderTool,
      public testing::WithParamInterface<std::tuple<HostileOutput, const char*>> {
protected:
    void TearDown() override {
        // The mounts have to go before the base class deletes the folder, since a read-only one
        // would refuse the deletion. MNT_DETACH takes them out of the tree even if something still
        // uses them.
        for (const fs::path& mount : m_mounts) {
            umount2(mount.c_str(), MNT_DETACH);
        }
        if (!m_lockedFolder.empty()) {
            // Entries can be deleted only from a folder that is writable, so the permission taken
            // away by the test is given back first.
            fs::permissions(m_lockedFolder, fs::perms::owner_all);
        }
        RenderTool::TearDown();
    }

    // A small tmpfs of the test's own, or an empty path where it cannot be mounted.
    fs::path Mount(const char* name, const char* options, unsigned long flags = 0) {
        const fs::path dir = m_dir / name;
        fs::create_directory(dir);
        // Mounting needs privileges that an ordinary user lacks; the caller then skips the test.
        // Only mounts that succeeded are recorded for TearDown.
        if (mount("tmpfs", dir.c_str(), "tmpfs", flags, options) != 0) {
            return {};
        }
        m_mounts.push_back(dir);
        return dir;
    }

    std::vector<fs::path> m_mounts;
    fs::path m_lockedFolder;
};

TEST_P(RenderHostileOutput, FailsWithTheRealReasonAndKeepsTheOldFile) {
    const auto& [hostile, extension] = GetParam();
    const std::string file = std::string("out.") + extension;
    const std::string kind = hostile.name;
    const fs::path graph = m_dir / "grid.layout";
    WriteGrid(graph, 100);
    fs::path folder = m_dir; // where the target lies; nothing else may be left there
    fs::path target;
    if (kind == "FullDisk") {
        // The small mount holds 16 KiB, and the 4000 by 4000 picture of 10 000 vertices has to
        // outgrow it in each format. The folder under test becomes the mount itself.
        folder = Mount("small", "size=16k,mode=0700");
        if (folder.empty()) {
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        }
        target = folder / file;
    } else if (kind == "DeviceFull") {
        if (!fs::exists("/dev/full")) {
            GTEST_SKIP() << "no /dev/full";
        }
        target = m_dir / file;
        fs::create_symlink("/dev/full", target);
    } else if (kind == "ReadOnlyFileSystem") {
        folder = Mount("ro", "size=256k,mode=0700");
        if (folder.empty()) {
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        }
        target = folder / file;
        // The old file has to be written now, because the remount that follows makes the file
        // system read-only.
        std::ofstream(target) << "old";
        ASSERT_EQ(
            mount("tmpfs", folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=256k,mode=0700"),
            0)
            << std::strerror(errno);
    } else if (kind == "FolderWithoutWritePermission") {
        if (geteuid() == 0) {
            GTEST_SKIP() << "root writes into any folder";
        }
        folder = m_dir / "locked";
        fs::create_directory(folder);
        target = folder / file;
        std::ofstream(target) << "old";
        // Without the write permission no file can be created, renamed or removed in the folder,
        // though the old one can still be read for the check at the end.
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        m_lockedFolder = folder;
    } else if (kind == "TargetIsAFolder") {
        target = m_dir / file;
        fs::create_directory(target);
    } else if (kind == "MissingFolder") {
        target = m_dir / "no" / "such" / file;
    } else if (kind == "NameTooLong") {
        // 300 characters exceed the 255 bytes that Linux file systems usually allow for one name.
        target = m_dir / (std::string(300, 'a') + "." + extension);
    }
    // The order of the two conditions matters: fs::exists throws on errors other than "not found",
    // which the name that is too long would cause, and `keepsOld` is false for that case.
    if (hostile.keepsOld && !fs::exists(target)) {
        std::ofstream(target) << "old";
    }
    // Taken after the target is prepared and before the run, so the old file, link or folder
    // counts as expected. The captured output is taken out of both lists further down.
    const std::set<std::string> before = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }();

    const ToolRun run = Render({"--size", "4000x4000", "-o", target.string(), graph.string()});

    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("无法写出"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(hostile.reason), std::string::npos) << run.err;
    EXPECT_TRUE(IsChineseOnly(run.err, {target.string()})) << run.err;
    if (hostile.keepsOld) {
        // Compared inside EXPECT_TRUE so that a failure does not print a whole binary picture.
        EXPECT_TRUE(ReadAll(target) == "old") << "the old file was replaced";
    }
    if (kind == "DeviceFull") {
        // The link must still be there: a tool that writes a temporary and renames it over the
        // target would have put an ordinary file in its place.
        EXPECT_EQ(fs::read_symlink(target), "/dev/full");
    }
    std::set<std::string> after;
    for (const auto& entry : fs::directory_iterator(folder)) {
        after.insert(entry.path().filename().string());
    }
    after.erase("stdout");
    after.erase("stderr");
    std::set<std::string> expected = before;
    expected.erase("stdout");
    expected.erase("stderr");
    EXPECT_EQ(after, expected) << "a partial or temporary file was left";
}

// Each of the seven ways to fail is tried with each of the three formats, under names such as
// FullDisk_png.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderHostileOutput,
    testing::Combine(testing::ValuesIn(kHostileOutputs), testing::Values("png", "svg", "pdf")),
    [](const testing::TestParamInfo<std::tuple<HostileOutput, const char*>>& row) {
        return std::string(std::get<0>(row.param).name) + "_" + std::get<1>(row.param);
    });

// Whether the process `pid` holds a file in `folder` open other than `input` and the captured
// output: the picture being written, named or not.
bool WritesInto(pid_t pid, const fs::path& folder, const fs::path& input) {
    std::error_code error;
    for (const auto& entry :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const fs::path target = fs::read_symlink(entry.path(), error);
        const std::string name = target.filename().string();
        if (target.parent_path() == folder && target != input && name != "stdout" &&
            name != "stderr") {
            return true;
        }
    }
    return false;
}

class RenderKilled : public RenderTool, public testing::WithParamInterface<int> {};

// Stopped by a signal while it writes, the program leaves the old picture and nothing else.
TEST_P(RenderKilled, KeepsTheOldPictureAndLeavesNothing) {
    const int signal = GetParam();
    WriteGrid(m_dir / "grid.layout", 700); // still drawing when its file is seen open
    const std::string svg = Path("out.svg");
    std::ofstream(svg) << "old";
    const Launch launch;
    const pid_t pid = Start({"-o", svg, Path("grid.layout")}, launch);
    ASSERT_GT(pid, 0);
    bool writing = false;
    // Looks about once per millisecond, for a minute at least, until the output is open. A fixed
    // delay could send the signal before the writing starts or after it has ended.
    for (int wait = 0; wait < 60000 && !writing; ++wait) {
        writing = WritesInto(pid, m_dir, m_dir / "grid.layout");
        if (!writing) {
            usleep(1000);
        }
    }
    EXPECT_TRUE(writing) << "the picture was never seen being written";
    kill(pid, signal);
    const ToolRun run = Finish(pid, launch);
    // SIGKILL cannot be caught, so no clean-up can run after it. A temporary with a name would
    // then stay in the folder and fail the last check.
    EXPECT_EQ(run.exitCode, 128 + signal) << run.err;
    EXPECT_EQ(ReadAll(svg), "old");
    EXPECT_EQ(Files(), (std::set<std::string>{"grid.layout", "out.svg"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, RenderKilled, testing::Values(SIGINT, SIGTERM, SIGHUP, SIGKILL),
                         [](const testing::TestParamInfo<int>& row) {
                             // Gives the short name without the prefix, such as "TERM" for
                             // SIGTERM, which is allowed in a test name.
                             return std::string(sigabbrev_np(row.param));
                         });

// Under an address-space limit every export of a big graph either succeeds or ends with a
// Chinese message and exit 1: never an abort from an uncaught std::bad_alloc or a crash.
struct MemoryCase {
    const char* name;
    std::vector<std::string> args; // before the file
    bool mustRunShort;             // some limit of the sweep must hit the renderer's message
};

void PrintTo(const MemoryCase& c, std::ostream* os) {
    *os << c.name;
}

class RenderUnderMemoryLimit : public RenderTool, public testing::WithParamInterface<MemoryCase> {};

TEST_P(RenderUnderMemoryLimit, FailsIntoAMessage) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than any limit leaves";
#endif
    const fs::path graph = m_dir / "grid.layout";
    WriteGrid(graph, 300); // 90 000 vertices
    std::vector<std::string> args = GetParam().args;
    std::string output;
    for (std::string& a : args) {
        if (a.rfind("OUT", 0) == 0) {
            // `output` stays empty for a case without an output file, such as Trace. The code
            // below uses that to send stdout to /dev/null and to leave out the checks on the file.
            a = output = Path(a.c_str());
        }
    }
    args.push_back(graph.string());
    int ranShort = 0;
    int started = 0;
    // Each limit is a third above the last, rounded down: 96, 128, 170, 226 and 301 MiB. Going
    // upwards also matters for the checks on a failed run, because a run that succeeds leaves its
    // picture, which a later failure would find.
    for (rlim_t mib = 96; mib <= 400; mib = mib * 4 / 3) {
        const ToolRun run = Render(args, output.empty() ? "/dev/null" : "", mib << 20);
        SCOPED_TRACE(std::to_string(mib) + " MiB: " + run.err);
        // This is the dynamic loader's own failure, before any of the tool's code has run, so it
        // says nothing about how the tool handles a shortage.
        if (run.exitCode == 127 && run.err.find("shared libraries") != std::string::npos) {
            continue; // too tight for the program to start at all
        }
        ++started;
        ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode;
        if (run.exitCode == 0) {
            EXPECT_EQ(run.err, "");
            if (!output.empty()) {
                EXPECT_GT(fs::file_size(output), 0u);
            }
            continue;
        }
        // The shortage can come while the graph is read or while it is drawn. The two messages
        // begin differently, and only the second kind counts for `mustRunShort`.
        const bool readerShort = run.err.find("无法读取文件") == 0;
        const bool drawShort =
            run.err.find("quorimap-render: ") == 0 && run.err.find("内存不足") != std::string::npos;
        EXPECT_TRUE(readerShort || drawShort);
        EXPECT_TRUE(IsChineseOnly(run.err, {graph.string(), output}));
        // The first newline must be the last character, so the message is exactly one line.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line";
        ranShort += drawShort ? 1 : 0;
        if (!output.empty()) {
            EXPECT_FALSE(fs::exists(output));
        }
        EXPECT_EQ(Files(), std::set<std::string>{"grid.layout"}) << "nothing left behind";
    }
    // If the loader had failed at every limit, no check in the loop would have run.
    EXPECT_GT(started, 0);
    if (GetParam().mustRunShort) {
        EXPECT_GT(ranShort, 0) << "no limit of the sweep ran the drawing short";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderUnderMemoryLimit,
    testing::Values(MemoryCase{"Svg", {"-o", "OUT.svg"}, true},
                    MemoryCase{"SvgWithLabels", {"--labels", "-o", "OUT.svg"}, true},
                    MemoryCase{"Pdf", {"-o", "OUT.pdf"}, true},
                    MemoryCase{"HugePng", {"--size", "12000x12000", "-o", "OUT.png"}, true},
                    MemoryCase{"Trace", {"--trace"}, false}),
    [](const testing::TestParamInfo<MemoryCase>& row) { return std::string(row.param.name); });

// quorimap-render draws a PNG without labels itself and hands everything else, command line and
// all, to quorimap-render-painter: whichever draws it, a user gets what the painter alone gives.
struct ParityCase {
    const char* name;
    std::string layout;            // written to g.layout, which "IN" names
    std::vector<std::string> args; // "OUT" names the output, "IN" the input
    // Goes into QUORIMAP_THREADS for both runs.
    const char* threads;
    bool sameBytes = true; // false where the format stamps the time (PDF)
};

// A graph of `n` vertices at pseudo-random points, each joined to a few others, listed at
// both ends.
std::string RandomLayout(int n, int links, unsigned seed) {
    std::vector<std::vector<int>> adjacent{std::size_t(n)};
    // A small generator of its own gives the same numbers with any standard library. The unsigned
    // arithmetic wraps by definition, and the lowest 8 bits, which repeat soonest in such a
    // generator, are dropped.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    int edges = 0;
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < links; ++k) {
            // Mostly near neighbours in index, some anywhere: short and long lines.
            const int j = k == 0 ? int(next() % unsigned(n)) : (i + 1 + int(next() % 40)) % n;
            adjacent[std::size_t(i)].push_back(j + 1);
            adjacent[std::size_t(j)].push_back(i + 1);
            ++edges;
        }
    }
    std::string text = std::to_string(n) + " " + std::to_string(edges) + "\n";
    for (int i = 0; i < n; ++i) {
        text += std::to_string(next() % 100000) + "." + std::to_string(next() % 10) + " " +
                std::to_string(next() % 70000) + " ";
        for (const int j : adjacent[std::size_t(i)]) {
            text += " " + std::to_string(j);
        }
        text += "\n";
    }
    return text;
}

std::vector<ParityCase> ParityCases() {
    const std::string square = "4 4\n0 0 2 4\n1 0 1 3\n1 1 2 4\n0 1 3 1\n";
    // 40 000 vertices with 2 links each make 80 000 edges and 160 000 entries. The text is built
    // once and shared by the cases that vary the size and the number of threads.
    const std::string random = RandomLayout(40000, 2, 7);
    return {
        {"Square", square, {"-o", "OUT.png", "IN"}, "4"},
        {"SquareOneThread", square, {"-o", "OUT.png", "IN"}, "1"},
        {"ColoursAndOddSize",
         square,
         {"--size", "333x211", "--vertex-color", "black", "--edge-color", "red", "-o", "OUT.png",
          "IN"},
         "3"},
        {"RandomManyThreads", random, {"--size", "640x480", "-o", "OUT.png", "IN"}, "7"},
        {"RandomOneThread", random, {"--size", "640x480", "-o", "OUT.png", "IN"}, "1"},
        {"RandomTall", random, {"--size", "37x1500", "-o", "OUT.png", "IN"}, "2"},
        // One end saturates at the 32-bit limit: that line is QPainter's, after the read.
        {"SaturatedEnd", "2 1\n0 0 2\n4e-320 0\n", {"-o", "OUT.png", "IN"}, "4"},
        {"SaturatedEndOneThread", "2 1\n0 0 2\n4e-320 0\n", {"-o", "OUT.png", "IN"}, "1"},
        {"Labels", square, {"--labels", "-o", "OUT.png", "IN"}, "4"},
        {"Svg", square, {"-o", "OUT.svg", "IN"}, "4"},
        {"Pdf", square, {"--size", "300x200", "-o", "OUT.pdf", "IN"}, "4", false},
        {"Dump", square, {"--dump", "IN"}, "4"},
        {"Trace", square, {"--trace", "--labels", "IN"}, "4"},
        {"Stats", square, {"--stats", "IN"}, "4"},
        {"MissingInput", "", {"-o", "OUT.png", "missing.layout"}, "4"},
        {"MalformedInput", "3 1\n0 0 2\n1 x\n", {"-o", "OUT.png", "IN"}, "4"},
        {"MalformedInputSvg", "3 1\n0 0 2\n1 x\n", {"-o", "OUT.svg", "IN"}, "4"},
        {"MissingFolder", square, {"-o", "no/such/OUT.png", "IN"}, "4"},
        {"OutputIsAFolder", square, {"-o", "folder.png", "IN"}, "4"},
        {"BadUsage", square, {"--size", "0x10", "-o", "OUT.png", "IN"}, "4"},
    };
}

class RenderParity : public RenderTool, public testing::WithParamInterface<ParityCase> {};

TEST_P(RenderParity, SameOutputMessagesAndStatusAsThePainterAlone) {
    const ParityCase& c = GetParam();
    if (!c.layout.empty()) {
        std::ofstream(Path("g.layout"), std::ios::binary) << c.layout;
    }
    // Made for each case, so that both runs see the same folder. Only OutputIsAFolder uses it, and
    // there the name is not stored in `output`, so the folder is neither read nor removed.
    fs::create_directory(m_dir / "folder.png");
    std::string output;
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
        if (a == "IN") {
            args.push_back(Path("g.layout"));
        } else if (a.find("OUT") != std::string::npos) {
            output = Path(a.c_str()); // the same name for both runs: messages quote it
            args.push_back(output);
        } else if (a == "missing.layout" || a == "folder.png") {
            args.push_back(Path(a.c_str()));
        } else {
            args.push_back(a);
        }
    }
    // Start copies the test's own environment, so setting the variable here reaches both runs. It
    // is removed again afterwards so that later tests do not inherit it.
    ASSERT_EQ(setenv("QUORIMAP_THREADS", c.threads, 1), 0);
    const ToolRun painter = Render(args, {}, 0, QUORIMAP_RENDER_PAINTER);
    const std::string painted = !output.empty() && fs::exists(output) ? ReadAll(output) : "";
    // The first picture is kept in memory and deleted, so the second run starts from the same
    // folder and cannot pass on what the first one left.
    fs::remove(output);
    const std::set<std::string> filesAfterPainter = Files();
    const ToolRun front = Render(args);
    const std::string drawn = !output.empty() && fs::exists(output) ? ReadAll(output) : "";
    fs::remove(output);
    unsetenv("QUORIMAP_THREADS");

    EXPECT_EQ(front.exitCode, painter.exitCode) << front.err;
    EXPECT_EQ(front.out, painter.out);
    EXPECT_EQ(front.err, painter.err);
    if (front.exitCode == 0 && !output.empty()) {
        EXPECT_FALSE(drawn.empty());
        if (c.sameBytes) {
            EXPECT_TRUE(drawn == painted) << "the files differ";
        } else {
            // Only the signature "%PDF-" is compared where the rest depends on the time.
            EXPECT_EQ(drawn.substr(0, 5), painted.substr(0, 5));
        }
    } else {
        EXPECT_TRUE(drawn.empty() && painted.empty());
    }
    EXPECT_EQ(Files(), filesAfterPainter) << "no temporary left behind";
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderParity, testing::ValuesIn(ParityCases()),
                         [](const testing::TestParamInfo<ParityCase>& row) {
                             return std::string(row.param.name);
                         });

// The program reaches Qt only through the painter: no Qt library is linked into it.
TEST(RenderProgram, LinksNoQt) {
    const std::string command = std::string("readelf -d '") + QUORIMAP_RENDER_TOOL + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string dynamic;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        dynamic += line;
    }
    ASSERT_EQ(pclose(pipe), 0) << dynamic;
    // Shows that readelf did list the needed libraries. Without this check an empty or unexpected
    // listing would pass the search for Qt below.
    ASSERT_NE(dynamic.find("(NEEDED)"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("Qt"), std::string::npos) << dynamic;
}

// Without its painter the program still draws PNGs, and says what is missing for the rest.
TEST_F(RenderTool, WithoutThePainterPngsStillDrawAndTheRestFailsClearly) {
    const fs::path alone = m_dir / "bin" / "quorimap-render";
    fs::create_directories(alone.parent_path());
    // Only the front program is copied, into an otherwise empty folder, so there is no painter
    // beside it. copy_file keeps the permissions, so the copy can be executed.
    fs::copy_file(QUORIMAP_RENDER_TOOL, alone);
    const std::string square = Sample("square.layout");
    const ToolRun png = Render({"-o", Path("g.png"), square}, {}, 0, alone.string());
    EXPECT_EQ(png.exitCode, 0) << png.err;
    EXPECT_EQ(png.err, "");
    EXPECT_GT(fs::file_size(Path("g.png")), 0u);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-o", Path("g.svg"), square},
          std::vector<std::string>{"--labels", "-o", Path("l.png"), square}}) {
        const ToolRun run = Render(args, {}, 0, alone.string());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.rfind("quorimap-render: 无法启动 ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("quorimap-render-painter"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line";
    }
    // Neither g.svg nor l.png may appear: a drawing that could not be handed over must not leave a
    // file.
    EXPECT_EQ(Files(), (std::set<std::string>{"bin", "g.png"}));
}

// A painter beside the program that cannot run is reported for what is wrong with it.
struct BrokenPainter {
    const char* name;
    const char* content; // nullptr: a copy of the real painter
    fs::perms perms;
    const char* reason;
};

void PrintTo(const BrokenPainter& c, std::ostream* os) {
    *os << c.name;
}

class RenderBrokenPainter : public RenderTool, public testing::WithParamInterface<BrokenPainter> {};

TEST_P(RenderBrokenPainter, SaysWhyItCannotStart) {
    const BrokenPainter& c = GetParam();
    const fs::path bin = m_dir / "bin";
    fs::create_directories(bin);
    fs::copy_file(QUORIMAP_RENDER_TOOL, bin / "quorimap-render");
    const fs::path painter = bin / "quorimap-render-painter";
    if (c.content == nullptr) {
        fs::copy_file(QUORIMAP_RENDER_PAINTER, painter);
    } else {
        std::ofstream(painter) << c.content;
    }
    // Replaces the permissions outright, after the content is in place. The first case has no
    // execute bit, which stops even root; the second may be executed but has no format that the
    // system can run.
    fs::permissions(painter, c.perms);
    const ToolRun run = Render({"-o", Path("g.svg"), Sample("square.layout")}, {}, 0,
                               (bin / "quorimap-render").string());
    EXPECT_EQ(run.exitCode, 1);
    // The whole text is compared, so the message must give the painter's full path and the reason,
    // and nothing more.
    EXPECT_EQ(run.err, "quorimap-render: 无法启动 " + painter.string() + "：" + c.reason + "\n");
    EXPECT_EQ(Files(), std::set<std::string>{"bin"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderBrokenPainter,
    testing::Values(BrokenPainter{"NotExecutable", nullptr,
                                  fs::perms::owner_read | fs::perms::owner_write, "没有权限"},
                    BrokenPainter{"NotAProgram", "not a program\n", fs::perms::owner_all,
                                  "不是可执行的程序"}),
    [](const testing::TestParamInfo<BrokenPainter>& row) { return std::string(row.param.name); });

// Every output form from standard input (a file, a pipe, a FIFO) and from a FIFO named as the
// file, compared with the same run on the file by name: the same output, messages and status.
// A PNG whose lines need the painter after the read hands it the graph as read, so that a pipe
// or FIFO, which cannot be read twice, gives the same picture.
enum class Input { StdinFile, StdinPipe, StdinFifo, NamedFifo };

struct StreamCase {
    const char* name;
    std::string layout;
    std::vector<std::string> args; // before the input; "OUT" names the output
    bool sameBytes = true;         // false where the format stamps the time (PDF)
};

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

// `text` as the compressor `tool` writes it.
std::string Compressed(const char* tool, const std::string& text) {
    char name[] = "/tmp/quorimap-render-compress-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) {
        return {};
    }
    const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    std::string bytes;
    if (written) {
        if (FILE* out = popen((std::string(tool) + " -c " + name).c_str(), "r")) {
            char piece[4096];
            for (std::size_t got; (got = std::fread(piece, 1, sizeof piece, out)) > 0;) {
                bytes.append(piece, got);
            }
            pclose(out);
        }
    }
    unlink(name);
    return bytes;
}

std::vector<StreamCase> StreamCases() {
    const std::string square = "4 5\n0 0 2 4 3\n1 0 1 3\n1 1 2 4 1\n0 1 3 1\n";
    const std::string saturated = "2 1\n0 0 2\n4e-320 0\n"; // a line only the painter draws
    return {
        {"Png", square, {"--size", "100x100", "-o", "OUT.png"}},
        {"PngForThePainterAfterTheRead", saturated, {"-o", "OUT.png"}},
        {"PngForThePainterZoomed", saturated, {"--view", "0,0,3", "-o", "OUT.png"}},
        {"PngWithLabels", square, {"--labels", "--size", "100x100", "-o", "OUT.png"}},
        {"Svg", square, {"-o", "OUT.svg"}},
        {"Pdf", square, {"-o", "OUT.pdf"}, false},
        {"Dump", square, {"--dump"}},
        {"Trace", square, {"--trace", "--view", "0.25,0.5,2"}},
        {"Stats", square, {"--stats"}},
        {"Malformed", "3 1\n0 0 2\n1 x\n", {"-o", "OUT.png"}},
        {"Empty", "", {"--dump"}},
        {"GzipPng", Compressed("gzip", square), {"--size", "100x100", "-o", "OUT.png"}},
        {"XzForThePainterAfterTheRead", Compressed("xz", saturated), {"-o", "OUT.png"}},
        {"ZstdDump", Compressed("zstd", square), {"--dump"}},
    };
}

class RenderStream : public RenderTool,
                     public testing::WithParamInterface<std::tuple<StreamCase, Input>> {
protected:
    // Waits at most a minute for the run: a painter that read the input again would wait for
    // a second writer of a FIFO for ever.
    ToolRun FinishWithin(pid_t pid, const Launch& launch) {
        for (int wait = 0; wait < 60000; ++wait) {
            int status = 0;
            // WNOHANG makes waitpid return 0 while the program runs. Once it returns the pid, the
            // process is gone and Finish could not wait for it again, so the result is collected
            // here.
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ToolRun run;
                run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                run.out = launch.stdoutPath.empty() ? ReadAll(m_dir / "stdout") : "";
                run.err = ReadAll(m_dir / "stderr");
                return run;
            }
            usleep(1000);
        }
        // The kill comes before Finish, which would otherwise wait without end. The failure is
        // recorded and the test goes on with what was printed.
        kill(pid, SIGKILL);
        ADD_FAILURE() << "still running after a minute";
        return Finish(pid, launch);
    }
};

TEST_P(RenderStream, GivesWhatTheFileByNameGives) {
    const auto& [c, input] = GetParam();
    const std::string file = Path("g.layout");
    ASSERT_FALSE(c.layout.empty() && std::string_view(c.name) != "Empty") << "not compressed";
    std::ofstream(file, std::ios::binary) << c.layout;
    std::vector<std::string> args;
    std::string output;
    for (const std::string& a : c.args) {
        if (a.rfind("OUT", 0) == 0) {
            output = Path(a.c_str());
            args.push_back(output);
        } else {
            args.push_back(a);
        }
    }
    std::vector<std::string> byName = args;
    byName.push_back(file);
    // The reference run reads the plain file. Its picture is held in memory and deleted, because
    // the second run writes to the same path.
    const ToolRun expected = Render(byName);
    const std::string expectedOutput = output.empty() ? "" : ReadAll(output);
    fs::remove(output);

    const std::string fifo = Path("fifo.layout");
    if (input == Input::StdinFifo || input == Input::NamedFifo) {
        // The FIFO must exist before Start, as the child or the tool opens it by name.
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    }
    Launch launch;
    int pipeEnds[2] = {-1, -1};
    if (input == Input::StdinFile) {
        launch.stdinPath = file;
    } else if (input == Input::StdinFifo) {
        launch.stdinPath = fifo;
    } else if (input == Input::StdinPipe) {
        // With O_CLOEXEC the child's copy of the writing end closes when the tool is executed. If
        // it stayed open, the tool would itself count as a writer and never see the end of its
        // input. Descriptor 0, made by dup2, does not inherit the flag.
        ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0); // the writing end is the test's alone
        launch.stdinFd = pipeEnds[0];
    }
    args.push_back(input == Input::NamedFifo ? fifo : "-");
    const pid_t pid = Start(args, launch);
    ASSERT_GT(pid, 0);
    int writer = -1;
    if (input == Input::StdinPipe) {
        close(pipeEnds[0]);
        writer = pipeEnds[1];
    } else if (input != Input::StdinFile) {
        // Waits until the other side has the FIFO open for reading, so no data can be written too
        // early.
        writer = open(fifo.c_str(), O_WRONLY); // once the program opens it
    }
    if (writer >= 0) {
        // The layouts are far smaller than what a pipe holds, so a single write takes the whole
        // text. The close that follows is what tells the tool that the input has ended.
        const bool written =
            write(writer, c.layout.data(), c.layout.size()) == ssize_t(c.layout.size());
        close(writer);
        EXPECT_TRUE(written);
    }
    const ToolRun run = FinishWithin(pid, launch);

    EXPECT_EQ(run.exitCode, expected.exitCode) << run.err;
    EXPECT_EQ(run.out, expected.out);
    // The messages, and an SVG's title, name standard input or the FIFO where the other run
    // names the file.
    const std::string name = input == Input::NamedFifo ? fifo : "标准输入";
    const auto renamed = [&](std::string text) {
        // The search goes on behind the inserted name, so a replacement is never searched again.
        for (std::size_t at = 0; (at = text.find(file, at)) != std::string::npos;
             at += name.size()) {
            text.replace(at, file.size(), name);
        }
        return text;
    };
    const std::string err = renamed(expected.err);
    EXPECT_EQ(run.err, err);
    if (!output.empty()) {
        const std::string drawn = fs::exists(output) ? ReadAll(output) : "";
        // Both runs must have drawn something, or neither. Malformed is a case where both leave no
        // picture.
        EXPECT_EQ(drawn.empty(), expectedOutput.empty());
        if (c.sameBytes) {
            EXPECT_TRUE(drawn == renamed(expectedOutput)) << "the pictures differ";
        } else {
            EXPECT_EQ(drawn.substr(0, 5), expectedOutput.substr(0, 5));
            EXPECT_GT(drawn.size(), 100u);
        }
        fs::remove(output);
    }
    std::set<std::string> files = {"g.layout"};
    if (input == Input::StdinFifo || input == Input::NamedFifo) {
        files.insert("fifo.layout");
    }
    EXPECT_EQ(Files(), files) << "no temporary left behind";
}

std::string StreamCaseName(const testing::TestParamInfo<std::tuple<StreamCase, Input>>& row) {
    // Indexed by the value of the enumerator, so the names must stay in the order in which Input
    // declares them.
    static const char* const kInputs[] = {"StdinFile", "StdinPipe", "StdinFifo", "NamedFifo"};
    return std::string(std::get<0>(row.param).name) + "_" + kInputs[int(std::get<1>(row.param))];
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderStream,
                         testing::Combine(testing::ValuesIn(StreamCases()),
                                          testing::Values(Input::StdinFile, Input::StdinPipe,
                                                          Input::StdinFifo, Input::NamedFifo)),
                         StreamCaseName);

// The nice level of every thread of process `pid` but `pid` itself, from /proc.
std::vector<int> OtherThreadsNice(pid_t pid) {
    std::vector<int> nices;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        const long tid = std::stol(task.path().filename().string());
        // -1 is also a valid nice level, so an error can be told only by errno, which has to be
        // cleared first. A thread that ended after it was listed is left out in this way. On Linux
        // getpriority takes a thread's id as well; the main thread's equals the pid.
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
        if (tid != pid && !(nice == -1 && errno != 0)) {
            nices.push_back(nice);
        }
    }
    return nices;
}

// write may take only part of the data, so it is repeated with what is left. On a FIFO it also
// waits while the FIFO is full, so a return of true means that the reader has taken all but what
// the FIFO still holds.
bool WriteAllTo(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(std::size_t(written));
    }
    return true;
}

// While it reads a stream in rounds, every thread of the program but its main one (the pool's,
// and the one that fills the rounds from the stream) runs kBackgroundNice levels below it.
TEST_F(RenderTool, TheWorkersRunBelowTheMainThread) {
    const int own = getpriority(PRIO_PROCESS, 0);
    // 19 is the lowest priority there is. A sum above it would be cut off, and the threads could
    // not show the expected distance.
    if (own + kBackgroundNice > 19) {
        GTEST_SKIP() << "the test runs too far down already";
    }
    const std::string fifo = Path("fifo.layout");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    constexpr int kVertices = 1 << 20;
    // About 16 MB of text: more than a million lines of some 16 bytes each. The edge count is 0,
    // so no neighbours are needed.
    std::string layout = std::to_string(kVertices) + " 0\n";
    for (int i = 0; i < kVertices; ++i) {
        layout += std::to_string(i) + ".25 " + std::to_string(i % 1000) + ".5\n";
    }
    // More than the program reads before it goes on in rounds (4 MiB and a buffer) and a FIFO
    // holds (1 MiB at the most): once it is written, the thread that fills the rounds has read
    // from the FIFO, and then waits for the rest.
    constexpr std::size_t kFirst = std::size_t{8} << 20;
    ASSERT_GT(layout.size(), kFirst + (std::size_t{1} << 20));
    Launch launch;
    launch.env = {"QUORIMAP_THREADS=3"};
    const pid_t pid = Start({"--stats", fifo}, launch);
    ASSERT_GT(pid, 0);
    const int writer = open(fifo.c_str(), O_WRONLY); // once the program opens it
    ASSERT_GE(writer, 0);
    ASSERT_TRUE(WriteAllTo(writer, std::string_view(layout).substr(0, kFirst)));

    // A thread that has just started may not have put itself there yet.
    std::vector<int> others;
    int main = 0;
    // Tries for ten seconds at least and stops as soon as the levels are right. Half of the input
    // is still held back, so the tool cannot finish and its threads are there to be looked at.
    for (int wait = 0; wait < 10000; ++wait) {
        main = getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
        others = OtherThreadsNice(pid);
        if (main == own && others.size() >= 2 &&
            std::all_of(others.begin(), others.end(),
                        [&](int nice) { return nice == own + kBackgroundNice; })) {
            break;
        }
        usleep(1000);
    }
    // The values of the last round are checked again, since the loop also ends when the time is
    // up.
    EXPECT_EQ(main, own);
    std::string levels;
    for (const int nice : others) {
        levels += std::to_string(nice) + " ";
    }
    EXPECT_GE(others.size(), 2u) << "the pool's two threads at least";
    EXPECT_TRUE(std::all_of(others.begin(), others.end(),
                            [&](int nice) { return nice == own + kBackgroundNice; }))
        << "main thread at " << main << ", the others at " << levels;

    // Sent even if the levels were wrong, because the tool ends only after it has the rest of the
    // input and the FIFO is closed. The vertex count at the end shows that both parts were read.
    EXPECT_TRUE(WriteAllTo(writer, std::string_view(layout).substr(kFirst)));
    close(writer);
    const ToolRun run = Finish(pid, launch);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("{\"vertices\":" + std::to_string(kVertices) + ",", 0), 0u) << run.out;
}

// A bad --view is a usage error that names the option.
class RenderViewUsage : public RenderTool, public testing::WithParamInterface<const char*> {};

TEST_P(RenderViewUsage, NamesTheOption) {
    const ToolRun run = Render({"--view", GetParam(), "--trace", Sample("square.layout")});
    EXPECT_EQ(run.exitCode, 2);
    // The message must quote the value exactly as it was given and must stand at the very start of
    // stderr.
    EXPECT_EQ(
        run.err.rfind("quorimap-render: 无效的 --view \"" + std::string(GetParam()) + "\"", 0), 0u)
        << run.err;
    EXPECT_TRUE(run.out.empty());
}

// The values fail in different ways: too few or too many numbers, an empty place, letters, text
// behind a number, a third number of 0.5, -2 or 16777217, and numbers that are not finite. 1e999
// looks like a plain number but is too large for a double.
INSTANTIATE_TEST_SUITE_P(Values, RenderViewUsage,
                         testing::Values("", "1,2", "1,2,3,4", "a,b,2", "0,0,0.5", "0,0,-2",
                                         "0,0,inf", "nan,0,2", "0,0,16777217", "0,,2", "0,0,2x",
                                         "1e999,0,2"));

// An output that is a link to /dev/stdout, which a shell opened for appending, is written where
// it stands: after what was there, which stays.
TEST_F(RenderTool, ALinkToAnAppendingStdoutIsAppendedTo) {
    // An ordinary run gives the bytes that the second run must append.
    const ToolRun plain =
        Render({"--size", "50x50", "-o", Path("plain.png"), Sample("square.layout")});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    fs::create_symlink("/dev/stdout", m_dir / "out.png");
    std::ofstream(Path("collected")) << "old";
    Launch launch;
    launch.stdoutPath = Path("collected");
    // Without O_APPEND, Start would open the file with O_TRUNC and erase "old" before the tool
    // even ran.
    launch.appendStdout = true;
    const ToolRun run =
        Render({"--size", "50x50", "-o", Path("out.png"), Sample("square.layout")}, launch);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(ReadAll(Path("collected")) == "old" + ReadAll(Path("plain.png")));
    // The link must survive, which shows that the tool wrote through it and did not rename a
    // finished file over it.
    EXPECT_TRUE(fs::is_symlink(m_dir / "out.png"));
    EXPECT_EQ(Files(), (std::set<std::string>{"collected", "out.png", "plain.png"}));
}

} // namespace
