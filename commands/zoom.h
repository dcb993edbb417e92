// The zoom window's commands (kernels in output/zoom.h).
#pragma once

#include "commands/platform.h"
#include "output/zoom.h"

namespace orvik {

// drawzoomview, then a repaint of the zoom window when it drew.
void drawzoom(Platform& p);

// Mouse-up on the display image at (x, y): shows the zoom centred there.
void Image1MouseUp(Platform& p, int x, int y);

// The zoom window's spin edit changed to value: takes it as the factor (a
// value below 1 counts as 1, above 99 as 99) and redraws around the same point.
void SpinEdit1Change(Platform& p, int value);

}  // namespace orvik
