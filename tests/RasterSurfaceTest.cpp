/*
 * Runs each drawing twice, once on a PainterSurface and once on a RasterSurface, and requires the
 * two pictures to match. A test packs its calls into an Ops callable; ThroughPainter and
 * ThroughRaster each take the blank image by value, run the callable on a surface of their own and
 * return the result, and Differences gives an empty string when they agree. Lines and graphs come
 * from generators with fixed seeds, other inputs from tables of cases. Some tests look at listed
 * pixels, at the selected pen or at whether a painter is open, where a comparison alone would not
 * show the fault.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/GraphDrawing.h"
#include "core/GraphModel.h"
#include "core/LayoutReader.h"
#include "draw/PainterSurface.h"
#include "draw/RasterSurface.h"

#include "ImageCompare.h"

// RasterSurface must give exactly the pixels that QPainter gives (through PainterSurface), so
// every test draws the same operations on both and compares the images.

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
const QRgb kWhite = qRgb(255, 255, 255);
const Pen kRed{{255, 0, 0}, false};
const Pen kBlue{{0, 0, 255}, false};
const Pen kGreen{{0, 160, 0}, false};

using Ops = std::function<void(DrawSurface&)>;

QImage Blank(int w, int h, QImage::Format format = QImage::Format_RGB32) {
    QImage image(w, h, format);
    // QImage leaves the pixels of a new image uninitialised, so without the fill two pictures
    // could differ where nothing was drawn. White is also the colour that CountNot takes as
    // untouched ground.
    image.fill(kWhite);
    return image;
}

// The reference: every dot and line through QPainter itself.
QImage ThroughPainter(QImage image, const Ops& ops) {
    QPainter painter(&image);
    PainterSurface surface(painter, {image.width(), image.height()});
    ops(surface);
    return image;
}

// Besides drawing, this checks which path the surface chose. If RasterSurface fell back to
// QPainter unnoticed, the comparison would set QPainter against itself and prove nothing. The
// inner scope destroys the surface before the image is returned.
QImage ThroughRaster(QImage image, const Ops& ops, bool expectFastPath = true) {
    {
        RasterSurface surface(image);
        EXPECT_EQ(surface.HasFastPath(), expectFastPath);
        ops(surface);
    }
    return image;
}

struct Line {
    int32_t x1, y1, x2, y2;
};

std::string Describe(const Line& l) {
    return "line (" + std::to_string(l.x1) + "," + std::to_string(l.y1) + ")-(" +
           std::to_string(l.x2) + "," + std::to_string(l.y2) + ")";
}

// --- lines ---------------------------------------------------------------------------------

struct LineSetCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    int w, h;
    // Gives the next line of the set for an image of w by h. It may take any number of values from
    // the generator, so adding a draw changes the lines that follow.
    std::function<Line(std::mt19937&, int w, int h)> make;
};

// Both ends are included and lo must not exceed hi. The bounds are 64 bits wide so that they can
// be computed without overflow, but they must fit in 32 bits for the result to be right.
int32_t Uniform(std::mt19937& rng, int64_t lo, int64_t hi) {
    return int32_t(std::uniform_int_distribution<int64_t>(lo, hi)(rng));
}

// Sets the second end so that the line passes through a pixel of the image.
Line ThroughImage(std::mt19937& rng, int w, int h, int32_t x1, int32_t y1) {
    const int64_t cx = Uniform(rng, 0, w - 1), cy = Uniform(rng, 0, h - 1);
    // Mirrors the first end in the chosen pixel, which makes that pixel the midpoint: x1 = -1000
    // and cx = 10 give x2 = 1020. The sum needs 64 bits: x1 = kMin and cx = 10 give 2147483668,
    // which is clamped to 2147483647 and moves the midpoint to -0.5.
    const auto x2 = int32_t(std::clamp<int64_t>(2 * cx - x1, kMin, kMax));
    const auto y2 = int32_t(std::clamp<int64_t>(2 * cy - y1, kMin, kMax));
    return {x1, y1, x2, y2};
}

// Picks with equal chance a value inside the image, any 32-bit pattern, one of the two limits, or
// a value from -4194354 to 4194354, which reaches 50 past 2^22 on both sides. Callers pass the
// height as `w` for a y coordinate.
int32_t AnyInt32(std::mt19937& rng, int w) {
    switch (rng() % 4) {
    case 0:
        return Uniform(rng, 0, w - 1);
    case 1:
        return int32_t(rng());
    case 2:
        return rng() % 2 ? kMax : kMin;
    default:
        return Uniform(rng, -(1 << 22) - 50, (1 << 22) + 50); // around the fast path's limit
    }
}

const LineSetCase kLineSets[] = {
    {"ShortInside", 61, 47,
     [](std::mt19937& rng, int w, int h) {
         const int32_t x = Uniform(rng, 0, w - 1), y = Uniform(rng, 0, h - 1);
         // The clamp pulls the second end back onto the image: with w = 61, x = 60 and a step of 3
         // the end stays at 60. Lines at the border can so shrink to a single pixel.
         return Line{x, y, std::clamp(x + Uniform(rng, -3, 3), 0, w - 1),
                     std::clamp(y + Uniform(rng, -3, 3), 0, h - 1)};
     }},
    {"LongInside", 97, 83,
     [](std::mt19937& rng, int w, int h) {
         // The values in a braced list are computed from left to right, so the same seed gives the
         // same four coordinates in the same places.
         return Line{Uniform(rng, 0, w - 1), Uniform(rng, 0, h - 1), Uniform(rng, 0, w - 1),
                     Uniform(rng, 0, h - 1)};
     }},
    {"AxisAlignedAndDiagonal", 40, 40,
     [](std::mt19937& rng, int, int) {
         // Starts lie up to 5 pixels outside the 40 by 40 image, and 45 steps from -5 reach column
         // 40, so one line can cross the whole image. Using the same d on both axes keeps the
         // diagonals at exactly 45 degrees.
         const int32_t x = Uniform(rng, -5, 44), y = Uniform(rng, -5, 44);
         const int32_t d = Uniform(rng, -45, 45);
         switch (rng() % 5) {
         case 0:
             return Line{x, y, x + d, y};
         case 1:
             return Line{x, y, x, y + d};
         case 2:
             return Line{x, y, x + d, y + d};
         case 3:
             return Line{x, y, x + d, y - d};
         default:
             return Line{x, y, x, y}; // zero length
         }
     }},
    {"AroundTheEdges", 31, 29,
     [](std::mt19937& rng, int w, int h) {
         return Line{Uniform(rng, -3, w + 3), Uniform(rng, -3, h + 3), Uniform(rng, -3, w + 3),
                     Uniform(rng, -3, h + 3)};
     }},
    {"FarOutside", 64, 48,
     [](std::mt19937& rng, int w, int h) {
         return ThroughImage(rng, w, h, Uniform(rng, -200000, 200000),
                             Uniform(rng, -200000, 200000));
     }},
    {"NearInt32Limits", 64, 48,
     [](std::mt19937& rng, int w, int h) {
         const int32_t x1 = AnyInt32(rng, w), y1 = AnyInt32(rng, h);
         // Half of the lines are aimed at the image. Two free ends often give a line that misses
         // it, and the test below needs more than 1000 of its 3000 lines to leave a mark.
         if (rng() % 2) {
             return ThroughImage(rng, w, h, x1, y1);
         }
         return Line{x1, y1, AnyInt32(rng, w), AnyInt32(rng, h)};
     }},
};

class LineSetTest : public testing::TestWithParam<LineSetCase> {};

// One line at a time on a fresh image, so that no later line hides a wrong pixel.
TEST_P(LineSetTest, EachLineGivesThePaintersPixels) {
    const LineSetCase& c = GetParam();
    std::mt19937 rng(20261218);
    // One white image serves all rounds: both helpers take it by value, and QImage copies its
    // pixels when one of the copies is first written to.
    const QImage blank = Blank(c.w, c.h);
    int drawn = 0;
    for (int i = 0; i < 3000; ++i) {
        const Line l = c.make(rng, c.w, c.h);
        const Ops ops = [&](DrawSurface& s) {
            s.SelectPen(kBlue);
            s.MoveTo(l.x1, l.y1);
            s.LineTo(l.x2, l.y2);
        };
        const QImage expected = ThroughPainter(blank, ops);
        const QImage actual = ThroughRaster(blank, ops);
        ASSERT_EQ(Differences(expected, actual), "") << Describe(l);
        // Two untouched images are equal as well, so a generator whose lines all missed would
        // pass. Counting the lines that mark the reference rules that out.
        drawn += CountNot(expected, kWhite) > 0;
    }
    EXPECT_GT(drawn, 1000); // most lines of every set show at least one pixel
}

// Many lines and pen changes on one surface: the painter batches them, we do not.
TEST_P(LineSetTest, OneSurfaceForAllLinesGivesThePaintersImage) {
    const LineSetCase& c = GetParam();
    std::mt19937 rng(7);
    // The lines are made once, before `ops`, because `ops` runs four times, for two surfaces in
    // two formats, and has to draw the same lines each time.
    std::vector<Line> lines(4000);
    for (Line& l : lines) {
        l = c.make(rng, c.w, c.h);
    }
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        const Ops ops = [&](DrawSurface& s) {
            const Pen pens[] = {kRed, kBlue, kGreen};
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (i % 500 == 0) {
                    s.SelectPen(pens[i / 500 % 3]);
                }
                s.MoveTo(lines[i].x1, lines[i].y1);
                s.LineTo(lines[i].x2, lines[i].y2);
            }
        };
        const QImage blank = Blank(c.w, c.h, format);
        EXPECT_EQ(Differences(ThroughPainter(blank, ops), ThroughRaster(blank, ops)), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, LineSetTest, testing::ValuesIn(kLineSets),
                         [](const testing::TestParamInfo<LineSetCase>& row) {
                             return std::string(row.param.name);
                         });

struct KnownLineCase {
    const char* name;
    Line line;
    std::vector<QPoint> pixels; // exactly these, in the pen's colour
};

class KnownLineTest : public testing::TestWithParam<KnownLineCase> {};

// The rule in a few pictures: both ends drawn, growing slopes sampled at pixel centres,
// shrinking ones at the near edge, the same pixels whichever end comes first.
TEST_P(KnownLineTest, DrawsExactlyThesePixels) {
    const KnownLineCase& c = GetParam();
    const Line& l = c.line;
    for (const Line& way : {l, Line{l.x2, l.y2, l.x1, l.y1}}) {
        // The cases are written for this 12 by 8 image. In OffTheRightEdge columns 12 to 14 do not
        // exist, which leaves three of the six pixels.
        const QImage image = ThroughRaster(Blank(12, 8), [&](DrawSurface& s) {
            s.SelectPen(kRed);
            s.MoveTo(way.x1, way.y1);
            s.LineTo(way.x2, way.y2);
        });
        // The count and the colour checks work together: if as many pixels are marked as are
        // listed, and each listed one is red, no other was touched. This holds only while a case
        // lists no pixel twice.
        EXPECT_EQ(CountNot(image, kWhite), int(c.pixels.size())) << Describe(way);
        for (const QPoint& p : c.pixels) {
            EXPECT_EQ(image.pixel(p), qRgb(255, 0, 0))
                << Describe(way) << " at " << p.x() << "," << p.y();
        }
    }
}

// The lists can be worked out by hand. Growing takes floor(3 + (x - 1 + 0.5) * 3 / 8): x = 3 gives
// 3.94, row 3, and x = 6 gives 5.06, row 5. Shrinking leaves out the half step and takes floor(5 -
// (x - 2) / 3): x = 3 gives 4.67, row 4. Steep does the same as Growing with x and y exchanged:
// row 2 gives 3 + 2.5 / 3 = 3.83, column 3.
INSTANTIATE_TEST_SUITE_P(
    Lines, KnownLineTest,
    testing::Values(
        KnownLineCase{"ZeroLength", {2, 2, 2, 2}, {{2, 2}}},
        KnownLineCase{"Horizontal", {1, 1, 5, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}},
        KnownLineCase{"Growing",
                      {1, 3, 9, 6},
                      {{1, 3}, {2, 3}, {3, 3}, {4, 4}, {5, 4}, {6, 5}, {7, 5}, {8, 5}, {9, 6}}},
        KnownLineCase{
            "Shrinking",
            {2, 5, 11, 2},
            {{2, 5}, {3, 4}, {4, 4}, {5, 4}, {6, 3}, {7, 3}, {8, 3}, {9, 2}, {10, 2}, {11, 2}}},
        KnownLineCase{"Steep", {3, 0, 4, 3}, {{3, 0}, {3, 1}, {3, 2}, {4, 3}}},
        KnownLineCase{"OffTheRightEdge", {9, 1, 14, 1}, {{9, 1}, {10, 1}, {11, 1}}}),
    [](const testing::TestParamInfo<KnownLineCase>& row) { return std::string(row.param.name); });

TEST(RasterSurfaceLines, LinesAndDotsNeedNoPainter) {
    QImage image = Blank(50, 50);
    RasterSurface surface(image);
    surface.SelectPen(kBlue);
    surface.Ellipse(9, 9, 11, 11);
    surface.MoveTo(-100000, 3);
    surface.LineTo(100000, 40);
    surface.MoveTo(5, 5);
    surface.LineTo(45, 20);
    // paintingActive tells whether a QPainter is open on the image. The line with ends 100000 away
    // belongs to this half too: leaving the image is not enough to call for the painter.
    EXPECT_FALSE(image.paintingActive());
    surface.TextOut(1, 1, "7");
    EXPECT_TRUE(image.paintingActive()); // text is QPainter's
}

TEST(RasterSurfaceLines, DefaultPenIsBlackAndSelectPenReturnsThePrevious) {
    QImage image = Blank(20, 5);
    {
        RasterSurface surface(image);
        surface.MoveTo(0, 1);
        surface.LineTo(19, 1);
        const Pen old = surface.SelectPen(kRed);
        EXPECT_TRUE(old.isDefault);
        EXPECT_EQ(surface.SelectPen(kBlue), kRed);
        // Row 3 proves that the restore worked: had the blue pen stayed selected, its pixels would
        // not be black like those of row 1.
        surface.RestorePen(old);
        surface.MoveTo(0, 3);
        surface.LineTo(19, 3);
    }
    EXPECT_EQ(image.pixel(10, 1), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(10, 3), qRgb(0, 0, 0));
}

TEST(RasterSurfaceLines, OtherFormatsGoThroughThePainter) {
    const Ops ops = [](DrawSurface& s) {
        s.SelectPen(kRed);
        s.MoveTo(0, 0);
        s.LineTo(30, 11);
        s.Ellipse(4, 4, 6, 6);
    };
    const QImage blank = Blank(32, 16, QImage::Format_RGB888);
    const QImage expected = ThroughPainter(blank, ops);
    // The line alone covers 31 columns, one pixel in each, so the reference must hold more than 30
    // marked pixels before the comparison means anything.
    EXPECT_GT(CountNot(expected, kWhite), 30);
    EXPECT_EQ(Differences(expected, ThroughRaster(blank, ops, false)), "");
    QImage hiDpi = Blank(32, 16);
    // With a ratio of 2 one painter unit spans two pixels, so the 32-bit format alone must not be
    // enough for the fast path.
    hiDpi.setDevicePixelRatio(2.0);
    RasterSurface scaled(hiDpi);
    EXPECT_FALSE(scaled.HasFastPath());
}

// --- dots, ellipses, text, order -----------------------------------------------------------

struct BoxCase {
    const char* name;
    int32_t x1, y1, x2, y2;
};

class EllipseTest : public testing::TestWithParam<BoxCase> {};

TEST_P(EllipseTest, GivesThePaintersPixels) {
    const BoxCase& c = GetParam();
    for (const Pen& pen : {kRed, kGreen}) {
        const Ops ops = [&](DrawSurface& s) {
            s.SelectPen(pen);
            s.Ellipse(c.x1, c.y1, c.x2, c.y2);
        };
        const QImage blank = Blank(20, 20);
        EXPECT_EQ(Differences(ThroughPainter(blank, ops), ThroughRaster(blank, ops)), "");
    }
}

// The small boxes sit inside, on the borders and wholly outside the 20 by 20 image; DotBottomRight
// has only column 19 and row 19 in it. DotFarAway touches both 32-bit limits, where adding to a
// coordinate would overflow. The remaining boxes are not the 2 by 2 squares of a dot, down to one
// with no area.
INSTANTIATE_TEST_SUITE_P(
    Boxes, EllipseTest,
    testing::Values(BoxCase{"DotInside", 4, 4, 6, 6}, BoxCase{"DotCornersSwapped", 6, 9, 4, 7},
                    BoxCase{"DotTopLeft", -1, -1, 1, 1}, BoxCase{"DotBottomRight", 19, 19, 21, 21},
                    BoxCase{"DotRightEdge", 19, 5, 21, 7}, BoxCase{"DotOutside", -9, 3, -7, 5},
                    BoxCase{"DotFarAway", kMax - 2, kMin, kMax, kMin + 2},
                    BoxCase{"FlatBox", 3, 3, 9, 4}, BoxCase{"EmptyBox", 3, 3, 3, 3},
                    BoxCase{"ThreeByThree", 2, 2, 5, 5}, BoxCase{"Large", 1, 2, 17, 15},
                    BoxCase{"LargeClipped", -6, -3, 12, 9}),
    [](const testing::TestParamInfo<BoxCase>& row) { return std::string(row.param.name); });

// Text and large ellipses go through QPainter, lines and dots not: each must still cover what
// came before it and lie under what comes after.
TEST(RasterSurfaceOrder, PaintedAndWrittenPixelsStayInOrder) {
    const Ops ops = [](DrawSurface& s) {
        s.SelectPen(kRed);
        // The forty lines run from row i on the left to row 39 - i on the right and so all cross
        // at the centre. The text, ellipses and lines that follow lie over pixels already written.
        for (int i = 0; i < 40; ++i) {
            s.MoveTo(0, i);
            s.LineTo(79, 39 - i);
        }
        s.TextOut(10, 10, "123");
        s.Ellipse(30, 5, 50, 30);
        s.SelectPen(kBlue);
        s.MoveTo(0, 20);
        s.LineTo(79, 20);
        s.Ellipse(19, 19, 21, 21);
        s.TextOut(40, 22, "9");
        s.MoveTo(-5000000, 0); // beyond the fast path: drawn by the painter, in order
        s.LineTo(5000000, 39);
        // Crosses the painter's long line at column 60, to show that a line written directly after
        // painter work still ends up on top of it.
        s.MoveTo(60, 0);
        s.LineTo(60, 39);
    };
    const QImage blank = Blank(80, 40);
    const QImage expected = ThroughPainter(blank, ops);
    EXPECT_EQ(Differences(expected, ThroughRaster(blank, ops)), "");
}

// --- whole drawings ------------------------------------------------------------------------

struct GraphCase {
    const char* name;
    int w, h;
    DisplayOptions options;
    int vertices;
};

// A random layout: n vertices, each listing a few random neighbours (some far apart).
std::string RandomLayout(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string text;
    std::vector<std::string> lines;
    int listed = 0;
    for (int i = 0; i < n; ++i) {
        std::string line =
            std::to_string(rng() % 10000 / 100.0) + " " + std::to_string(rng() % 10000 / 100.0);
        const int k = int(rng() % 5);
        for (int j = 0; j < k; ++j) {
            line += " " + std::to_string(1 + rng() % unsigned(n));
        }
        listed += k;
        lines.push_back(line);
    }
    text = std::to_string(n) + " " + std::to_string((listed + 1) / 2) + "\n";
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

class GraphTest : public testing::TestWithParam<GraphCase> {};

TEST_P(GraphTest, DrawGraphGivesThePaintersImage) {
    const GraphCase& c = GetParam();
    GraphModel graph;
    // The seed comes from the size, 200 * 31 + 150 = 6350 for Defaults, so each case has a layout
    // of its own that stays the same from run to run.
    const std::string text = RandomLayout(c.vertices, unsigned(c.w * 31 + c.h));
    ASSERT_TRUE(ReadLayoutBuffer(text.data(), text.size(), graph, "random"));
    const Ops ops = [&](DrawSurface& s) { DrawGraph(graph, c.options, s); };
    const QImage blank = Blank(c.w, c.h);
    const QImage expected = ThroughPainter(blank, ops);
    // Asks for as many marked pixels as there are vertices, but at most half the image: Tiny has
    // 30 vertices on 7 by 5 pixels, so its bound is 17. It keeps an empty drawing from passing.
    EXPECT_GT(CountNot(expected, kWhite), std::min(c.vertices, c.w * c.h / 2));
    EXPECT_EQ(Differences(expected, ThroughRaster(blank, ops)), "");
}

INSTANTIATE_TEST_SUITE_P(Graphs, GraphTest,
                         testing::Values(GraphCase{"Defaults", 200, 150, {}, 300},
                                         GraphCase{"Labels", 320, 240, {0, 2, true}, 120},
                                         GraphCase{"Tall", 90, 260, {2, 0, false}, 400},
                                         GraphCase{"Tiny", 7, 5, {1, 1, true}, 30},
                                         GraphCase{"Dense", 64, 64, {1, 2, false}, 2000}),
                         [](const testing::TestParamInfo<GraphCase>& row) {
                             return std::string(row.param.name);
                         });

TEST(RasterSurfaceDrawing, SquareSampleAsThePainterDrawsIt) {
    const char* samples = std::getenv("QUORIMAP_SAMPLES");
    // The folder must be given by the environment; without it the test fails rather than being
    // skipped.
    ASSERT_NE(samples, nullptr);
    GraphModel graph;
    const std::string path = std::string(samples) + "/square.layout";
    ASSERT_TRUE(ReadLayoutFile(path.c_str(), graph));
    for (const DisplayOptions& options : {DisplayOptions{}, DisplayOptions{0, 2, true}}) {
        const Ops ops = [&](DrawSurface& s) { DrawGraph(graph, options, s); };
        const QImage blank = Blank(101, 77);
        EXPECT_EQ(Differences(ThroughPainter(blank, ops), ThroughRaster(blank, ops)), "");
    }
}

} // namespace
