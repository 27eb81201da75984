/*
 * Draws a graph into a QImage by one of two routes. An image or thread count unfit for the banded
 * route goes through DrawGraph on a single RasterSurface; otherwise a DrawingPlan is prepared once
 * and DrawPlanPixels writes its pixels straight into the image's rows. Around that pixel pass,
 * QPainter-backed surfaces handle what it can't: labels without a digit set before it, lines with
 * far-off ends after it. Each stage runs only if the one before returned Done.
 */
#include "draw/GraphImage.h"

#include <QFont>
#include <QImage>

#include <charconv>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "core/GraphDrawingPlan.h"
#include "core/GraphModel.h"
#include "core/WorkerPool.h"
#include "draw/DigitLabels.h"
#include "draw/ImagePixels.h"
#include "draw/RasterSurface.h"
#include "raster/GraphPixels.h"

namespace {

using drawing::DrawingPlan;
using drawing::Point;

// Labels that only QPainter can draw: the dots and labels in vertex order on one thread, before
// the lines.
DrawStatus DrawDotsAndLabelsInOrder(const DrawingPlan& plan, const DisplayOptions& options,
                                    QImage& image, const QFont& font, const DrawControl& control) {
    RasterSurface surface(image, plan.Client());
    surface.SetFont(font);
    const Pen previous = surface.SelectPen({ColourFromIndex(options.nVertexColor), false});
    drawing::LabelText text;
    for (int32_t i = 0; i < plan.Count(); ++i) {
        // Leaving early needs no pen restore: the surface is local, and its destructor writes the
        // pixels still deferred.
        if (i % DrawingPlan::kCancelEvery == 0 && control.Cancelled()) {
            return DrawStatus::Cancelled;
        }
        plan.DrawMarks(surface, i, plan.PositionAt(i), true, text);
    }
    surface.RestorePen(previous);
    return DrawStatus::Done;
}

} // namespace

DrawStatus DrawGraphImage(const GraphModel& graph, const DisplayOptions& options, QImage& image,
                          const QFont& font, const DrawControl& control) {
    return DrawGraphImage(graph, options, image, font, control, WorkerThreadCount());
}

DrawStatus DrawGraphImage(const GraphModel& graph, const DisplayOptions& options, QImage& image,
                          const QFont& font, const DrawControl& control, int threads,
                          PositionTable positions) {
    try {
        const QImage::Format format = image.format();
        // The banded route writes 32-bit pixels in place and takes one drawing unit as one pixel,
        // so other formats and scaled images are left to the surface, which can fall back to
        // QPainter.
        const bool banded =
            threads > 1 && !image.isNull() && image.devicePixelRatio() == 1.0 &&
            (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied);
        if (!banded) {
            RasterSurface surface(image, {image.width(), image.height()});
            surface.SetFont(font);
            return DrawGraph(graph, options, surface, control);
        }
        DrawingPlan plan;
        DrawStatus status = PreparePixelPlan(graph, {image.width(), image.height()}, control,
                                             threads, positions, plan);
        // An empty plan returns Done here and leaves the image as it was.
        if (status != DrawStatus::Done || plan.Empty()) {
            return status;
        }
        const PixelRows rows = PixelRowsOf(image); // detached before any task writes
        std::shared_ptr<const DigitLabels> digits;
        if (options.bShowLabels && plan.Count() >= DigitLabels::kWorthFrom) {
            digits = DigitLabels::For(font, image);
        }
        // Digits are null both for a plan below kWorthFrom and when For supplies none; either way
        // the marks must be on the image before the lines.
        if (options.bShowLabels && !digits) {
            status = DrawDotsAndLabelsInOrder(plan, options, image, font, control);
            if (status != DrawStatus::Done) {
                return status;
            }
        }
        std::vector<WideLine> wide;
        status = DrawPlanPixels(plan, options, rows, digits.get(), control, threads, wide);
        if (status != DrawStatus::Done) {
            return status;
        }
        // The few lines with ends beyond our stepping's reach, through QPainter, after the rest:
        // they have the colour of every other line.
        if (!wide.empty()) {
            // The surface lives only in this block, so pixels it has deferred are written before
            // the function returns.
            RasterSurface surface(image, plan.Client());
            const Pen previous = surface.SelectPen({ColourFromIndex(options.nEdgeColor), false});
            for (const WideLine& l : wide) {
                surface.MoveTo(l.x1, l.y1);
                surface.LineTo(l.x2, l.y2);
            }
            surface.RestorePen(previous);
        }
        // A cancel that arrives during the last stage is still reported, even if the picture is
        // complete.
        return control.Cancelled() ? DrawStatus::Cancelled : DrawStatus::Done;
    } catch (const std::bad_alloc&) {
        // The image may be partly drawn by now; the caller learns of the shortage from the status
        // alone.
        return DrawStatus::OutOfMemory;
    }
}
