#pragma once

// A zoom and pan on top of the fitted drawing, in the surface's units: a point of the fitted
// drawing at its real-valued position p (before any rounding) is shown at p * scale + offset.
// The identity is the fitted view, which draws exactly as the plain DrawGraph.
struct ViewTransform {
    double scale = 1.0; // >= 1
    double offsetX = 0.0;
    double offsetY = 0.0;
    bool IsFitted() const { return scale == 1.0 && offsetX == 0.0 && offsetY == 0.0; }
};
