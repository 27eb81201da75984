#include "draw/GraphImage.h"

#include <QFont>
#include <QImage>

#include <new>

#include "draw/RasterSurface.h"

DrawStatus DrawGraphImage(const GraphModel& graph, const DisplayOptions& options, QImage& image,
                          const QFont& font, const DrawControl& control) {
    try {
        RasterSurface surface(image, {image.width(), image.height()});
        surface.SetFont(font);
        return DrawGraph(graph, options, surface, control);
    } catch (const std::bad_alloc&) {
        return DrawStatus::OutOfMemory;
    }
}
