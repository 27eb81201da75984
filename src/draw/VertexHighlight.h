#pragma once

#include <cstdint>
#include <span>

#include "core/DrawSurface.h"
#include "core/GraphDrawing.h"
#include "core/GraphDrawingPlan.h"

class GraphModel;
class QImage;

// The colour of a selected vertex and of what touches it, whatever the display colours.
inline constexpr Rgb kHighlightColour{255, 128, 0};

// Draws the highlight of vertex `vertex` of `graph`, whose bounding box is `box`, on top of a
// drawing of it in `image` (RGB32 or ARGB32_Premultiplied, device pixel ratio 1, its size the
// client size), placed as the drawing places the graph under control.view: every line that touches
// the vertex (one per entry of its own list, and one from each vertex of `listers`, the vertices
// whose lists name it), then each vertex at their other ends as a 3x3 dot, then the vertex itself
// as a 5x5 dot, all in kHighlightColour. The lines are the drawing's own, pixel for pixel. Done,
// Cancelled or OutOfMemory; never throws.
DrawStatus DrawVertexHighlight(const GraphModel& graph, const drawing::BoundingBox& box,
                               int32_t vertex, std::span<const int32_t> listers, QImage& image,
                               const DrawControl& control);
