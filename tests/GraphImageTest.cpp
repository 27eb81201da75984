#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/GraphDrawing.h"
#include "core/GraphModel.h"
#include "core/LayoutReader.h"
#include "draw/DigitLabels.h"
#include "draw/GraphImage.h"
#include "draw/ImagePng.h"
#include "draw/PainterSurface.h"
#include "draw/RasterSurface.h"

#include "ImageCompare.h"

// The parallel image path against the serial one (RasterSurface) and both against QPainter
// (PainterSurface), pixel for pixel.

// --- allocation failures on demand: the n-th allocation of 64 KiB or more from now fails
#include "FailingAllocation.h"

namespace {

const QRgb kWhite = qRgb(255, 255, 255);

QImage Blank(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(kWhite);
    return image;
}

// One vertex a line: "x y neighbours..." with 1-based neighbours.
struct LayoutText {
    std::vector<std::string> lines;
    int listed = 0;
    void Add(double x, double y, const std::vector<int>& neighbours) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.17g %.17g", x, y);
        std::string line = buffer;
        for (const int k : neighbours) {
            line += " " + std::to_string(k + 1);
        }
        listed += int(neighbours.size());
        lines.push_back(line);
    }
    std::string Text() const {
        std::string text =
            std::to_string(lines.size()) + " " + std::to_string((listed + 1) / 2) + "\n";
        for (const std::string& line : lines) {
            text += line + "\n";
        }
        return text;
    }
};

// Points on a jittered grid, each joined to its grid neighbours: short lines, as k-NN.
std::string ShortLines(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    const int side = int(std::ceil(std::sqrt(double(n))));
    LayoutText t;
    for (int i = 0; i < n; ++i) {
        std::vector<int> nb;
        for (const int d : {1, side, side + 1, -1, -side}) {
            if (i + d >= 0 && i + d < n) {
                nb.push_back(i + d);
            }
        }
        t.Add(i % side + jitter(rng), i / side + jitter(rng), nb);
    }
    return t.Text();
}

// Uniform random points, each joined to a few random others at both ends: long lines.
std::string LongLines(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1000.0);
    std::vector<std::vector<int>> nb(static_cast<std::size_t>(n));
    for (int a = 0; a < n; ++a) {
        for (int p = 0; p < 2; ++p) {
            const int b = int(rng() % unsigned(n));
            nb[std::size_t(a)].push_back(b);
            nb[std::size_t(b)].push_back(a);
        }
    }
    LayoutText t;
    for (int i = 0; i < n; ++i) {
        t.Add(unit(rng), unit(rng), nb[std::size_t(i)]);
    }
    return t.Text();
}

// Long lines packed into a core, the lower right part of the drawing, and spokes from it to
// points all round, over a jittered grid of `grid` points joined to their grid neighbours:
// blocks of tiles that fill up in every lane beside ones that do not, and lines of at most two
// pixels everywhere once the grid is dense enough.
std::string CoreAndSpokes(int grid, int core, int spokes, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    const int side = int(std::ceil(std::sqrt(double(grid))));
    const double extent = grid > 0 ? double(side) : 100.0;
    std::uniform_real_distribution<double> inCore(0.3 * extent, extent);
    std::uniform_real_distribution<double> anywhere(0.0, extent);
    std::vector<std::vector<int>> nb(static_cast<std::size_t>(grid + core + spokes));
    auto join = [&](int a, int b) {
        nb[std::size_t(a)].push_back(b);
        nb[std::size_t(b)].push_back(a);
    };
    for (int i = 0; i < grid; ++i) {
        for (const int d : {1, side, side + 1}) {
            if (i + d < grid) {
                join(i, i + d);
            }
        }
    }
    for (int a = 0; a < core; ++a) {
        for (int p = 0; p < 2; ++p) {
            join(grid + a, grid + int(rng() % unsigned(core)));
        }
    }
    for (int s = 0; s < spokes; ++s) {
        join(grid + core + s, grid + int(rng() % unsigned(core)));
    }
    LayoutText t;
    for (int i = 0; i < grid; ++i) {
        t.Add(i % side + jitter(rng), i / side + jitter(rng), nb[std::size_t(i)]);
    }
    for (int a = 0; a < core; ++a) {
        t.Add(inCore(rng), inCore(rng), nb[std::size_t(grid + a)]);
    }
    for (int s = 0; s < spokes; ++s) {
        t.Add(anywhere(rng), anywhere(rng), nb[std::size_t(grid + core + s)]);
    }
    return t.Text();
}

// Stars: a centre joined to points all round it, so that lines of every slope class cross the
// band edges, from both ends.
// A corner of 0 keeps the box to the stars themselves.
std::string Stars(unsigned seed, double corner = 0.0) {
    std::mt19937 rng(seed);
    LayoutText t;
    const int spokes = 48;
    for (int s = 0; s < 4; ++s) {
        const int centre = int(t.lines.size());
        std::vector<int> nb;
        for (int k = 0; k < spokes; ++k) {
            nb.push_back(centre + 1 + k);
        }
        const double cx = 100.0 + 300.0 * (s % 2), cy = 100.0 + 300.0 * (s / 2);
        t.Add(cx, cy, nb);
        const double r = 40.0 + 60.0 * s;
        for (int k = 0; k < spokes; ++k) {
            const double angle = 2.0 * M_PI * k / spokes + 0.01 * (rng() % 100);
            t.Add(cx + r * std::cos(angle), cy + r * std::sin(angle), {centre});
        }
    }
    if (corner > 0.0) {
        // Corners far round the stars, so that the fit is known whatever the jitter.
        t.Add(-corner, -corner, {});
        t.Add(corner, corner, {});
    }
    return t.Text();
}

// Coordinates that put positions near and beyond the 32-bit limits: the extremes saturate, and
// some lines reach far beyond the image.
std::string Extremes() {
    LayoutText t;
    t.Add(0.0, 0.0, {1, 2, 3, 4});
    t.Add(1e-300, 1.0, {0, 2});
    t.Add(1.0, 1e-300, {0, 3, 5});
    t.Add(0.5, 0.5, {0, 1, 4, 5});
    t.Add(2e-300, 2e-300, {0, 2, 3});
    t.Add(1.0, 1.0, {3, 2, 1});
    return t.Text();
}

void Read(const std::string& text, GraphModel& graph) {
    ASSERT_TRUE(ReadLayoutBuffer(text.data(), text.size(), graph, "test"));
}

QFont LabelFont(int pixelSize) {
    QFont font = QGuiApplication::font();
    if (pixelSize > 0) {
        font.setPixelSize(pixelSize);
    }
    return font;
}

// The serial drawing on one RasterSurface.
QImage Serial(const GraphModel& graph, const DisplayOptions& options, int w, int h,
              const QFont& font, const ViewTransform& view = {}) {
    QImage image = Blank(w, h);
    {
        RasterSurface surface(image);
        surface.SetFont(font);
        DrawControl control;
        control.view = view;
        EXPECT_EQ(DrawGraph(graph, options, surface, control), DrawStatus::Done);
    }
    return image;
}

// Everything through QPainter.
QImage Painted(const GraphModel& graph, const DisplayOptions& options, int w, int h,
               const QFont& font, const ViewTransform& view = {}) {
    QImage image = Blank(w, h);
    QPainter painter(&image);
    painter.setFont(font);
    {
        PainterSurface surface(painter, {w, h});
        DrawControl control;
        control.view = view;
        EXPECT_EQ(DrawGraph(graph, options, surface, control), DrawStatus::Done);
    }
    return image;
}

QImage Parallel(const GraphModel& graph, const DisplayOptions& options, int w, int h,
                const QFont& font, int threads, const ViewTransform& view = {},
                PositionTable table = PositionTable::Auto) {
    QImage image = Blank(w, h);
    DrawControl control;
    control.view = view;
    EXPECT_EQ(DrawGraphImage(graph, options, image, font, control, threads, table),
              DrawStatus::Done);
    return image;
}

// With a position table and with positions worked out on the fly.
const PositionTable kTables[] = {PositionTable::Always, PositionTable::Never};

const int kThreadCounts[] = {1, 2, 3, 7, 16};

// --- parallel against serial ----------------------------------------------------------------

struct ImageCase {
    const char* name;
    std::function<std::string()> layout;
    int w, h; // partial last bands for most thread counts
    ViewTransform view;
};

class ParallelTest : public testing::TestWithParam<ImageCase> {};

TEST_P(ParallelTest, EveryThreadCountAndOptionGivesTheSerialPixels) {
    const ImageCase& c = GetParam();
    GraphModel graph;
    Read(c.layout(), graph);
    const QFont font = LabelFont(0);
    for (int vertexColour = 0; vertexColour < 3; ++vertexColour) {
        for (int edgeColour = 0; edgeColour < 3; ++edgeColour) {
            for (const bool labels : {false, true}) {
                const DisplayOptions options{vertexColour, edgeColour, labels};
                const QImage expected = Serial(graph, options, c.w, c.h, font, c.view);
                ASSERT_GT(CountNot(expected, kWhite), 0);
                for (const int threads : kThreadCounts) {
                    for (const PositionTable table : kTables) {
                        EXPECT_EQ(Differences(expected, Parallel(graph, options, c.w, c.h, font,
                                                                 threads, c.view, table)),
                                  "")
                            << threads << " threads, colours " << vertexColour << "/" << edgeColour
                            << (labels ? ", labels" : "")
                            << (table == PositionTable::Never ? ", no table" : "");
                    }
                }
            }
        }
    }
}

TEST_P(ParallelTest, SerialGivesThePaintersPixels) {
    const ImageCase& c = GetParam();
    GraphModel graph;
    Read(c.layout(), graph);
    const QFont font = LabelFont(0);
    for (const DisplayOptions& options : {DisplayOptions{}, DisplayOptions{0, 1, true}}) {
        EXPECT_EQ(Differences(Painted(graph, options, c.w, c.h, font, c.view),
                              Serial(graph, options, c.w, c.h, font, c.view)),
                  "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, ParallelTest,
    testing::Values(
        ImageCase{"Short", [] { return ShortLines(900, 1); }, 301, 203, {}},
        ImageCase{"Long", [] { return LongLines(300, 2); }, 257, 199, {}},
        ImageCase{"Stars", [] { return Stars(3); }, 333, 317, {}},
        ImageCase{"Extremes", [] { return Extremes(); }, 211, 173, {}},
        ImageCase{"OneRowBands", [] { return LongLines(60, 4); }, 97, 9, {}},
        // Lines of at most two pixels everywhere, up to every edge of the image.
        ImageCase{"DenseShort", [] { return ShortLines(3000, 31); }, 67, 45, {}},
        // The same zoomed in: short lines that leave the image on every side.
        ImageCase{
            "ZoomedDenseShort", [] { return ShortLines(3000, 32); }, 67, 45, {2.0, -20.5, -10.25}},
        // Lines of two to four pixels, of every slope, up to every edge.
        ImageCase{"ThreePixelLines", [] { return ShortLines(2500, 34); }, 150, 113, {}},
        ImageCase{"ZoomedThreePixelLines",
                  [] { return ShortLines(2500, 35); },
                  150,
                  113,
                  {1.5, -30.5, -20.25}},
        // Whole tiles across: a pixel put left of the image would show at the end
        // of the row above.
        ImageCase{"ZoomedThreePixelLinesWholeTiles",
                  [] { return ShortLines(2500, 36); },
                  152,
                  112,
                  {1.5, -30.5, -20.25}},
        ImageCase{
            "FilledByLongLines", [] { return CoreAndSpokes(0, 4500, 400, 33); }, 257, 199, {}},
        ImageCase{
            "ZoomedShort", [] { return ShortLines(900, 5); }, 301, 203, {3.5, -250.25, -120.5}},
        // A denormal range: one end saturates at the 32-bit limit at the fitted
        // view.
        ImageCase{"Saturated", [] { return std::string("2 1\n0 0 2\n4e-320 0\n"); }, 100, 100, {}},
        // The deepest zoom, about the middle: the ends far apart both ways.
        ImageCase{"ZoomedFarApart",
                  [] { return std::string("2 1\n0 0\n1 1 1\n"); },
                  200,
                  200,
                  {16777216.0, -1677721500.0, -1677721500.0}},
        ImageCase{
            "ZoomedLong", [] { return LongLines(300, 6); }, 257, 199, {64.0, -8000.0, -6000.0}},
        // About the first star's centre (100, 100), fitted at 39 + 1100 * 0.081 and
        // 9 + 1100 * 0.081, whose spokes run far out of the view.
        ImageCase{"ZoomedDeep",
                  [] { return Stars(7, 1000.0); },
                  240,
                  180,
                  {1048576.0, -1048576.0 * 128.1 + 120.0, -1048576.0 * 98.1 + 90.0}}),
    [](const testing::TestParamInfo<ImageCase>& row) { return std::string(row.param.name); });

TEST(ParallelImage, GeneratedLargeGraphsMatchTheSerialDrawing) {
    // Enough vertices for many chunks, at a full window's size.
    for (const auto& layout : {ShortLines(120000, 8), LongLines(40000, 9)}) {
        GraphModel graph;
        Read(layout, graph);
        const QFont font = LabelFont(0);
        for (const DisplayOptions& options : {DisplayOptions{}, DisplayOptions{2, 0, true}}) {
            const QImage expected = Serial(graph, options, 1920, 1080, font);
            for (const int threads : {2, 15}) {
                for (const PositionTable table : kTables) {
                    EXPECT_EQ(Differences(expected, Parallel(graph, options, 1920, 1080, font,
                                                             threads, {}, table)),
                              "");
                }
            }
        }
    }
}

TEST(ParallelImage, WideImagesAreDrawnAStripeOfRowsAtATime) {
    // So wide that the lines' masks take a few hundred rows at a time: the stripes' edges cut
    // lines, dots and labels, at the fitted view and zoomed in.
    struct Case {
        std::string layout;
        ViewTransform view;
    };
    const Case cases[] = {{LongLines(3000, 21), {}},
                          {ShortLines(20000, 22), {}},
                          {CoreAndSpokes(400000, 25000, 3000, 24), {}},
                          {Stars(23, 1000.0), {4.0, -9000.0, -1500.0}}};
    const QFont font = LabelFont(0);
    for (const Case& c : cases) {
        GraphModel graph;
        Read(c.layout, graph);
        for (const DisplayOptions& options : {DisplayOptions{}, DisplayOptions{1, 2, true}}) {
            const QImage expected = Serial(graph, options, 8000, 1200, font, c.view);
            ASSERT_GT(CountNot(expected, kWhite), 0);
            for (const int threads : {3, 15}) {
                for (const PositionTable table : kTables) {
                    EXPECT_EQ(Differences(expected, Parallel(graph, options, 8000, 1200, font,
                                                             threads, c.view, table)),
                              "")
                        << threads << " threads" << (options.bShowLabels ? ", labels" : "")
                        << (table == PositionTable::Never ? ", no table" : "");
                }
            }
        }
    }
}

// --- labels against QPainter ------------------------------------------------------------------

class LabelFontTest : public testing::TestWithParam<int> {};

TEST_P(LabelFontTest, NumbersGiveThePaintersPixels) {
    const QFont font = LabelFont(GetParam());
    std::mt19937 rng(unsigned(GetParam()) + 11);
    const int w = 260, h = 150;
    const QImage blank = Blank(w, h);
    // Overlapping numbers at random places, some cut by the edges, over dots of another colour;
    // the first ones go through QPainter on both sides.
    std::vector<std::pair<QPoint, std::string>> labels;
    for (int i = 0; i < DigitLabels::kWorthFrom + 400; ++i) {
        const int digits = 1 + int(rng() % 10);
        std::string text;
        for (int d = 0; d < digits; ++d) {
            text += char('0' + (d == 0 ? 1 + rng() % 9 : rng() % 10));
        }
        labels.emplace_back(QPoint(int(rng() % (w + 80)) - 60, int(rng() % (h + 40)) - 25), text);
    }
    auto ops = [&](DrawSurface& s) {
        s.SelectPen({{255, 0, 0}, false});
        for (const auto& [at, text] : labels) {
            s.Ellipse(at.x() - 3, at.y() - 3, at.x() - 1, at.y() - 1);
            s.TextOut(at.x(), at.y(), text);
        }
    };
    QImage expected = blank;
    {
        QPainter painter(&expected);
        painter.setFont(font);
        PainterSurface surface(painter, {w, h});
        ops(surface);
    }
    QImage actual = blank;
    {
        RasterSurface surface(actual);
        surface.SetFont(font);
        ops(surface);
    }
    EXPECT_GT(CountNot(expected, kWhite), w * h / 10);
    EXPECT_EQ(Differences(expected, actual), "");
    // Otherwise the numbers went through QPainter on both sides.
    EXPECT_NE(DigitLabels::For(font, blank), nullptr);
}

INSTANTIATE_TEST_SUITE_P(PixelSizes, LabelFontTest, testing::Values(0, 9, 13, 17, 24),
                         [](const testing::TestParamInfo<int>& row) {
                             return row.param == 0 ? std::string("ApplicationFont")
                                                   : "Pixels" + std::to_string(row.param);
                         });

// The digit images are kept per resolution: a font sized in points is more pixels tall on an
// image of more dots per metre, and the numbers there still give the painter's pixels.
struct ResolutionCase {
    const char* name;
    int firstDpm;  // the resolution the images are worked out for first
    int secondDpm; // then this one
};

void PrintTo(const ResolutionCase& c, std::ostream* os) {
    *os << c.name;
}

class LabelResolution : public testing::TestWithParam<ResolutionCase> {};

TEST_P(LabelResolution, ImagesAreWorkedOutForEach) {
    const ResolutionCase& c = GetParam();
    QFont font = QGuiApplication::font();
    font.setPointSize(11);
    const auto at = [](int dpm, int w, int h) {
        QImage image = Blank(w, h);
        image.setDotsPerMeterX(dpm);
        image.setDotsPerMeterY(dpm);
        return image;
    };
    const std::shared_ptr<const DigitLabels> first = DigitLabels::For(font, at(c.firstDpm, 1, 1));
    QImage expected = at(c.secondDpm, 300, 120);
    const std::shared_ptr<const DigitLabels> second = DigitLabels::For(font, expected);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->Height(), second->Height());
    QImage actual = expected;
    const std::vector<std::pair<QPoint, std::string>> labels = {
        {{4, 4}, "1234567890"}, {{30, 40}, "77"}, {{-5, 70}, "908"}, {{250, 90}, "31415"}};
    {
        QPainter painter(&expected);
        painter.setFont(font);
        PainterSurface surface(painter, {expected.width(), expected.height()});
        for (const auto& [p, text] : labels) {
            surface.TextOut(p.x(), p.y(), text);
        }
    }
    for (const auto& [p, text] : labels) {
        second->Draw(actual.bits(), actual.bytesPerLine(), actual.width(), 0, actual.height(),
                     p.x(), p.y(), text);
    }
    EXPECT_GT(CountNot(expected, kWhite), 0);
    EXPECT_EQ(Differences(expected, actual), "");
}

INSTANTIATE_TEST_SUITE_P(Resolutions, LabelResolution,
                         testing::Values(ResolutionCase{"ScreenThenDouble", 3780, 7559},
                                         ResolutionCase{"DoubleThenScreen", 7559, 3780},
                                         ResolutionCase{"ScreenThenOneAndAHalf", 3780, 5669}),
                         [](const testing::TestParamInfo<ResolutionCase>& row) {
                             return std::string(row.param.name);
                         });

TEST(ParallelImage, LabelledGraphGivesThePaintersPixels) {
    GraphModel graph;
    Read(ShortLines(int(DigitLabels::kWorthFrom) + 800, 12), graph);
    for (const int pixels : {0, 11, 20}) {
        const QFont font = LabelFont(pixels);
        const DisplayOptions options{1, 2, true};
        EXPECT_EQ(Differences(Painted(graph, options, 420, 310, font),
                              Parallel(graph, options, 420, 310, font, 7)),
                  "")
            << "pixel size " << pixels;
    }
}

// --- cancellation and failures -------------------------------------------------------------

TEST(ParallelImage, RaisedCancelFlagStopsAtOnce) {
    GraphModel graph;
    Read(LongLines(2000, 13), graph);
    std::atomic<bool> cancel{true};
    DrawControl control;
    control.cancel = &cancel;
    QImage image = Blank(400, 300);
    for (const int threads : {1, 7}) {
        EXPECT_EQ(DrawGraphImage(graph, {}, image, LabelFont(0), control, threads),
                  DrawStatus::Cancelled);
    }
    EXPECT_EQ(CountNot(image, kWhite), 0);
}

TEST(ParallelImage, CancelDuringTheDrawingReturnsPromptly) {
    GraphModel graph;
    Read(LongLines(200000, 14), graph);
    const QFont font = LabelFont(0);
    QImage image = Blank(3000, 3000);
    // Timed once the image's pages and the pool are warm, as the cancelled drawing is.
    ASSERT_EQ(DrawGraphImage(graph, {}, image, font, {}, 4), DrawStatus::Done);
    // A shared machine can stall any one attempt; a cancel that is not prompt fails them all.
    constexpr int kAttempts = 3;
    std::string failures;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(DrawGraphImage(graph, {}, image, font, {}, 4), DrawStatus::Done);
        const auto whole = std::chrono::steady_clock::now() - start;

        std::atomic<bool> cancel{false};
        DrawControl control;
        control.cancel = &cancel;
        std::chrono::steady_clock::time_point raised;
        std::thread canceller([&] {
            std::this_thread::sleep_for(whole / 4);
            raised = std::chrono::steady_clock::now();
            cancel = true;
        });
        const DrawStatus status = DrawGraphImage(graph, {}, image, font, control, 4);
        const auto returned = std::chrono::steady_clock::now();
        canceller.join();
        using std::chrono::microseconds;
        const auto us = [](auto d) { return std::chrono::duration_cast<microseconds>(d).count(); };
        // Far sooner than the rest of the drawing would take.
        if (status == DrawStatus::Cancelled && returned - raised < whole / 2)
            return;
        failures += "attempt " + std::to_string(attempt) + ": status " +
                    std::to_string(int(status)) + ", returned " +
                    std::to_string(us(returned - raised)) + " us after the cancel, whole drawing " +
                    std::to_string(us(whole)) + " us\n";
    }
    ADD_FAILURE() << failures;
}

TEST(ParallelImage, EveryFailedTableIsReportedAsOutOfMemory) {
    GraphModel graph;
    Read(ShortLines(60000, 15), graph);
    const QFont font = LabelFont(0);
    DigitLabels::For(font, Blank(1, 1)); // worked out before allocations start failing
    const QImage expected = Serial(graph, {}, 900, 700, font);
    int failures = 0;
    for (int64_t n = 0; n < 200; ++n) {
        QImage image = Blank(900, 700);
        g_failCountdown = n;
        const DrawStatus status = DrawGraphImage(graph, {}, image, font, {}, 7);
        const bool struck = g_failCountdown.exchange(-1) < 0;
        if (!struck) {
            // The n-th large allocation never came: the drawing had all it needed.
            EXPECT_EQ(status, DrawStatus::Done);
            EXPECT_EQ(Differences(expected, image), "");
            break;
        }
        EXPECT_EQ(status, DrawStatus::OutOfMemory) << "allocation " << n;
        ++failures;
    }
    EXPECT_GE(failures, 3); // positions and the bins of the bands at least
}

} // namespace

// --- the PNG writer ----------------------------------------------------------------------------

namespace {

struct PngCase {
    int w, h, threads;
};

class PngTest : public testing::TestWithParam<PngCase> {};

TEST_P(PngTest, DecodesToTheSamePixels) {
    const PngCase& c = GetParam();
    // Noise, runs of one colour and a drawing, so that every kind of deflate block shows up.
    QImage image = Blank(c.w, c.h);
    std::mt19937 rng(unsigned(c.w * 7 + c.h));
    for (int y = 0; y < c.h; ++y) {
        for (int x = 0; x < c.w; ++x) {
            if (y % 5 == 0) {
                image.setPixel(x, y, 0xff000000u | rng());
            } else if (x % 7 == y % 3) {
                image.setPixel(x, y, qRgb(0, 0, 255));
            }
        }
    }
    QByteArray png;
    ASSERT_TRUE(EncodePng(image, c.threads, png));
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(png, "PNG"));
    EXPECT_EQ(Differences(image, decoded.convertToFormat(QImage::Format_RGB32)), "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, PngTest,
                         testing::Values(PngCase{1, 1, 1}, PngCase{1, 1, 8}, PngCase{640, 480, 1},
                                         PngCase{640, 480, 7}, PngCase{333, 1001, 16},
                                         PngCase{2000, 65, 3}));

} // namespace
