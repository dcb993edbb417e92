// The preview window's commands: the sensor preview and the RGB preview, both
// laid out by preparepreview, and the buttons and spin edits that re-render it.
#pragma once

#include "commands/platform.h"

namespace orvik {

// Shows the preview window and brings it to the front, then sizes it for a
// reduction of `step` (positive): cols = imgwidth div step, rows = imgheight
// div step; outer size cols + 34 by rows + 34; image1 at left 5, top 5, cols
// by rows; previewbitmap resized to cols by rows (24-bit, zeroed). Returns the
// preview's columns and rows through cols and rows.
void preparepreview(Platform& p, int step, int& cols, int& rows);

// The sensor preview: preparepreview, every step-th site of ccdplane as grey
// (colour/sensorpreview.h), then a repaint of the preview window.
void previewccd(Platform& p, int step);

// The RGB preview: preparepreview, reads the settings (recomputing gamlin),
// renders (imgwidth div step) x (imgheight div step) pixels of rgbplane into
// previewbitmap through renderpixel and repaints. step >= 1. An arithmetic
// fault ends it with orvik::ArithmeticError: the rows drawn so far stay, no
// repaint.
void previewrgb(Platform& p, int step);

// previewrgb for a plane of which every site the preview reads holds red,
// green and blue: the same bitmap, registers and faults, from one renderpixel.
void previewrgbuniform(Platform& p, int step, int red, int green, int blue);

// The "preview" button: the larger view, step 4.
void previewClick(Platform& p);

// The progress line once a development has ended: the caption "Preview".
void showdeveloped(Platform& p);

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
