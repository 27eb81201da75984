// quorimap-render-painter: quorimap-render's pictures through Qt, for what its own pixels do not
// draw: SVG and PDF, labels, and lines with ends beyond the pixel path's reach. quorimap-render
// hands such a command line over to it whole; run by hand, it does what quorimap-render does.
#include <QByteArray>
#include <QFont>
#include <QGuiApplication>
#include <QString>
#include <cstdio>
#include <memory>
#include <string>

#include "RenderOptions.h"
#include "RenderProgram.h"
#include "core/AtomicFile.h"
#include "core/GraphDrawing.h"
#include "draw/FileName.h"
#include "draw/GraphPicture.h"

namespace {

// Qt's own diagnostics (a missing runtime folder, font warnings) are not ours to print: the
// tool's output is its own messages only.
void DropQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "quorimap-render: Qt 内部错误：%s\n",
                     message.toLocal8Bit().constData());
    }
}

PictureFormat FormatOf(RenderOptions::ImageFormat format) {
    switch (format) {
    case RenderOptions::ImageFormat::Svg:
        return PictureFormat::Svg;
    case RenderOptions::ImageFormat::Pdf:
        return PictureFormat::Pdf;
    case RenderOptions::ImageFormat::Png:
        break;
    }
    return PictureFormat::Png;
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
        const QString title = DecodeFileName(QByteArray(options.InputName().c_str()));
        switch (WriteGraphPicture(graph, options.display, options.size, control,
                                  FormatOf(options.format), title, QFont(), file)) {
        case PictureResult::Written:
            return {};
        case PictureResult::NoMemoryForImage:
            return NoMemoryForImage(options);
        case PictureResult::Failed:
            break;
        }
        return "绘制失败";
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
