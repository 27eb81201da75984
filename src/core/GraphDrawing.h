#pragma once

#include <atomic>
#include <cstdint>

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

// A zoom and pan on top of the fitted drawing, in the surface's units: a point of the fitted
// drawing at its real-valued position p (before any rounding) is shown at p * scale + offset.
// The identity is the fitted view, which draws exactly as DrawGraph above.
struct ViewTransform {
    double scale = 1.0; // >= 1
    double offsetX = 0.0;
    double offsetY = 0.0;
    bool IsFitted() const { return scale == 1.0 && offsetX == 0.0 && offsetY == 0.0; }
};

enum class DrawStatus {
    Done,
    Cancelled,   // the cancel flag was raised; what was drawn is incomplete
    OutOfMemory, // a table the drawing needs could not be had; nothing more was drawn
};

// How one drawing runs: its view and a flag that another thread raises to stop it early.
struct DrawControl {
    ViewTransform view;
    const std::atomic<bool>* cancel = nullptr;
    bool Cancelled() const { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }
};

// DrawGraph under a view transform, checking for cancellation as it goes; never throws.
DrawStatus DrawGraph(const GraphModel& graph, const DisplayOptions& options, DrawSurface& surface,
                     const DrawControl& control);
