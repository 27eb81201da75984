#pragma once

#include "core/GraphDrawing.h"
#include "raster/GraphPixels.h"

class GraphModel;
class QFont;
class QImage;

// Draws the graph into `image` (RGB32, already filled with the background, device pixel ratio
// 1, its size the client size) with labels in `font`: pixel for pixel what DrawGraph draws on a
// RasterSurface of that image, whatever the number of threads. The work is spread over the
// shared worker pool. Safe to call from a worker thread while nothing else touches the image,
// the model or the font. Never throws.
DrawStatus DrawGraphImage(const GraphModel& graph, const DisplayOptions& options, QImage& image,
                          const QFont& font, const DrawControl& control = {});
// The same with the work cut for `threads` threads (1: all on the caller, as RasterSurface
// draws it) instead of WorkerThreadCount().
DrawStatus DrawGraphImage(const GraphModel& graph, const DisplayOptions& options, QImage& image,
                          const QFont& font, const DrawControl& control, int threads,
                          PositionTable table = PositionTable::Auto);
