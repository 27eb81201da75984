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
// Asked for a multiple of a drawn size (a 16 px icon at device pixel ratio 2, a 64 px one),
// it repeats the pixels of the largest picture that fits, so it stays crisp (PictureIcon).
QIcon AppIcon();

// The application icon at side x side pixels, side a multiple of 16 (ARGB32, transparent
// background), drawn as AppIcon draws it: the install's themed icons at 16 to 256 px.
QImage AppIconImage(int side);

// The document icon: a page with a small graph, 32x32 and 16x16, enlarged as
// above.
QIcon DocIcon();

} // namespace res
