#pragma once

#include <QIcon>
#include <QImage>

// The program's own pictures, drawn from data tables in 16 colours.
namespace res {

// The toolbar bitmap of IDR_MAINFRAME: 128x15, Format_Indexed8 over the pictures' 16 colours;
// eight 16x15 images side by side in toolbar order (new, open, save, cut, copy, paste, print,
// about). Light grey (index 7) is the background that becomes transparent on the buttons.
QImage ToolbarBitmap();

// The application icon, IDR_MAINFRAME: 32x32 and 16x16 images of a small graph drawing.
QIcon AppIcon();

// The document icon, IDR_DOCICON: a page with a small graph, 32x32 and 16x16.
QIcon DocIcon();

} // namespace res
