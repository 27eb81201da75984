#pragma once

#include <cstdint>

#include "core/GraphDrawingPlan.h"

class GraphModel;
class VertexIndex;
struct ViewTransform;

// The vertex whose dot the drawing of `graph` in a client area of clientWidth x clientHeight
// under `view` puts nearest to the device point (px, py), among the dots it draws within
// `radius` device pixels of it (a distance of exactly `radius` counts); the lower number on a
// tie, -1 when there is none. `index` is the graph's own. Looks only at the blocks of cells
// near the point, and takes a block whose every point lands on one dot as its lowest vertex, so
// its time does not grow with the vertices that share a pixel (only with those of one cell that
// spread over several dots).
int32_t PickVertex(const GraphModel& graph, const VertexIndex& index, const ViewTransform& view,
                   int32_t clientWidth, int32_t clientHeight, double px, double py,
                   double radius = 4.0);

// Where that drawing puts vertex v's dot (its centre), and whether the dot is drawn at all
// (under a zoom, dots far off the view are not). False, with `at` untouched, when v is not a
// vertex of the graph.
bool VertexDevicePosition(const GraphModel& graph, const VertexIndex& index,
                          const ViewTransform& view, int32_t clientWidth, int32_t clientHeight,
                          int32_t v, drawing::Point& at, bool* shows = nullptr);
