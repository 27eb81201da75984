#include "draw/GraphPicture.h"

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <cstddef>
#include <memory>
#include <new>

#include "core/GraphModel.h"
#include "core/HugePageBuffer.h"
#include "core/WorkerPool.h"
#include "draw/AtomicFileDevice.h"
#include "draw/GraphImage.h"
#include "draw/ImagePixels.h"
#include "draw/ImagePng.h"
#include "draw/PainterSurface.h"
#include "raster/WhitePixels.h"

namespace {

void DrawOnWhite(QPainter& painter, const GraphModel& graph, const DisplayOptions& options,
                 SurfaceSize size, const DrawControl& control) {
    painter.fillRect(QRect(0, 0, size.width, size.height), Qt::white);
    PainterSurface surface(painter, size);
    if (DrawGraph(graph, options, surface, control) == DrawStatus::OutOfMemory) {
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
// again for what just ran out.
bool PaintVector(QPaintDevice& target, const GraphModel& graph, const DisplayOptions& options,
                 SurfaceSize size, const DrawControl& control) {
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(&target)) {
        return false;
    }
    try {
        DrawOnWhite(*painter, graph, options, size, control);
        return painter->end();
    } catch (const std::bad_alloc&) {
        static_cast<void>(painter.release());
        throw;
    }
}

} // namespace

PictureResult WriteGraphPicture(const GraphModel& graph, const DisplayOptions& options,
                                SurfaceSize size, const DrawControl& control, PictureFormat format,
                                const QString& title, const QFont& font, AtomicFile& file) {
    AtomicFileDevice device(file);
    device.open(QIODevice::WriteOnly);
    const int w = size.width;
    const int h = size.height;
    bool painted = false;
    switch (format) {
    case PictureFormat::Png: {
        QImage image = NewImage(w, h);
        if (image.isNull()) {
            return PictureResult::NoMemoryForImage;
        }
        // The window's own drawing, on every core; then encoded in memory, also on every core.
        FillWhite(PixelRowsOf(image));
        if (DrawGraphImage(graph, options, image, font, control) == DrawStatus::OutOfMemory) {
            throw std::bad_alloc();
        }
        QByteArray encoded;
        painted = EncodePng(image, WorkerThreadCount(), encoded) &&
                  device.write(encoded) == encoded.size();
        break;
    }
    case PictureFormat::Svg: {
        QSvgGenerator generator;
        generator.setOutputDevice(&device);
        generator.setResolution(96); // one unit is one CSS pixel
        generator.setSize(QSize(w, h));
        generator.setViewBox(QRect(0, 0, w, h));
        generator.setTitle(title);
        painted = PaintVector(generator, graph, options, size, control);
        break;
    }
    case PictureFormat::Pdf: {
        // One point per surface unit: a page exactly the size of the client area.
        QPdfWriter writer(&device);
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(w, h), QPageSize::Point),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                         QPageLayout::Point));
        writer.setTitle(title);
        painted = PaintVector(writer, graph, options, size, control);
        break;
    }
    }
    device.close();
    return painted ? PictureResult::Written : PictureResult::Failed;
}
