#pragma once

#include "core/GraphDrawing.h"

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
// Whether the parallel drawing puts every vertex's position in a table first (faster, and 4 or
// 8 bytes a vertex) or works each out where it is needed. Either gives the same pixels; by
// default very large graphs go without.
enum class PositionTable { Auto, Always, Never };

// The same with the work cut for `threads` threads (1: all on the caller, as RasterSurface
// draws it) instead of WorkerThreadCount().
DrawStatus DrawGraphImage(const GraphModel& graph, const DisplayOptions& options, QImage& image,
                          const QFont& font, const DrawControl& control, int threads,
                          PositionTable table = PositionTable::Auto);
