#pragma once

// What the bench scripts measure of the window, each only when its variable asks for it:
//   QUORIMAP_LOG_FIRST_PAINT=1: the end of the first paint of the whole view, of every paint
//   that shows a new drawing whole, and the time of every drawing the worker finishes go to
//   stderr (bench/first-paint.sh, bench/ui-responsiveness.sh);
//   QUORIMAP_UI_PROBE=FILE: a 10 ms timer on the UI thread measures the longest gap between two
//   of its ticks, overall and after the first paint, and keeps FILE rewritten with it, at every
//   new longest gap, every second and at the end (bench/ui-responsiveness.sh).
class ViewTimings {
public:
    // Starts the probe once per process, on the UI thread, once the application exists.
    static void StartProbe();
    // A paint showed the whole view with the drawing it wanted; newDrawing when that drawing
    // was not shown whole before.
    static void ViewShown(bool newDrawing);
    // The worker finished a drawing of width x height device pixels in ms milliseconds.
    static void DrawingDone(int width, int height, double ms);
};
