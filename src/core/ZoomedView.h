#pragma once

#include "core/DrawSurface.h"
#include "core/GraphDrawing.h"

class GraphModel;

// How far a view may be zoomed in, and how near 1 a scale counts as the fitted one: zooming in
// and out again by the same steps need not come back to 1 exactly.
inline constexpr double kMaxViewZoom = 16777216.0; // 2^24
inline constexpr double kFittedZoomTolerance = 1e-9;

// `view` with its scale within 1..kMaxViewZoom (exactly 1 when near it) and its pan such that
// the centre of `client` stays on the zoomed client area, so that a pan cannot lose the graph.
ViewTransform BoundedView(ViewTransform view, SurfaceSize client);

// The view of `client` zoomed by `factor` (1: the fitted scale) about the model point (x, y),
// which it puts at the centre of `client`, then bounded as above: what the window shows of that
// place at that zoom, and what quorimap-render --view draws. The fitted view for a graph
// without vertices. May throw std::bad_alloc.
ViewTransform ViewCentredOn(const GraphModel& graph, SurfaceSize client, double x, double y,
                            double factor);
