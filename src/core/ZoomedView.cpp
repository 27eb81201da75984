/*
 * Turns a model point and a zoom factor into a scale and pan for the client area, passing the
 * result through the same limits offered to other callers.
 */
#include "core/ZoomedView.h"

#include <algorithm>

#include "core/GraphDrawingPlan.h"
#include "core/GraphModel.h"
#include "core/WorkerPool.h"

ViewTransform BoundedView(ViewTransform view, SurfaceSize client) {
    view.scale = std::clamp(view.scale, 1.0, kMaxViewZoom);
    if (view.scale < 1.0 + kFittedZoomTolerance)
        view.scale = 1.0;
    const double w = client.width, h = client.height;
    // The scale is settled first because these limits use it: width 800 at scale 2 allows offsets
    // from -1200 to 400.
    view.offsetX = std::clamp(view.offsetX, w / 2 - w * view.scale, w / 2);
    view.offsetY = std::clamp(view.offsetY, h / 2 - h * view.scale, h / 2);
    return view;
}

ViewTransform ViewCentredOn(const GraphModel& graph, SurfaceSize client, double x, double y,
                            double factor) {
    if (!graph.IsLoaded() || graph.VertexCount() < 1)
        return {};
    WorkerPool& pool = WorkerPool::Shared();
    drawing::DrawingPlan plan;
    plan.Fit(graph, client, ViewTransform{}, drawing::FindBoundingBox(graph, pool, pool.Threads()));
    // At the fitted view the real position is the fitted one; the zoom keeps it at the centre.
    ViewTransform view;
    view.scale = factor;
    // Solves p * factor + offset = centre: width 800, p 300 and factor 4 give 400 - 1200 = -800.
    view.offsetX = client.width / 2.0 - plan.RealXAt(x) * factor;
    view.offsetY = client.height / 2.0 - plan.RealYAt(y) * factor;
    return BoundedView(view, client);
}
