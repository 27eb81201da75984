#pragma once

#include <cstdint>

#include "core/DrawControl.h"

class DrawSurface;
class GraphModel;
struct Rgb;

// The view's display options. Colour index: 0 black, 1 red, 2 blue, anything else red.
struct DisplayOptions {
    int32_t nVertexColor = 1;
    int32_t nEdgeColor = 2;
    bool bShowLabels = false;
};

Rgb ColourFromIndex(int32_t index);

// Fits the graph into the centred square of the surface's client size and draws dots,
// optional labels and one line per listed neighbour. Keeps nothing between calls.
void DrawGraph(const GraphModel& graph, const DisplayOptions& options, DrawSurface& surface);

// DrawGraph under a view transform, checking for cancellation as it goes; never throws.
DrawStatus DrawGraph(const GraphModel& graph, const DisplayOptions& options, DrawSurface& surface,
                     const DrawControl& control);
