/*
 * Paints one vertex, its lines and its neighbours over a finished drawing. A DrawingPlan fitted
 * with the box passed in gives the positions, so they match what is already in the image. The work
 * then takes two stages: a RasterSurface draws the lines, and after it is destroyed the dots are
 * written directly into the pixel rows, over the line ends.
 */
#include "draw/VertexHighlight.h"

#include <QImage>

#include <algorithm>
#include <new>

#include "core/GraphDrawingPlan.h"
#include "core/GraphModel.h"
#include "draw/ImagePixels.h"
#include "draw/RasterSurface.h"

namespace {

using drawing::AddSat;
using drawing::DrawingPlan;
using drawing::Point;

// A square of (2 * half + 1) pixels a side centred on p, as far as it lies in the rows.
void Square(const PixelRows& rows, Point p, int32_t half, uint32_t pixel) {
    // Clamping leaves an empty range when the square lies wholly outside: with half 1, p.x = -5
    // gives left 0 and right -4, so the inner loop writes nothing. At p.x = width one column is
    // still drawn.
    const int32_t left = std::max(AddSat(p.x, -half), 0);
    const int32_t right = std::min(AddSat(p.x, half), rows.width - 1);
    const int32_t top = std::max(AddSat(p.y, -half), 0);
    const int32_t bottom = std::min(AddSat(p.y, half), rows.height - 1);
    for (int32_t y = top; y <= bottom; ++y) {
        uint32_t* row = rows.Row(y);
        for (int32_t x = left; x <= right; ++x)
            row[x] = pixel;
    }
}

} // namespace

DrawStatus DrawVertexHighlight(const GraphModel& graph, const drawing::BoundingBox& box,
                               int32_t vertex, std::span<const int32_t> listers, QImage& image,
                               const DrawControl& control) {
    try {
        if (control.Cancelled())
            return DrawStatus::Cancelled;
        if (!graph.IsLoaded() || vertex < 0 || vertex >= graph.VertexCount() || image.isNull())
            return DrawStatus::Done;
        // The drawing's own fit and positions, from the box already known.
        DrawingPlan plan;
        const SurfaceSize client{image.width(), image.height()};
        plan.Fit(graph, client, control.view, box);
        const int32_t n = plan.Count();
        // List entries are checked against the plan's count before they are passed to Place; those
        // outside it are skipped.
        const auto inRange = [n](int32_t k) { return k >= 0 && k < n; };
        const Point pv = plan.Place(vertex);
        {
            // Each line as the drawing draws it: from the vertex whose list names the other.
            RasterSurface surface(image, client);
            const Pen previous = surface.SelectPen({kHighlightColour, false});
            Point a, b;
            for (const int32_t k : graph.Neighbours(vertex)) {
                if (inRange(k) && plan.LineEnds(vertex, pv, k, plan.Place(k), a, b)) {
                    surface.MoveTo(a.x, a.y);
                    surface.LineTo(b.x, b.y);
                }
            }
            // The lister is the first end here, the reverse of the loop above: lines are stepped
            // from their first end with a truncated slope, so swapping the ends could pick other
            // pixels.
            for (const int32_t u : listers) {
                // An entry of the vertex naming itself was already handled from its own list.
                if (inRange(u) && u != vertex &&
                    plan.LineEnds(u, plan.Place(u), vertex, pv, a, b)) {
                    surface.MoveTo(a.x, a.y);
                    surface.LineTo(b.x, b.y);
                }
            }
            surface.RestorePen(previous);
        }
        // Cancelling from here on leaves the new lines in the image.
        if (control.Cancelled())
            return DrawStatus::Cancelled;
        const PixelRows rows = PixelRowsOf(image);
        // Full alpha makes the value the same in both image formats; 255, 128, 0 becomes
        // 0xffff8000.
        const uint32_t pixel = 0xff000000u | uint32_t{kHighlightColour.r} << 16 |
                               uint32_t{kHighlightColour.g} << 8 | kHighlightColour.b;
        for (const int32_t k : graph.Neighbours(vertex)) {
            if (inRange(k) && k != vertex)
                Square(rows, plan.Place(k), 1, pixel);
        }
        for (const int32_t u : listers) {
            if (inRange(u) && u != vertex)
                Square(rows, plan.Place(u), 1, pixel);
        }
        // Comes last so that no neighbour's dot covers it.
        Square(rows, pv, 2, pixel);
        return control.Cancelled() ? DrawStatus::Cancelled : DrawStatus::Done;
    } catch (const std::bad_alloc&) {
        return DrawStatus::OutOfMemory;
    }
}
