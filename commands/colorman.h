// The colour management pass: the whole of rgbplane through renderpixel into
// the display bitmap, one pixel per site.
#pragma once

#include "commands/platform.h"

namespace orvik {

// The "Colorman" button. Reads the settings of the preview but keeps gamlin as
// last computed; draws into displaybitmap as the display window created it
// (never resizes it). An arithmetic fault ends it with orvik::ArithmeticError:
// the rows drawn so far stay, no repaint.
void ColormanClick(Platform& p);

}  // namespace orvik
