// The bitmaps of the three viewer windows. They belong to the core so that
// every command can draw into them without a screen; the windows only show them.
#pragma once

#include "image/bitmap.h"

namespace orvik {

extern Bitmap previewbitmap;  // the preview window's image1 (the previews size it)
extern Bitmap displaybitmap;  // full size, 2376 x 1728 once the display window exists
extern Bitmap zoombitmap;     // the zoom window's picture, its outer size

// The zoom view's size: the zoom window's client area, which its image fills.
inline constexpr int zoomviewwidth = 553;
inline constexpr int zoomviewheight = 383;

// The display window's creation: a 2376 x 1728 bitmap, green (red 0, green 128,
// blue 0) inside a one-pixel black outline.
void displayformcreate();
// The zoom window's creation: a bitmap of the window's outer size, red inside
// a one-pixel black outline.
void zoomformcreate(int outerwidth, int outerheight);

}  // namespace orvik
