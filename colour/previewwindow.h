// The preview window's sizing, shared by the sensor preview and the RGB
// preview so that both lay out the window, its image control and the preview
// bitmap in exactly the same way.
#pragma once

#include "image/platform.h"

namespace orvik {

// Shows the preview window and brings it to the front, then sizes it for a
// reduction of `step` (positive): cols = imgwidth div step, rows = imgheight
// div step; outer size cols + 34 by rows + 34; image1 at left 5, top 5, cols
// by rows; previewbitmap resized to cols by rows (24-bit, zeroed). Returns the
// preview's columns and rows through cols and rows.
void preparepreview(Platform& p, int step, int& cols, int& rows);

}  // namespace orvik
