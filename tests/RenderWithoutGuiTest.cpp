// quorimap-render draws a PNG without labels before any QGuiApplication exists: the same
// pixels and the same file as with one, whether our pixels or QPainter's lines draw them.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "core/GraphDrawing.h"
#include "core/GraphModel.h"
#include "core/LayoutReader.h"
#include "draw/GraphImage.h"
#include "draw/ImagePng.h"

#include "ImageCompare.h"

namespace {

struct Case {
    const char* name;
    std::string layout;
    int w, h;
    DisplayOptions options;
    ViewTransform view;
};

// The last case zooms by 16777216 about the centre of a 200 by 200 image. Its offset is 100 - 100
// * 16777216 = -1677721500, so position 100 maps to 100 * 16777216 - 1677721500 = 100 and stays
// put.
std::vector<Case> Cases() {
    return {
        {"Square", "4 4\n0 0 2 4\n1 0 1 3\n1 1 2 4\n0 1 3 1\n", 100, 100, {}, {}},
        {"Colours", "3 2\n0 0 2\n5 1 3\n2 7 1\n", 257, 199, {0, 1, false}, {}},
        // One end saturates at the 32-bit limit: that line goes through QPainter.
        {"SaturatedEnd", "2 1\n0 0 2\n4e-320 0\n", 1000, 1000, {}, {}},
        {"ZoomedFarApart",
         "2 1\n0 0\n1 1 1\n",
         200,
         200,
         {2, 0, false},
         {16777216.0, -1677721500.0, -1677721500.0}},
    };
}

struct Drawn {
    QImage image;
    QByteArray png;
};

// Takes one case from layout text to pixels and PNG bytes, with the same thread count for both
// steps. The image starts white because the test tells drawn pixels from untouched ones by that
// colour.
Drawn Draw(const Case& c, int threads) {
    GraphModel graph;
    EXPECT_TRUE(ReadLayoutBuffer(c.layout.data(), c.layout.size(), graph, c.name));
    Drawn out{QImage(c.w, c.h, QImage::Format_RGB32), {}};
    out.image.fill(Qt::white);
    DrawControl control;
    control.view = c.view;
    EXPECT_EQ(DrawGraphImage(graph, c.options, out.image, QFont(), control, threads),
              DrawStatus::Done);
    EXPECT_TRUE(EncodePng(out.image, threads, out.png));
    return out;
}

// Global because a Qt message handler is a plain function and cannot carry a pointer to a local
// list.
std::vector<std::string> g_qtMessages;

void KeepQtMessages(QtMsgType, const QMessageLogContext&, const QString& message) {
    g_qtMessages.push_back(message.toStdString());
}

// One test: the drawings without an application come first, in this process, then the same
// with one.
TEST(RenderWithoutGui, PngWithoutLabelsIsTheSameBeforeAndAfterTheApplication) {
    // The first pass means nothing if an application already exists, so main must not create one.
    ASSERT_EQ(QGuiApplication::instance(), nullptr);
    const std::vector<Case> cases = Cases();
    const int threadCounts[] = {1, 4};
    qInstallMessageHandler(KeepQtMessages);
    std::vector<Drawn> without;
    for (const Case& c : cases) {
        for (const int threads : threadCounts) {
            without.push_back(Draw(c, threads));
        }
    }
    EXPECT_EQ(g_qtMessages, std::vector<std::string>{}) << "Qt complained without a GUI";
    qInstallMessageHandler(nullptr);

    // Must come before the constructor below, which loads the platform plugin. A platform already
    // set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // QGuiApplication refers to argc and argv for its whole life, so they are declared before it
    // and outlive it.
    int argc = 1;
    char name[] = "render_without_gui_tests";
    char* argv[] = {name, nullptr};
    const auto app = std::make_unique<QGuiApplication>(argc, argv);
    std::size_t k = 0;
    for (const Case& c : cases) {
        for (const int threads : threadCounts) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
            const Drawn with = Draw(c, threads);
            // Both passes nest their loops alike, so k pairs the drawings: cases[2] with 4 threads
            // is number 2 * 2 + 1 = 5 in each.
            const Drawn& before = without[k++];
            // At least one pixel must stay white and one must not, or two blank images would pass
            // as equal.
            EXPECT_LT(CountNot(with.image, qRgb(255, 255, 255)), c.w * c.h);
            EXPECT_GT(CountNot(with.image, qRgb(255, 255, 255)), 0);
            EXPECT_EQ(Differences(with.image, before.image), "");
            EXPECT_EQ(with.png, before.png);
            EXPECT_EQ(
                Differences(with.image,
                            QImage::fromData(before.png).convertToFormat(QImage::Format_RGB32)),
                "");
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
