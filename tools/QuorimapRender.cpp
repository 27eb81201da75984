// quorimap-render: draws a .layout file the way the viewer does, without a window.
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QString>
#include <QSvgGenerator>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "RenderOptions.h"
#include "core/GraphDrawing.h"
#include "core/GraphModel.h"
#include "core/GraphText.h"
#include "core/LayoutReader.h"
#include "core/TraceSurface.h"
#include "draw/PainterSurface.h"
#include "draw/RasterSurface.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int32_t kMaxImageSide = 32767;

bool WriteDump(const GraphModel& graph, std::FILE* out) {
    const bool written = WriteGraphText(graph, [out](std::string_view piece) {
        return std::fwrite(piece.data(), 1, piece.size(), out) == piece.size();
    });
    return written && std::fflush(out) == 0;
}

bool WriteTrace(const GraphModel& graph, const RenderOptions& options, std::FILE* out) {
    TraceSurface surface(options.size, out);
    DrawGraph(graph, options.display, surface);
    return surface.Finish() && std::fflush(out) == 0;
}

void DrawOnWhite(QPainter& painter, const GraphModel& graph, const RenderOptions& options) {
    painter.fillRect(QRect(0, 0, options.size.width, options.size.height), Qt::white);
    PainterSurface surface(painter, options.size);
    DrawGraph(graph, options.display, surface);
}

// Writes the picture through a QSaveFile, so a failed run leaves no file behind. Returns an
// error text or an empty string.
std::string WriteImage(const GraphModel& graph, const RenderOptions& options) {
    const QString path = QString::fromLocal8Bit(options.output.c_str());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString().toStdString();
    }
    const int w = options.size.width;
    const int h = options.size.height;
    bool painted = false;
    switch (options.format) {
    case RenderOptions::ImageFormat::Png: {
        QImage image(w, h, QImage::Format_RGB32);
        if (image.isNull()) {
            return "内存不足, 无法建立 " + std::to_string(w) + "x" + std::to_string(h) + " 的图片";
        }
        // The window's own surface: lines and dots written straight into the image.
        image.fill(Qt::white);
        {
            RasterSurface surface(image, options.size);
            DrawGraph(graph, options.display, surface);
        }
        // A fast zlib level: a third of the time of the default for a slightly larger file.
        painted = image.save(&file, "PNG", 80);
        break;
    }
    case RenderOptions::ImageFormat::Svg: {
        QSvgGenerator generator;
        generator.setOutputDevice(&file);
        generator.setResolution(96); // one unit is one CSS pixel
        generator.setSize(QSize(w, h));
        generator.setViewBox(QRect(0, 0, w, h));
        generator.setTitle(QString::fromLocal8Bit(options.input.c_str()));
        QPainter painter;
        if (painter.begin(&generator)) {
            DrawOnWhite(painter, graph, options);
            painted = painter.end();
        }
        break;
    }
    case RenderOptions::ImageFormat::Pdf: {
        // One point per surface unit: a page exactly the size of the client area.
        QPdfWriter writer(&file);
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(w, h), QPageSize::Point),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                         QPageLayout::Point));
        writer.setTitle(QString::fromLocal8Bit(options.input.c_str()));
        QPainter painter;
        if (painter.begin(&writer)) {
            DrawOnWhite(painter, graph, options);
            painted = painter.end();
        }
        break;
    }
    }
    if (!painted || file.error() != QFileDevice::NoError) {
        const QString reason =
            file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("绘制失败");
        file.cancelWriting();
        return reason.toStdString();
    }
    if (!file.commit()) {
        return file.errorString().toStdString();
    }
    return {};
}

int Usage(const std::string& problem) {
    std::fprintf(stderr, "quorimap-render: %s\n\n%s", problem.c_str(), kRenderUsage);
    return kExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    RenderOptions options;
    if (const std::string problem = RenderOptions::Parse(args, options); !problem.empty()) {
        return Usage(problem);
    }
    if (options.help) {
        std::fputs(kRenderUsage, stdout);
        return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
    }
    if (options.action == RenderOptions::Action::Image &&
        (options.size.width < 1 || options.size.height < 1 || options.size.width > kMaxImageSide ||
         options.size.height > kMaxImageSide)) {
        return Usage("图片的宽和高应在 1 到 " + std::to_string(kMaxImageSide) + " 之间");
    }

    GraphModel graph;
    const LayoutReadResult result = ReadLayoutFile(options.input.c_str(), graph);
    if (!result) {
        std::fprintf(stderr, "%s\n", result.Message().c_str());
        return kExitFailed;
    }

    switch (options.action) {
    case RenderOptions::Action::Dump:
        if (!WriteDump(graph, stdout)) {
            std::fprintf(stderr, "quorimap-render: 无法写出到标准输出\n");
            return kExitFailed;
        }
        return kExitOk;
    case RenderOptions::Action::Trace:
        if (!WriteTrace(graph, options, stdout)) {
            std::fprintf(stderr, "quorimap-render: 无法写出到标准输出\n");
            return kExitFailed;
        }
        return kExitOk;
    case RenderOptions::Action::Image:
    case RenderOptions::Action::None:
        break;
    }

    // Pictures need fonts but never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Our arguments are read already; Qt sees none of them (a file named "-platform" stays
    // a file).
    int qtArgc = 1;
    static char programName[] = "quorimap-render";
    char* qtArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : programName, nullptr};
    QGuiApplication app(qtArgc, qtArgv);
    if (const std::string problem = WriteImage(graph, options); !problem.empty()) {
        std::fprintf(stderr, "quorimap-render: 无法写出 %s: %s\n", options.output.c_str(),
                     problem.c_str());
        return kExitFailed;
    }
    return kExitOk;
}
