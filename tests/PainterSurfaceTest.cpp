/*
 * Draws dots, ellipses, lines, text and a small graph through a PainterSurface and checks the
 * resulting pixels. Paint hands a callback a surface over a fresh image, while WithBox, Extent and
 * Count build or measure what is expected. The surface may hold lines back and draw them in
 * batches, so a test reads pixels only once the surface is gone or after a call that must have
 * drawn them. Tests of batching, painter state or pending lines set up their own QPainter and
 * surface. The two random tests replay one list of operations through the surface and again with
 * plain QPainter calls, then compare the images.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "GraphModelAccess.h"
#include "core/GraphDrawing.h"
#include "core/GraphModel.h"
#include "draw/PainterSurface.h"

namespace {

using Access = GraphModelAccess;

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
const QRgb kWhite = qRgb(255, 255, 255);
const Pen kRed{{255, 0, 0}, false};
const Pen kBlue{{0, 0, 255}, false};
const Pen kGreen{{0, 160, 0}, false};

// RGB32 has no real alpha: pixel() reports it as opaque, just as qRgb() does, so the two can be
// compared directly. A new QImage holds uninitialised memory until it is filled.
QImage Blank(int w, int h, QRgb fill = kWhite) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

// The surface gets the image's own size, so the client area and the pixels agree. A fill other
// than white is needed wherever a test must tell the white inside of an ellipse from untouched
// background.
QImage Paint(int w, int h, const std::function<void(PainterSurface&)>& draw, QRgb fill = kWhite) {
    QImage image = Blank(w, h, fill);
    QPainter painter(&image);
    PainterSurface surface(painter, {w, h});
    draw(surface);
    return image;
}

// `image` with the pixels of `box` that lie inside it set to `colour`.
QImage WithBox(QImage image, const QRect& box, QRgb colour) {
    // A box wholly outside the image gives a null rectangle, whose bottom is top - 1, so the loops
    // do not run and the image comes back unchanged. The parameter is a by-value QImage, so
    // setPixel never alters the caller's picture.
    const QRect inside = box & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            image.setPixel(x, y, colour);
        }
    }
    return image;
}

// The smallest rectangle holding every pixel of `colour`.
QRect Extent(const QImage& image, QRgb colour) {
    // A null rectangle united with another yields the other, so the first match sets the bounds.
    // With no match it stays null and compares equal to the QRect() used for an empty outline.
    QRect r;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == colour) {
                r |= QRect(x, y, 1, 1);
            }
        }
    }
    return r;
}

int Count(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += image.pixel(x, y) == colour;
        }
    }
    return n;
}

// --- ellipses ------------------------------------------------------------------------------

struct DotCase {
    const char* name;
    int32_t x, y; // the dot's position: the box runs from (x - 1, y - 1) to (x + 1, y + 1)
    // Stated by hand as well as through WithBox, so that a mistake in that helper's clipping
    // cannot hide a mistake in the drawing.
    int expectedPixels;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of the raw bytes of the struct.
void PrintTo(const DotCase& c, std::ostream* os) {
    *os << c.name;
}

class TinyDotTest : public testing::TestWithParam<DotCase> {};

TEST_P(TinyDotTest, CoversItsWholeBoxWithinTheImage) {
    // The outline of a 2x2 box is all of it, as the general ellipse lays it out.
    const DotCase& c = GetParam();
    for (const Pen& pen : {kRed, kBlue, Pen{{0, 0, 0}, false}}) {
        const QImage image = Paint(20, 20, [&](PainterSurface& s) {
            s.SelectPen(pen);
            s.Ellipse(c.x - 1, c.y - 1, c.x + 1, c.y + 1);
        });
        const QRgb colour = qRgb(pen.color.r, pen.color.g, pen.color.b);
        // The box's far edges are exclusive: for x = 5 it runs from 4 to 6 but covers the two
        // columns 4 and 5.
        EXPECT_EQ(image, WithBox(Blank(20, 20), QRect(c.x - 1, c.y - 1, 2, 2), colour));
        EXPECT_EQ(Count(image, colour), c.expectedPixels);
    }
}

// The counts follow from clipping a 2x2 dot to 20x20 pixels. At (0, 0) it covers -1 and 0 each
// way, leaving 1 pixel; at (0, 9) column 0 keeps rows 8 and 9, so 2; at (20, 20) only (19, 19)
// remains. The generated test names must be unique and use only letters and digits, or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Positions, TinyDotTest,
    testing::Values(DotCase{"Inside", 5, 5, 4}, DotCase{"Odd", 12, 7, 4},
                    DotCase{"TopLeftCorner", 0, 0, 1}, DotCase{"LeftEdge", 0, 9, 2},
                    DotCase{"BottomRight", 20, 20, 1}, DotCase{"Outside", -5, 30, 0}),
    [](const testing::TestParamInfo<DotCase>& row) { return std::string(row.param.name); });

struct TinyLineCase {
    const char* name;
    int32_t x, y;
};

void PrintTo(const TinyLineCase& c, std::ostream* os) {
    *os << c.name;
}

class TinyLineTest : public testing::TestWithParam<TinyLineCase> {};

TEST_P(TinyLineTest, ShortLinesAreTheirEndPixels) {
    // A line to a neighbouring pixel (or to its own start) is both end pixels, nothing more,
    // clipped to the image.
    const TinyLineCase& c = GetParam();
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const QImage image = Paint(40, 40, [&](PainterSurface& s) {
                s.SelectPen(kGreen);
                s.MoveTo(c.x, c.y);
                s.LineTo(c.x + dx, c.y + dy);
            });
            const QRgb green = qRgb(0, 160, 0);
            // Each end is clipped on its own. From (-1, 15) a step of dx = 1 still shows the end
            // in column 0, while dx = 0 or -1 leaves the image blank. With both offsets zero the
            // two boxes coincide and one pixel is expected.
            const QImage expected = WithBox(WithBox(Blank(40, 40), QRect(c.x, c.y, 1, 1), green),
                                            QRect(c.x + dx, c.y + dy, 1, 1), green);
            EXPECT_EQ(image, expected) << dx << "," << dy;
        }
    }
}

// The outside positions lie one pixel beyond the 40x40 image, so some of their nine steps enter it
// and the rest do not.
INSTANTIATE_TEST_SUITE_P(
    Positions, TinyLineTest,
    testing::Values(TinyLineCase{"Inside", 17, 19}, TinyLineCase{"TopLeft", 0, 0},
                    TinyLineCase{"NearTopLeft", 3, 5}, TinyLineCase{"BottomRight", 39, 39},
                    TinyLineCase{"OutsideLeft", -1, 15}, TinyLineCase{"OutsideBelow", 14, 40}),
    [](const testing::TestParamInfo<TinyLineCase>& row) { return std::string(row.param.name); });

// Dots, short and long lines under changing pens, on a moved painter and on a pixmap: the
// batched lines and the dots between them must come out as if each were drawn at once, in
// order.
TEST(PainterSurfaceOrder, MixedDotsAndLinesMatchDrawingEachAtOnce) {
    // The fixed seed makes a failure repeatable. The range goes past the 64x64 image on both
    // sides, so clipping is exercised even after the painter has been moved.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> coord(-8, 72), step(-1, 1), mid(-8, 8), far(-20, 20),
        pick(0, 9);
    struct Op {
        int kind, x, y, dx, dy;
    };
    std::vector<Op> ops;
    for (int i = 0; i < 20000; ++i) {
        const int kind = pick(rng);
        // Kind 0 is a dot, 1 to 5 a line reaching at most one pixel each way, 6 to 8 up to 8
        // pixels and 9 up to 20. A dot draws lengths too but ignores them.
        auto length = [&] { return kind == 9 ? far(rng) : kind >= 6 ? mid(rng) : step(rng); };
        const int x = coord(rng), y = coord(rng), dx = length(), dy = length();
        ops.push_back({kind, x, y, dx, dy});
    }
    // Called only at multiples of 500, so the pen alternates: blue from operation 500, red from
    // 1000, blue from 1500. Operations 1 to 499 use the surface's default pen.
    auto penAt = [](int n) { return n % 1000 == 0 ? kRed : kBlue; };
    auto draw = [&](PainterSurface& s) {
        int n = 0;
        for (const Op& op : ops) {
            if (++n % 500 == 0) {
                s.SelectPen(penAt(n));
            }
            if (op.kind == 0) {
                s.Ellipse(op.x - 1, op.y - 1, op.x + 1, op.y + 1);
            } else {
                s.MoveTo(op.x, op.y);
                s.LineTo(op.x + op.dx, op.y + op.dy);
            }
        }
    };
    QImage image = Blank(64, 64);
    {
        QPainter painter(&image);
        painter.translate(5, -3);
        // Declared after the painter, so it is destroyed first and can still draw its pending
        // lines through it before the image is compared.
        PainterSurface surface(painter, {64, 64});
        draw(surface);
    }

    QImage direct = Blank(64, 64);
    {
        QPainter painter(&direct);
        painter.translate(5, -3);
        // Black stands for the default pen until the first change. The counter must advance
        // exactly as in the lambda above, or the colours shift against each other.
        QColor colour(Qt::black);
        int n = 0;
        for (const Op& op : ops) {
            if (++n % 500 == 0) {
                const Pen pen = penAt(n);
                colour = QColor(pen.color.r, pen.color.g, pen.color.b);
            }
            if (op.kind == 0) {
                // A dot is written as a solid 2x2 rectangle, the same pixels that TinyDotTest
                // expects of the surface.
                painter.fillRect(op.x - 1, op.y - 1, 2, 2, colour);
            } else {
                QPen pen(colour);
                pen.setWidth(1);
                pen.setCosmetic(true);
                // A square cap covers the line's end point, which a flat cap need not do; the
                // reference has to include both ends.
                pen.setCapStyle(Qt::SquareCap);
                painter.setPen(pen);
                painter.drawLine(op.x, op.y, op.x + op.dx, op.y + op.dy);
            }
        }
    }
    EXPECT_EQ(image, direct);

    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::white);
    {
        QPainter painter(&pixmap);
        painter.translate(5, -3);
        PainterSurface surface(painter, {64, 64});
        draw(surface);
    }
    // A pixmap may use another pixel format, so it is converted first to make this a comparison of
    // colours alone.
    EXPECT_EQ(pixmap.toImage().convertToFormat(QImage::Format_RGB32), image);
}

struct BoxCase {
    const char* name;
    int32_t x1, y1, x2, y2;
    QRect outline; // pixels of the pen colour
};

void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << c.name;
}

class EllipseBoxTest : public testing::TestWithParam<BoxCase> {};

TEST_P(EllipseBoxTest, RightAndBottomEdgesAreExclusive) {
    const BoxCase& c = GetParam();
    const QRgb black = qRgb(0, 0, 0), blue = qRgb(0, 0, 255);
    // On black, three kinds of pixel can be told apart: blue outline, white inside and untouched
    // background.
    const QImage image = Paint(
        48, 48,
        [&](PainterSurface& s) {
            s.SelectPen(kBlue);
            s.Ellipse(c.x1, c.y1, c.x2, c.y2);
        },
        black);
    // For the box 10, 10 to 30, 20 the last column is 29 and the last row 19, hence QRect(10, 10,
    // 20, 10).
    EXPECT_EQ(Extent(image, blue), c.outline);
    if (c.outline.isEmpty()) {
        return;
    }
    // Symmetric about both axes of the box, and closed: a white pixel never touches the
    // background.
    for (int y = c.outline.top(); y <= c.outline.bottom(); ++y) {
        for (int x = c.outline.left(); x <= c.outline.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The mirror of x is left + right - x, where QRect::right() is the last column inside.
            // For Wide, column 12 pairs with 10 + 29 - 12 = 27.
            EXPECT_EQ(p, image.pixel(c.outline.left() + c.outline.right() - x, y)) << x << "," << y;
            EXPECT_EQ(p, image.pixel(x, c.outline.top() + c.outline.bottom() - y)) << x << "," << y;
            if (p == kWhite) {
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    EXPECT_NE(image.pixel(QPoint(x, y) + d), black) << x << "," << y;
                }
            }
        }
    }
    // Smaller or flatter boxes may have no free corner and no inside, so these checks start at 6
    // pixels each way. For Six the centre is (4, 4).
    if (c.outline.width() >= 6 && c.outline.height() >= 6) {
        EXPECT_EQ(image.pixel(c.outline.topLeft()), black); // rounded corners
        EXPECT_EQ(image.pixel(c.outline.center()), kWhite);
    }
}

// Swapped gives the corners in reverse order and must match Wide. FlatRow and ThinColumn are two
// pixels across. Empty is one pixel wide (4 to 5) and must draw nothing at all.
INSTANTIATE_TEST_SUITE_P(Boxes, EllipseBoxTest,
                         testing::Values(BoxCase{"Wide", 10, 10, 30, 20, QRect(10, 10, 20, 10)},
                                         BoxCase{"Swapped", 30, 20, 10, 10, QRect(10, 10, 20, 10)},
                                         BoxCase{"Three", 4, 4, 7, 7, QRect(4, 4, 3, 3)},
                                         BoxCase{"Six", 2, 2, 8, 8, QRect(2, 2, 6, 6)},
                                         BoxCase{"FlatRow", 3, 3, 40, 5, QRect(3, 3, 37, 2)},
                                         BoxCase{"ThinColumn", 3, 3, 5, 40, QRect(3, 3, 2, 37)},
                                         BoxCase{"Large", 1, 2, 46, 45, QRect(1, 2, 45, 43)},
                                         BoxCase{"Empty", 4, 4, 5, 9, QRect()}),
                         [](const testing::TestParamInfo<BoxCase>& row) {
                             return std::string(row.param.name);
                         });

TEST(PainterSurfaceEllipse, FilledWithWhite) {
    const QImage image = Paint(
        40, 40,
        [](PainterSurface& s) {
            s.SelectPen(kRed);
            s.Ellipse(5, 5, 35, 35);
        },
        qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(20, 20), kWhite);
    EXPECT_EQ(image.pixel(2, 2), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(20, 5), qRgb(255, 0, 0));
}

// --- lines ---------------------------------------------------------------------------------

TEST(PainterSurfaceLines, BothEndPixelsAreDrawn) {
    const QImage image = Paint(20, 20, [](PainterSurface& s) {
        s.SelectPen(kRed);
        s.MoveTo(2, 5);
        s.LineTo(12, 5);
    });
    // Columns 2 to 12 make 11 pixels, one more than the difference of the ends.
    EXPECT_EQ(Extent(image, qRgb(255, 0, 0)), QRect(2, 5, 11, 1));
}

TEST(PainterSurfaceLines, BatchesDrawInOrderWithPenChanges) {
    // Many lines under alternating pens, some crossing: the batched result must equal
    // drawing each line at once, in order.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(-10, 110);
    struct L {
        int x1, y1, x2, y2;
        bool red;
    };
    std::vector<L> lines;
    for (int i = 0; i < 30000; ++i) {
        // The colour changes after each run of 1000 lines, starting with red, so 30 runs overlap
        // one another and any drawn out of order would show.
        lines.push_back({coord(rng), coord(rng), coord(rng), coord(rng), (i / 1000) % 2 == 0});
    }
    const QImage batched = Paint(100, 100, [&](PainterSurface& s) {
        // Starts as the opposite of the first line's colour, which forces a SelectPen before
        // anything is drawn.
        bool red = !lines.front().red;
        for (const L& l : lines) {
            if (l.red != red) {
                red = l.red;
                s.SelectPen(red ? kRed : kBlue);
            }
            s.MoveTo(l.x1, l.y1);
            s.LineTo(l.x2, l.y2);
        }
    });
    QImage direct = Blank(100, 100);
    {
        QPainter painter(&direct);
        for (const L& l : lines) {
            QPen pen(l.red ? QColor(255, 0, 0) : QColor(0, 0, 255));
            pen.setWidth(1);
            pen.setCosmetic(true);
            pen.setCapStyle(Qt::SquareCap);
            painter.setPen(pen);
            painter.drawLine(l.x1, l.y1, l.x2, l.y2);
        }
    }
    int differing = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            if (batched.pixel(x, y) != direct.pixel(x, y)) {
                // All differences are counted, but only the first nine are reported, so a broken
                // drawing does not flood the log.
                if (++differing < 10) {
                    ADD_FAILURE() << x << "," << y << " " << std::hex << batched.pixel(x, y) << " "
                                  << direct.pixel(x, y);
                }
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(PainterSurfaceLines, RestorePenAndDestructionDrawWhatIsPending) {
    QImage image = Blank(20, 20);
    QPainter painter(&image);
    {
        PainterSurface surface(painter, {20, 20});
        const Pen old = surface.SelectPen(kRed);
        surface.MoveTo(0, 3);
        surface.LineTo(10, 3);
        surface.RestorePen(old);
        // Read while the surface is still alive: the pending line must already have been drawn by
        // RestorePen, not by the destructor.
        EXPECT_EQ(image.pixel(5, 3), qRgb(255, 0, 0));
        surface.SelectPen(kBlue);
        surface.MoveTo(0, 9);
        surface.LineTo(10, 9);
    }
    EXPECT_EQ(image.pixel(5, 9), qRgb(0, 0, 255));
}

TEST(PainterSurfaceLines, LinesRunOverEarlierDots) {
    const QImage image = Paint(20, 20, [](PainterSurface& s) {
        s.SelectPen(kRed);
        s.Ellipse(4, 4, 6, 6);
        s.SelectPen(kBlue);
        s.MoveTo(5, 5);
        s.LineTo(15, 5);
    });
    EXPECT_EQ(image.pixel(4, 4), qRgb(255, 0, 0));
    // Column 5 belongs to both the dot and the line. The later line wins there, while (4, 4) keeps
    // the dot's red.
    EXPECT_EQ(image.pixel(5, 5), qRgb(0, 0, 255));
}

TEST(PainterSurfaceLines, FarAwayEndsAreClippedNotLost) {
    const QImage image = Paint(50, 50, [](PainterSurface& s) {
        s.SelectPen(kGreen);
        // The distance from kMin to kMax does not fit in int32_t, so these ends also exercise the
        // arithmetic used for clipping.
        s.MoveTo(kMin, 7);
        s.LineTo(kMax, 7);
        s.MoveTo(20, kMin);
        s.LineTo(20, kMax);
        s.SelectPen(kRed);
        s.Ellipse(kMax - 1, kMax - 1, kMax, kMax);
        // This box surrounds the whole image, so a white fill would wipe out the green lines. The
        // checks below require both to survive and no red to appear.
        s.Ellipse(kMin, kMin, kMax, kMax);
        s.TextOut(kMax, kMax, "1");
        s.TextOut(kMin, 0, "1");
    });
    EXPECT_EQ(Extent(image, qRgb(0, 160, 0)), QRect(0, 0, 50, 50));
    for (int x = 0; x < 50; ++x) {
        EXPECT_EQ(image.pixel(x, 7), qRgb(0, 160, 0)) << x;
    }
    for (int y = 0; y < 50; ++y) {
        EXPECT_EQ(image.pixel(20, y), qRgb(0, 160, 0)) << y;
    }
    EXPECT_EQ(Count(image, qRgb(255, 0, 0)), 0);
}

// --- text ----------------------------------------------------------------------------------

TEST(PainterSurfaceText, BlackOnAnOpaqueWhiteBoxAtTheTopLeft) {
    const QRgb blue = qRgb(0, 0, 255);
    QImage image = Blank(80, 60, blue);
    QRect box;
    {
        QPainter painter(&image);
        // Measured on the same painter before the surface takes it over, so the expected box
        // follows whatever font the platform supplies.
        const QFontMetrics metrics = painter.fontMetrics();
        box = QRect(10, 12, metrics.horizontalAdvance(QStringLiteral("1234")), metrics.height());
        PainterSurface surface(painter, {80, 60});
        surface.SelectPen(kRed);
        surface.TextOut(10, 12, "1234");
        // The drawing pen is still current after the text.
        surface.MoveTo(0, 50);
        surface.LineTo(80, 50);
    }
    // These guard the pixel checks: the text box must not be empty, must leave blue to its right
    // and must end above the red line at row 50.
    ASSERT_FALSE(box.isEmpty());
    ASSERT_LT(box.right(), 79);
    ASSERT_LT(box.bottom(), 49);
    int dark = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 80; ++x) {
            const QRgb p = image.pixel(x, y);
            if (y == 50) {
                EXPECT_EQ(p, qRgb(255, 0, 0));
            } else if (box.contains(x, y)) {
                // Only greys: white background, black (perhaps smoothed) glyphs.
                EXPECT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << x << "," << y;
                dark += qRed(p) < 128;
            } else {
                EXPECT_EQ(p, blue) << x << "," << y;
            }
        }
    }
    // Without some dark pixels a plain white box would pass the grey check with no glyphs drawn.
    EXPECT_GT(dark, 8);
}

// --- state and the whole drawing -----------------------------------------------------------

TEST(PainterSurfaceState, PainterStateComesBackAndClientSizeIsKept) {
    QImage image = Blank(10, 10);
    QPainter painter(&image);
    const QPen pen(QColor(1, 2, 3), 4);
    painter.setPen(pen);
    painter.setBrush(QColor(9, 8, 7));
    {
        // The size differs from the 10x10 image on purpose: ClientSize must return what was passed
        // in, not the size of the paint device.
        PainterSurface surface(painter, {640, 480});
        EXPECT_EQ(surface.ClientSize().width, 640);
        EXPECT_EQ(surface.ClientSize().height, 480);
        surface.SelectPen(kRed);
        surface.Ellipse(1, 1, 5, 5);
    }
    // Checked after the surface is destroyed, since that is when the painter's own pen and brush
    // have to be back.
    EXPECT_EQ(painter.pen(), pen);
    EXPECT_EQ(painter.brush().color(), QColor(9, 8, 7));
}

TEST(PainterSurfaceState, DefaultPenIsBlack) {
    const QImage image = Paint(20, 20, [](PainterSurface& s) {
        // SelectPen returns the pen that was current before, here the default one, and passing it
        // to RestorePen must bring back black.
        const Pen old = s.SelectPen(kRed);
        EXPECT_TRUE(old.isDefault);
        s.RestorePen(old);
        s.MoveTo(0, 0);
        s.LineTo(10, 0);
    });
    EXPECT_EQ(image.pixel(5, 0), qRgb(0, 0, 0));
}

TEST(PainterSurfaceDrawing, SquareWithDiagonal) {
    // 4 vertices of the unit square, edges 1-2, 2-3, 3-4, 4-1 and 1-3, each listed at both ends.
    std::vector<int32_t> buffer = {0, 1, 3, 2, 1, 0, 2, 2, 1, 3, 0, 3, 2, 0};
    // Each record holds a length and a pointer into the buffer. A vertex's list starts with its
    // own zero-based index, followed by its neighbours: vertex 0 has {0, 1, 3, 2}, length 4. The
    // lengths add up to 14, which is 4 own entries plus 2 for each of the 5 edges.
    VertexRecord records[4] = {{4, &buffer[0]}, {3, &buffer[4]}, {4, &buffer[7]}, {3, &buffer[11]}};
    double xs[4] = {0, 1, 1, 0};
    double ys[4] = {0, 0, 1, 1};
    // One array per axis, so coords[0][i] is the x of vertex i and coords[1][i] its y.
    double* coords[2] = {xs, ys};
    GraphModel graph;
    Access::Vertices(graph) = records;
    Access::Coords(graph) = coords;
    Access::VertexCount(graph) = 4;
    Access::EdgeCount(graph) = 5;
    QImage image = Blank(100, 100);
    {
        QPainter painter(&image);
        PainterSurface surface(painter, {100, 100});
        DrawGraph(graph, {}, surface);
    }
    // The graph was pointed at local arrays that it does not own, so they are detached before its
    // destructor runs.
    Access::Vertices(graph) = nullptr;
    Access::Coords(graph) = nullptr;
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
    EXPECT_EQ(image.pixel(4, 4), red);  // a dot's corner, not under a line
    EXPECT_EQ(image.pixel(94, 4), red); // likewise at the top-right corner
    EXPECT_EQ(image.pixel(5, 5), blue); // the lines run over the dots
    EXPECT_EQ(image.pixel(50, 5), blue);
    EXPECT_EQ(image.pixel(95, 50), blue);
    // The unit square lands on pixels 5 to 95, so the centre (50, 50) is on the diagonal, but it
    // would be on the opposite one as well.
    EXPECT_EQ(image.pixel(50, 50), blue);
    // This point lies on the other diagonal, from (95, 5) to (5, 95), so it stays white only if
    // the right pair of corners is joined and y is not flipped.
    EXPECT_EQ(image.pixel(30, 70), kWhite);
    EXPECT_EQ(image.pixel(2, 2), kWhite);
}

} // namespace
