// The RGB preview: every step-th site of rgbplane rendered into the preview
// window through renderpixel, with the settings of the main window.
#pragma once

#include "image/platform.h"

namespace orvik {

// Sizes the preview window as the sensor preview does, reads the settings
// (recomputing gamlin), renders (imgwidth div step) x (imgheight div step)
// pixels into previewbitmap and repaints. step >= 1. An arithmetic fault ends
// it with orvik::ArithmeticError: the rows drawn so far stay, no repaint.
void previewrgb(Platform& p, int step);

// The "preview" button: the larger view, step 4.
void previewClick(Platform& p);

// The rendering spin edits' change handlers: each re-renders at step 8.
// SpinwhiteChange serves both Spinwhite and Spinblack.
void SpinredChange(Platform& p);
void SpingreenChange(Platform& p);
void SpinblueChange(Platform& p);
void SpingammaChange(Platform& p);
void SpinSataChange(Platform& p);
void SpinsatbChange(Platform& p);
void SpinwhiteChange(Platform& p);

}  // namespace orvik
