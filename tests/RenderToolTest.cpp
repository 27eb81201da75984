// Runs the built quorimap-render as a user would and checks what it leaves behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Sample(const char* name) {
    const char* dir = std::getenv("QUORIMAP_SAMPLES");
    return (fs::path(dir != nullptr ? dir : QUORIMAP_SAMPLES_DIR) / name).string();
}

class RenderTool : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorimap-render-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Runs the tool with `args`, stdout to `stdoutPath` (a file of the test's own by default).
    ToolRun Render(const std::vector<std::string>& args, const std::string& stdoutPath = {}) {
        const fs::path outPath = stdoutPath.empty() ? m_dir / "stdout" : fs::path(stdoutPath);
        const fs::path errPath = m_dir / "stderr";
        std::vector<std::string> argvStrings = {QUORIMAP_RENDER_TOOL};
        argvStrings.insert(argvStrings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argvStrings) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t pid = 0;
        ToolRun run;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0) << "cannot start " << argv[0];
        if (spawned != 0) {
            return run;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (stdoutPath.empty()) {
            run.out = ReadAll(outPath);
        }
        run.err = ReadAll(errPath);
        return run;
    }

    std::string Path(const char* name) const { return (m_dir / name).string(); }

    fs::path m_dir;
};

const char* const kSquareDump = "4 5\n"
                                "0 0 0 1 3 2\n"
                                "1 0 1 0 2\n"
                                "1 1 2 1 3 0\n"
                                "0 1 3 2 0\n";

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
    std::ofstream(Path("g.layout")) << "2 0\n0.1 -2.5e-300\n1e22 123456789.125\n";
    const ToolRun run = Render({"--dump", Path("g.layout")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "2 0\n0.1 -2.5e-300 0\n1e+22 123456789.125 1\n");
}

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
    EXPECT_EQ(image.pixel(4, 4), qRgb(255, 0, 0));   // a dot's corner
    EXPECT_EQ(image.pixel(94, 4), qRgb(255, 0, 0));  // another, off the lines
    EXPECT_EQ(image.pixel(50, 5), qRgb(0, 0, 255));  // the top edge
    EXPECT_EQ(image.pixel(50, 50), qRgb(0, 0, 255)); // the diagonal
    EXPECT_EQ(image.pixel(30, 70), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(99, 99), qRgb(255, 255, 255));
}

TEST_F(RenderTool, PngColoursFromOptions) {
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
    EXPECT_NE(pdfText.find("/MediaBox [0 0 300.000000 200.000000]"), std::string::npos);
}

struct UsageCase {
    const char* name;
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
    EXPECT_FALSE(fs::exists(m_dir / "OUT.png"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderUsage,
    testing::Values(UsageCase{"NoArguments", {}}, UsageCase{"NoAction", {"SQUARE"}},
                    UsageCase{"NoFile", {"--dump"}},
                    UsageCase{"TwoFiles", {"--dump", "SQUARE", "SQUARE"}},
                    UsageCase{"TwoActions", {"--dump", "--trace", "SQUARE"}},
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
                    UsageCase{"ValueOnAFlag", {"--labels=yes", "--dump", "SQUARE"}}),
    [](const testing::TestParamInfo<UsageCase>& row) { return std::string(row.param.name); });

TEST_F(RenderTool, UnreadableFileExitsOneAndLeavesNoOutput) {
    std::ofstream(Path("bad.layout")) << "3 1\n0 0 2\n";
    const std::string png = Path("out.png");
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
}

TEST_F(RenderTool, FailedReadKeepsAnExistingPicture) {
    const std::string png = Path("old.png");
    std::ofstream(png) << "old";
    const ToolRun run = Render({"-o", png, Path("missing.layout")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(ReadAll(png), "old");
}

TEST_F(RenderTool, WriteFailuresExitOne) {
    const ToolRun image = Render({"-o", Path("no/such/dir/g.png"), Sample("square.layout")});
    EXPECT_EQ(image.exitCode, 1);
    EXPECT_NE(image.err.find("g.png"), std::string::npos) << image.err;
    if (fs::exists("/dev/full")) {
        const ToolRun dump = Render({"--dump", Sample("square.layout")}, "/dev/full");
        EXPECT_EQ(dump.exitCode, 1);
        EXPECT_FALSE(dump.err.empty());
        const ToolRun trace = Render({"--trace", Sample("square.layout")}, "/dev/full");
        EXPECT_EQ(trace.exitCode, 1);
    }
}

} // namespace
