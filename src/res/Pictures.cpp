#include "res/Pictures.h"

#include <QPainter>

#include "framework/PictureIcon.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <string_view>
#include <utility>

namespace res {
namespace {

// The pictures' 16 colours: black, six dark and six bright primaries and mixes, two greys and
// white. Index 7, light grey, is the toolbar's background and so that of the button pictures.
constexpr std::array<QRgb, 16> kPalette = {
    0xff000000, 0xff800000, 0xff008000, 0xff808000, 0xff000080, 0xff800080, 0xff008080, 0xffc0c0c0,
    0xff808080, 0xffff0000, 0xff00ff00, 0xffffff00, 0xff0000ff, 0xffff00ff, 0xff00ffff, 0xffffffff,
};
constexpr int kBackground = 7;
constexpr int kTransparent = 16; // icons only: an extra table entry outside the 16 colours

// One letter per pixel in the pictures below, by palette index: k black, r dark red, G dark
// green, o olive, b dark blue, m dark magenta, c dark cyan, '.' light grey, g dark grey, R red,
// L green, y yellow, B blue, M magenta, C cyan, w white; ' ' transparent (icons only).
constexpr std::string_view kLetters = "krGobmc.gRLyBMCw";

constexpr int ColourIndex(char ch) {
    if (ch == ' ')
        return kTransparent;
    const size_t index = kLetters.find(ch);
    return index == std::string_view::npos ? -1 : int(index);
}

// Every row as wide as its picture and made of known letters, checked when compiling. The
// toolbar strip has no transparent entry.
constexpr bool IsPicture(const auto& rows, size_t width, bool bTransparent = true) {
    for (std::string_view row : rows) {
        if (row.size() != width)
            return false;
        for (char ch : row)
            if (ColourIndex(ch) < 0 || (!bTransparent && ch == ' '))
                return false;
    }
    return true;
}

constexpr int kButtonWidth = 16;
constexpr int kButtonHeight = 15;
constexpr int kButtonCount = 8;
using ButtonPicture = std::array<std::string_view, kButtonHeight>;

// clang-format off
constexpr std::array<ButtonPicture, kButtonCount> kButtons = {{
    { // New: a blank page with a folded corner
        "................",
        "...kkkkkkk......",
        "...kwwwwwkk.....",
        "...kwwwwwkwk....",
        "...kwwwwwkwwk...",
        "...kwwwwwkkkkk..",
        "...kwwwwwwwwwk..",
        "...kwwwwwwwwwk..",
        "...kwwwwwwwwwk..",
        "...kwwwwwwwwwk..",
        "...kwwwwwwwwwk..",
        "...kwwwwwwwwwk..",
        "...kwwwwwwwwwk..",
        "...kkkkkkkkkkk..",
        "................",
    },
    { // Open: a folder whose front flap falls open
        "................",
        "................",
        "................",
        ".kkkkk..........",
        "kwyyyyk.........",
        "kyoooookkkkkkk..",
        "kyoooooooooooyk.",
        "kyoookkkkkkkkkkk",
        "kyookyyyyyyyyyyk",
        "kyokyyyyyyyyyyk.",
        "kyokyyyyyyyyyyk.",
        "kokyyyyyyyyyyk..",
        "kokyyyyyyyyyyk..",
        "kkkkkkkkkkkkk...",
        "................",
    },
    { // Save: a floppy disk, label on top, shutter below
        "................",
        ".kkkkkkkkkkkkkk.",
        ".kbkwwwwwwwwkbk.",
        ".kbkwwwwwwwwkbk.",
        ".kbkwggggggwkbk.",
        ".kbkwwwwwwwwkbk.",
        ".kbkwggggggwkbk.",
        ".kbbkkkkkkkkbbk.",
        ".kbbbbbbbbbbbbk.",
        ".kbbbggggggbbbk.",
        ".kbbbgbbgggbbbk.",
        ".kbbbgbbgggbbbk.",
        ".kbbbgbbgggbbbk.",
        "..kkkkkkkkkkkkk.",
        "................",
    },
    { // Cut: open scissors, blades up, finger rings below
        "...k.......k....",
        "...kk.....kk....",
        "...kg.....gk....",
        "....kg...gk.....",
        "....kg...gk.....",
        ".....kg.gk......",
        ".....kg.gk......",
        "......kgk.......",
        "......rkr.......",
        ".....r...r......",
        "..rrrr...rrrr...",
        ".r...r...r...r..",
        ".r...r...r...r..",
        ".r...r...r...r..",
        "..rrr.....rrr...",
    },
    { // Copy: two overlapping written pages
        "kkkkkkk.........",
        "kwwwwwkk........",
        "kwbbbwkwk.......",
        "kwwwwwkkkk......",
        "kwbbbbbbwk......",
        "kwwwwwkkkkkkk...",
        "kwbbbbkwwwwwkk..",
        "kwwwwwkwbbbwkwk.",
        "kwbbbbkwwwwwkkkk",
        "kwwwwwkwbbbbbbwk",
        "kkkkkkkwwwwwwwwk",
        "......kwbbbbbbwk",
        "......kwwwwwwwwk",
        "......kwbbbbbbwk",
        "......kkkkkkkkkk",
    },
    { // Paste: a clipboard with a written page on it
        ".....kkk........",
        ".kkkkkwkkkkkk...",
        "koookkkkkoook...",
        "koooooooooook...",
        "kooookkkkkkkkkk.",
        "kooookwwwwwwwwk.",
        "kooookwbbbbbbwk.",
        "kooookwwwwwwwwk.",
        "kooookwbbbbbbwk.",
        "kooookwwwwwwwwk.",
        "kooookwbbbbbbwk.",
        "kooookwwwwwwwwk.",
        "kooookwbbbbwwwk.",
        "kkkkkkwwwwwwwwk.",
        ".....kkkkkkkkkk.",
    },
    { // Print: a printer with a sheet in its feed
        "................",
        "....kkkkkkkk....",
        "....kwwwwwwk....",
        "....kwbbbbwk....",
        "....kwwwwwwk....",
        "..kkkkkkkkkkkk..",
        ".kwwwwwwwwwwwwk.",
        "kwggggggggggggwk",
        "kgggggggggggLLgk",
        "kggggggggggggggk",
        "kkkkkkkkkkkkkkkk",
        "kgggkwwwwwwkgggk",
        "kkkkkwbbbbwkkkkk",
        "....kwwwwwwk....",
        "....kkkkkkkk....",
    },
    { // About: a question mark
        "................",
        ".....bbbbbb.....",
        "....bbBBBBbb....",
        "...bbB...bBbb...",
        "...bBb....Bbb...",
        "..........Bbb...",
        ".........Bbb....",
        "........Bbb.....",
        ".......Bbb......",
        ".......Bbb......",
        ".......Bbb......",
        "................",
        ".......Bbb......",
        ".......Bbb......",
        "................",
    },
}};
// clang-format on
static_assert(std::ranges::all_of(kButtons, [](const auto& rows) {
    return IsPicture(rows, kButtonWidth, false);
}));

QImage NewIndexedImage(int width, int height, bool bTransparent) {
    QImage image(width, height, QImage::Format_Indexed8);
    QList<QRgb> colours(kPalette.begin(), kPalette.end());
    if (bTransparent)
        colours.append(qRgba(0, 0, 0, 0));
    image.setColorTable(colours);
    image.fill(bTransparent ? kTransparent : kBackground);
    return image;
}

void Paint(QImage& image, int x0, int y0, const auto& rows) {
    int y = y0;
    for (std::string_view row : rows) {
        for (int x = 0; x < int(row.size()); ++x)
            image.setPixel(x0 + x, y, uint(ColourIndex(row[size_t(x)])));
        ++y;
    }
}

// The icons' graphs: vertices as dots from a small table, edges as straight lines between them.
struct IconGraph {
    std::span<const QPoint> vertices;
    std::span<const std::pair<int, int>> edges;
};

constexpr std::array<QPoint, 6> kBigVertices = {
    {{6, 6}, {26, 5}, {16, 15}, {4, 26}, {26, 22}, {16, 28}}};
constexpr std::array<QPoint, 5> kSmallVertices = {{{2, 2}, {13, 3}, {7, 8}, {2, 13}, {13, 12}}};
constexpr std::array<QPoint, 4> kPageVertices = {{{5, 7}, {11, 7}, {5, 12}, {11, 12}}};
constexpr std::array<std::pair<int, int>, 9> kBigEdges = {
    {{0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 4}, {2, 5}, {3, 5}, {4, 5}, {2, 4}}};
constexpr std::array<std::pair<int, int>, 7> kSmallEdges = {
    {{0, 1}, {0, 2}, {1, 4}, {0, 3}, {2, 4}, {3, 4}, {2, 3}}};
constexpr std::array<std::pair<int, int>, 5> kPageEdges = {
    {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {0, 3}}};

// clang-format off
constexpr std::array<std::string_view, 5> kBigDot = {
    " rrr ",
    "rRRRr",
    "rRwRr",
    "rRRRr",
    " rrr ",
};
constexpr std::array<std::string_view, 3> kSmallDot = {
    "rRr",
    "RRR",
    "rRr",
};
constexpr std::array<std::string_view, 2> kTinyDot = {
    "RR",
    "RR",
};
// The document icon's page, with a folded corner; the graph goes on the white.
constexpr std::array<std::string_view, 32> kPage32 = {
    "                                ",
    "   kkkkkkkkkkkkkkkkkkk          ",
    "   kwwwwwwwwwwwwwwwwwkk         ",
    "   kwwwwwwwwwwwwwwwwwkwk        ",
    "   kwwwwwwwwwwwwwwwwwkwwk       ",
    "   kwwwwwwwwwwwwwwwwwkwwwk      ",
    "   kwwwwwwwwwwwwwwwwwkwwwwk     ",
    "   kwwwwwwwwwwwwwwwwwkwwwwwk    ",
    "   kwwwwwwwwwwwwwwwwwkkkkkkkk   ",
    "   kwwwwwwwwwwwwwwwwwwwwwwwwkg  ",
    "   kwwwwwwwwwwwwwwwwwwwwwwwwkg  ",
    "   kwwwwwwwwwwwwwwwwwwwwwwwwkg  ",
    "   kwwwwwwwwwwwwwwwwwwwwwwwwkg  ",
    "   kwwwwwwwwwwwwwwwwwwwwwwwwkg  ",
    "   kwwwwwwwwwwwwwwwwwwwwwwwwkg  ",
    "   kwwwwwwwwwwwwwwwwwwwwwwwwkg  ",
    "   kwwwwwwwwwwwwwwwwwwwwwwwwkg  ",
    "   kwwwwwwwwwwwwwwwwwwwwwwwwkg  ",
    "   kwwwwwwwwwwwwwwwwwwwwwwwwkg  ",
    "   kwwwwwwwwwwwwwwwwwwwwwwwwkg  ",
    "   kwwwwwwwwwwwwwwwwwwwwwwwwkg  ",
    "   kwwwwwwwwwwwwwwwwwwwwwwwwkg  ",
    "   kwwwwwwwwwwwwwwwwwwwwwwwwkg  ",
    "   kwwwwwwwwwwwwwwwwwwwwwwwwkg  ",
    "   kwwwwwwwwwwwwwwwwwwwwwwwwkg  ",
    "   kwwwwwwwwwwwwwwwwwwwwwwwwkg  ",
    "   kwwwwwwwwwwwwwwwwwwwwwwwwkg  ",
    "   kwwwwwwwwwwwwwwwwwwwwwwwwkg  ",
    "   kwwwwwwwwwwwwwwwwwwwwwwwwkg  ",
    "   kwwwwwwwwwwwwwwwwwwwwwwwwkg  ",
    "   kkkkkkkkkkkkkkkkkkkkkkkkkkg  ",
    "    gggggggggggggggggggggggggg  ",
};
constexpr std::array<std::string_view, 16> kPage16 = {
    "  kkkkkkkk      ",
    "  kwwwwwwkk     ",
    "  kwwwwwwkwk    ",
    "  kwwwwwwkwwk   ",
    "  kwwwwwwkkkkk  ",
    "  kwwwwwwwwwwk  ",
    "  kwwwwwwwwwwk  ",
    "  kwwwwwwwwwwk  ",
    "  kwwwwwwwwwwk  ",
    "  kwwwwwwwwwwk  ",
    "  kwwwwwwwwwwk  ",
    "  kwwwwwwwwwwk  ",
    "  kwwwwwwwwwwk  ",
    "  kwwwwwwwwwwk  ",
    "  kkkkkkkkkkkk  ",
    "                ",
};
// clang-format on
static_assert(IsPicture(kBigDot, 5) && IsPicture(kSmallDot, 3) && IsPicture(kTinyDot, 2));
static_assert(IsPicture(kPage32, 32) && IsPicture(kPage16, 16));

// Dots and thick lines stay inside the icon.
constexpr bool Inside(const auto& vertices, int size, int margin) {
    return std::ranges::all_of(vertices, [=](QPoint v) {
        return v.x() >= margin && v.y() >= margin && v.x() < size - margin && v.y() < size - margin;
    });
}
static_assert(Inside(kBigVertices, 32, 2) && Inside(kSmallVertices, 16, 1) &&
              Inside(kPageVertices, 16, 1));

// Plain Bresenham, so the lines stay crisp in 16 colours.
void DrawLine(QImage& image, QPoint from, QPoint to, int colour, bool bThick) {
    const int dx = std::abs(to.x() - from.x()), dy = -std::abs(to.y() - from.y());
    const int sx = from.x() < to.x() ? 1 : -1, sy = from.y() < to.y() ? 1 : -1;
    // A thick line gets a second pixel across its main direction.
    const QPoint across = dx >= -dy ? QPoint(0, 1) : QPoint(1, 0);
    QPoint p = from;
    int err = dx + dy;
    for (;;) {
        image.setPixel(p, uint(colour));
        if (bThick && image.rect().contains(p + across))
            image.setPixel(p + across, uint(colour));
        if (p == to)
            break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            p.rx() += sx;
        }
        if (e2 <= dx) {
            err += dx;
            p.ry() += sy;
        }
    }
}

void DrawGraph(QImage& image, const IconGraph& graph, int edgeColour, bool bThick,
               const auto& dot) {
    for (auto [a, b] : graph.edges)
        DrawLine(image, graph.vertices[size_t(a)], graph.vertices[size_t(b)], edgeColour, bThick);
    const int r = int(dot.size()) / 2;
    for (QPoint v : graph.vertices) {
        const QPoint topLeft = v - QPoint(r, r);
        int y = topLeft.y();
        for (std::string_view row : dot) {
            for (int x = 0; x < int(row.size()); ++x)
                if (row[size_t(x)] != ' ')
                    image.setPixel(topLeft.x() + x, y, uint(ColourIndex(row[size_t(x)])));
            ++y;
        }
    }
}

QImage AppImage(int size) {
    QImage image = NewIndexedImage(size, size, true);
    if (size >= 32)
        DrawGraph(image, {kBigVertices, kBigEdges}, ColourIndex('B'), true, kBigDot);
    else
        DrawGraph(image, {kSmallVertices, kSmallEdges}, ColourIndex('B'), false, kSmallDot);
    return image;
}

QImage DocImage(int size) {
    QImage image = NewIndexedImage(size, size, true);
    if (size >= 32) {
        Paint(image, 0, 0, kPage32);
        // The big graph shrunk into the page's white area, below the fold
        std::array<QPoint, kBigVertices.size()> vertices;
        for (size_t i = 0; i < vertices.size(); ++i)
            vertices[i] = {8 + (kBigVertices[i].x() - 4) * 15 / 22,
                           12 + (kBigVertices[i].y() - 5) * 14 / 23};
        DrawGraph(image, {vertices, kBigEdges}, ColourIndex('B'), false, kSmallDot);
    } else {
        Paint(image, 0, 0, kPage16);
        DrawGraph(image, {kPageVertices, kPageEdges}, ColourIndex('B'), false, kTinyDot);
    }
    return image;
}

} // namespace

QImage ToolbarBitmap() {
    QImage strip = NewIndexedImage(kButtonWidth * kButtonCount, kButtonHeight, false);
    for (int i = 0; i < kButtonCount; ++i)
        Paint(strip, i * kButtonWidth, 0, kButtons[size_t(i)]);
    return strip;
}

QImage AppIconImage(int side) {
    return PictureAt({AppImage(32), AppImage(16)}, QSize(side, side))
        .convertToFormat(QImage::Format_ARGB32);
}

QIcon AppIcon() {
    return PictureIcon({AppImage(32), AppImage(16)});
}

QIcon DocIcon() {
    return PictureIcon({DocImage(32), DocImage(16)});
}

} // namespace res
