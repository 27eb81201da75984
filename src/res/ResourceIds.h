#pragma once

#include "framework/StandardIds.h"

// The application's own command and resource identifiers, beside the framework's standard ones.
// The numbers are part of the program's contract.
namespace res {

using namespace ids;

constexpr int IDR_MAINFRAME = 128; // template string, menu, accelerators, toolbar, icon

// Display commands (the view's range ID_DISPLAY_FIRST..ID_DISPLAY_LAST; one number in it is
// unassigned)
constexpr int ID_VERTEX_BLACK = 32772;
constexpr int ID_VERTEX_RED = 32773;
constexpr int ID_VERTEX_BLUE = 32774;
constexpr int ID_EDGE_BLACK = 32776;
constexpr int ID_EDGE_RED = 32777;
constexpr int ID_EDGE_BLUE = 32778;
constexpr int ID_SHOW_LABELS = 32779;
constexpr int ID_DISPLAY_FIRST = 32772;
constexpr int ID_DISPLAY_LAST = 32779;

// Reading the document's file again, once or whenever it changes on disk (the document's)
constexpr int ID_FILE_RELOAD = 32780;
constexpr int ID_FILE_AUTO_RELOAD = 32781;

// Zoom on top of the fitted drawing (the view's)
constexpr int ID_VIEW_ZOOM_IN = 32782;
constexpr int ID_VIEW_ZOOM_OUT = 32783;
constexpr int ID_VIEW_ZOOM_FIT = 32784;

// Asking the drawing: a vertex by its number, and the figures of the file (the frame's)
constexpr int ID_EDIT_FIND_VERTEX = 32785;
constexpr int ID_VIEW_GRAPH_INFO = 32786;

// The window's view written to a picture file (the view's)
constexpr int ID_FILE_EXPORT_VIEW = 32787;

} // namespace res
