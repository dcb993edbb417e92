// The bitmaps of the three viewer windows. They belong to the core so that
// every command can draw into them without a screen; the windows only show them.
#pragma once

#include "image/bitmap.h"

namespace orvik {

extern Bitmap previewbitmap;  // the preview window's image1 (4.2/4.3 size it)
extern Bitmap displaybitmap;  // full size, 2376 x 1728 once the display window exists
extern Bitmap zoombitmap;     // the zoom window's picture, its outer size

}  // namespace orvik
