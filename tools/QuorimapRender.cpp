// quorimap-render: draws a .layout file the way the viewer does, without a window.
#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <QSvgGenerator>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "RenderOptions.h"
#include "core/AtomicFile.h"
#include "core/GraphDrawing.h"
#include "core/GraphModel.h"
#include "core/GraphText.h"
#include "core/HugePageBuffer.h"
#include "core/LayoutReader.h"
#include "core/SystemErrorText.h"
#include "core/TraceSurface.h"
#include "core/WorkerPool.h"
#include "draw/AtomicFileDevice.h"
#include "draw/GraphImage.h"
#include "draw/PainterSurface.h"
#include "draw/ImagePng.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int32_t kMaxImageSide = 32767;
constexpr int32_t kReleaseBesideFrom = 1 << 16; // vertices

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
    surface.Flush(); // here, where running short of memory can still be reported
}

// Paints a fresh RGB32 image white as fill(Qt::white) does, in bands on every core: the first
// touch of its pages costs more than the painting, and that is shared out too.
void FillWhite(QImage& image) {
    uchar* const bits = image.bits();
    const auto stride = static_cast<std::size_t>(image.bytesPerLine());
    const int64_t rows = image.height();
    WorkerPool& pool = WorkerPool::Shared();
    const int64_t bands = std::min<int64_t>(rows, int64_t{4} * pool.Threads());
    pool.Run(bands, [&](int64_t k) {
        const int64_t first = rows * k / bands;
        const int64_t last = rows * (k + 1) / bands;
        std::memset(bits + static_cast<std::size_t>(first) * stride, 0xff,
                    static_cast<std::size_t>(last - first) * stride);
    });
}

void ReleasePixels(void* info) {
    delete static_cast<HugePageBuffer*>(info);
}

// A fresh RGB32 image of the rows QImage itself would lay out. One of 2 MiB or more lies on
// huge pages where the system grants them: its first touch is then a few faults instead of one
// per 4 KiB, which on few cores cost more than the fill, and on many contend for the lock of
// the few page tables under the image. A null image when memory runs short.
QImage NewImage(int w, int h) {
    const std::size_t bytes = std::size_t(w) * 4 * std::size_t(h);
    if (bytes < HugePageBuffer::kHugePage) {
        return QImage(w, h, QImage::Format_RGB32);
    }
    auto pixels = std::make_unique<HugePageBuffer>(bytes);
    if (!*pixels) {
        return QImage();
    }
    if (pixels->HugePages() > 1) {
        HugePageBuffer& buffer = *pixels;
        WorkerPool::Shared().Run(int64_t(buffer.HugePages()),
                                 [&buffer](int64_t k) { buffer.TouchHugePage(std::size_t(k)); });
    }
    auto* const data = reinterpret_cast<uchar*>(pixels->Data());
    QImage image(data, w, h, w * 4, QImage::Format_RGB32, ReleasePixels, pixels.get());
    if (!image.isNull()) {
        pixels.release(); // the image's now
    }
    return image;
}

// Draws on a vector device, whose engine writes the page in QPainter::end(). When memory runs
// short the painter is left unfinished on purpose: its destructor would end the page, asking
// again for what just ran out, and the process ends right after.
bool PaintVector(QPaintDevice& target, const GraphModel& graph, const RenderOptions& options) {
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(&target)) {
        return false;
    }
    try {
        DrawOnWhite(*painter, graph, options);
        return painter->end();
    } catch (const std::bad_alloc&) {
        static_cast<void>(painter.release());
        throw;
    }
}

// Writes the picture through an AtomicFile: the target is replaced only by a whole picture.
// Once the graph is drawn, a large one's blocks go back to the system on `release` while the
// file is flushed to disk, rather than in the process's exit after it.
// Returns an error text or an empty string.
std::string WriteImage(GraphModel& graph, const RenderOptions& options, std::jthread& release) {
    AtomicFile file(options.output);
    if (!file.Open()) {
        return SystemErrorText(file.Error());
    }
    AtomicFileDevice device(file);
    device.open(QIODevice::WriteOnly);
    const int w = options.size.width;
    const int h = options.size.height;
    const QString title = QFile::decodeName(options.input.c_str());
    bool painted = false;
    switch (options.format) {
    case RenderOptions::ImageFormat::Png: {
        QImage image = NewImage(w, h);
        if (image.isNull()) {
            return "内存不足，无法建立宽 " + std::to_string(w) + "、高 " + std::to_string(h) +
                   " 像素的图片";
        }
        // The window's own drawing, on every core; then encoded in memory, also on every core.
        FillWhite(image);
        if (DrawGraphImage(graph, options.display, image, QFont()) == DrawStatus::OutOfMemory) {
            throw std::bad_alloc();
        }
        QByteArray encoded;
        painted = EncodePng(image, WorkerThreadCount(), encoded) &&
                  device.write(encoded) == encoded.size();
        break;
    }
    case RenderOptions::ImageFormat::Svg: {
        QSvgGenerator generator;
        generator.setOutputDevice(&device);
        generator.setResolution(96); // one unit is one CSS pixel
        generator.setSize(QSize(w, h));
        generator.setViewBox(QRect(0, 0, w, h));
        generator.setTitle(title);
        painted = PaintVector(generator, graph, options);
        break;
    }
    case RenderOptions::ImageFormat::Pdf: {
        // One point per surface unit: a page exactly the size of the client area.
        QPdfWriter writer(&device);
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(w, h), QPageSize::Point),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                         QPageLayout::Point));
        writer.setTitle(title);
        painted = PaintVector(writer, graph, options);
        break;
    }
    }
    device.close();
    if (graph.VertexCount() >= kReleaseBesideFrom) {
        try {
            release = std::jthread([&graph] { graph.Clear(); });
        } catch (const std::system_error&) {
            // then the exit releases it
        }
    }
    if (file.Error() != 0 || !painted) {
        const std::string reason = file.Error() != 0 ? SystemErrorText(file.Error()) : "绘制失败";
        file.Cancel();
        return reason;
    }
    if (!file.Commit()) {
        return SystemErrorText(file.Error());
    }
    return {};
}

// Qt's own diagnostics (a missing runtime folder, font warnings) are not ours to print: the
// tool's output is its own messages only.
void DropQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "quorimap-render: Qt 内部错误：%s\n",
                     message.toLocal8Bit().constData());
    }
}

// Ends a run whose output is complete. The streams are flushed as exit() would (whose flush
// cannot change the status either); everything still held (the graph, the
// application with its font database, the worker threads) goes with the process: tearing it
// down would only cost time, tens of milliseconds for a large graph, after the work is done.
// The sanitizer builds tear down as usual, so that their checks at exit still see it all.
[[maybe_unused]] int Finished() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return kExitOk;
#else
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(kExitOk);
#endif
}

int Usage(const std::string& problem) {
    std::fprintf(stderr, "quorimap-render: %s\n\n%s", problem.c_str(), kRenderUsage);
    return kExitUsage;
}

// Everything after the command line; may throw std::bad_alloc, which main turns into a message.
int Run(const RenderOptions& options, char* argv0) {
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
        return Finished();
    case RenderOptions::Action::Trace:
        if (!WriteTrace(graph, options, stdout)) {
            std::fprintf(stderr, "quorimap-render: 无法写出到标准输出\n");
            return kExitFailed;
        }
        return Finished();
    case RenderOptions::Action::Image:
    case RenderOptions::Action::None:
        break;
    }

    qInstallMessageHandler(DropQtMessages);
    // Fonts, SVG and PDF need a GUI application (never a display); a PNG without labels is
    // our own pixels and QPainter's lines on a QImage, which need none, and goes without the
    // milliseconds of its start.
    std::unique_ptr<QGuiApplication> app;
    if (options.format != RenderOptions::ImageFormat::Png || options.display.bShowLabels) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        // Our arguments are read already; Qt sees none of them (a file named "-platform"
        // stays a file).
        static int qtArgc = 1;
        static char programName[] = "quorimap-render";
        static char* qtArgv[] = {programName, nullptr};
        if (argv0 != nullptr) {
            qtArgv[0] = argv0;
        }
        app = std::make_unique<QGuiApplication>(qtArgc, qtArgv);
    }
    // Joined before the graph goes, unless the process ends first.
    std::jthread release;
    if (const std::string problem = WriteImage(graph, options, release); !problem.empty()) {
        std::fprintf(stderr, "quorimap-render: 无法写出 %s：%s\n", options.output.c_str(),
                     problem.c_str());
        return kExitFailed;
    }
    return Finished();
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
    // The graph is read already when memory runs short: whatever asked for it (a position
    // table, the picture, an exporter's buffer) has been unwound, a partial output removed.
    try {
        return Run(options, argc > 0 ? argv[0] : nullptr);
    } catch (const std::bad_alloc&) {
        const std::string& target = options.action == RenderOptions::Action::Image
                                        ? options.output
                                        : std::string("标准输出");
        std::fprintf(stderr, "quorimap-render: 内存不足，无法画出 %s 到 %s\n",
                     options.input.c_str(), target.c_str());
        return kExitFailed;
    }
}
