// quorimap-render-painter: quorimap-render's pictures through Qt, for what its own pixels do not
// draw: SVG and PDF, labels, and lines with ends beyond the pixel path's reach. quorimap-render
// hands such a command line over to it whole; run by hand, it does what quorimap-render does.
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
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "RenderOptions.h"
#include "RenderProgram.h"
#include "core/AtomicFile.h"
#include "core/GraphDrawing.h"
#include "core/GraphModel.h"
#include "core/HugePageBuffer.h"
#include "core/WorkerPool.h"
#include "draw/AtomicFileDevice.h"
#include "draw/FileName.h"
#include "draw/GraphImage.h"
#include "draw/ImagePixels.h"
#include "draw/ImagePng.h"
#include "draw/PainterSurface.h"

namespace {

void DrawOnWhite(QPainter& painter, const GraphModel& graph, const RenderOptions& options,
                 const DrawControl& control) {
    painter.fillRect(QRect(0, 0, options.size.width, options.size.height), Qt::white);
    PainterSurface surface(painter, options.size);
    if (DrawGraph(graph, options.display, surface, control) == DrawStatus::OutOfMemory) {
        throw std::bad_alloc();
    }
    surface.Flush(); // here, where running short of memory can still be reported
}

void ReleasePixels(void* info) {
    delete static_cast<HugePageBuffer*>(info);
}

// A fresh RGB32 image of the rows QImage itself would lay out; one of 2 MiB or more on
// NewPixels. A null image when memory runs short.
QImage NewImage(int w, int h) {
    if (std::size_t(w) * 4 * std::size_t(h) < HugePageBuffer::kHugePage) {
        return QImage(w, h, QImage::Format_RGB32);
    }
    std::unique_ptr<HugePageBuffer> pixels = NewPixels(w, h);
    if (!pixels) {
        return QImage();
    }
    auto* const data = reinterpret_cast<uchar*>(pixels->Data());
    QImage image(data, w, h, w * 4, QImage::Format_RGB32, ReleasePixels, pixels.get());
    if (!image.isNull()) {
        static_cast<void>(pixels.release()); // the image's now
    }
    return image;
}

// Draws on a vector device, whose engine writes the page in QPainter::end(). When memory runs
// short the painter is left unfinished on purpose: its destructor would end the page, asking
// again for what just ran out, and the process ends right after.
bool PaintVector(QPaintDevice& target, const GraphModel& graph, const RenderOptions& options,
                 const DrawControl& control) {
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(&target)) {
        return false;
    }
    try {
        DrawOnWhite(*painter, graph, options, control);
        return painter->end();
    } catch (const std::bad_alloc&) {
        static_cast<void>(painter.release());
        throw;
    }
}

// Qt's own diagnostics (a missing runtime folder, font warnings) are not ours to print: the
// tool's output is its own messages only.
void DropQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "quorimap-render: Qt 内部错误：%s\n",
                     message.toLocal8Bit().constData());
    }
}

class PainterProgram final : public RenderProgram {
protected:
    std::string Paint(const GraphModel& graph, const RenderOptions& options,
                      const DrawControl& control, AtomicFile& file) override {
        if (!file.Open()) {
            return {};
        }
        qInstallMessageHandler(DropQtMessages);
        // Fonts, SVG and PDF need a GUI application (never a display); a PNG without labels
        // is our own pixels and QPainter's lines on a QImage, which need none.
        if (options.format != RenderOptions::ImageFormat::Png || options.display.bShowLabels) {
            StartApplication();
        }
        AtomicFileDevice device(file);
        device.open(QIODevice::WriteOnly);
        const int w = options.size.width;
        const int h = options.size.height;
        const QString title = DecodeFileName(QByteArray(options.InputName().c_str()));
        bool painted = false;
        switch (options.format) {
        case RenderOptions::ImageFormat::Png: {
            QImage image = NewImage(w, h);
            if (image.isNull()) {
                return NoMemoryForImage(options);
            }
            // The window's own drawing, on every core; then encoded in memory, also on every
            // core.
            FillWhite(PixelRowsOf(image));
            if (DrawGraphImage(graph, options.display, image, QFont(), control) ==
                DrawStatus::OutOfMemory) {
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
            painted = PaintVector(generator, graph, options, control);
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
            painted = PaintVector(writer, graph, options, control);
            break;
        }
        }
        device.close();
        return painted ? std::string() : std::string("绘制失败");
    }

private:
    void StartApplication() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        // Our arguments are read already; Qt sees none of them (a file named "-platform"
        // stays a file).
        static int qtArgc = 1;
        static char programName[] = "quorimap-render";
        static char* qtArgv[] = {programName, nullptr};
        if (Argv() != nullptr && Argv()[0] != nullptr) {
            qtArgv[0] = Argv()[0];
        }
        m_app = std::make_unique<QGuiApplication>(qtArgc, qtArgv);
    }

    std::unique_ptr<QGuiApplication> m_app;
};

} // namespace

int main(int argc, char** argv) {
    PainterProgram program;
    return program.Main(argc, argv);
}
