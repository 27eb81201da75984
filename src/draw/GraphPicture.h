#pragma once

#include <QString>

#include "core/DrawSurface.h"
#include "core/GraphDrawing.h"

class AtomicFile;
class GraphModel;
class QFont;

enum class PictureFormat { Png, Svg, Pdf };

enum class PictureResult {
    Written,
    NoMemoryForImage, // the PNG's pixels could not be had
    Failed,           // drawing or encoding did not complete; a failed write is the file's to say
};

// A picture of `graph` as the window draws it, on white, `size` units large (pixels; CSS pixels
// for SVG; points for PDF), under `control`'s view, written whole into `file`, which is open:
// a PNG through the window's own drawing on every core with labels in `font`, SVG and PDF
// through QPainter, named `title`. SVG and PDF need a QGuiApplication. Throws std::bad_alloc
// when memory runs short part way; the file is then the caller's to cancel.
PictureResult WriteGraphPicture(const GraphModel& graph, const DisplayOptions& options,
                                SurfaceSize size, const DrawControl& control, PictureFormat format,
                                const QString& title, const QFont& font, AtomicFile& file);
