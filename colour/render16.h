// Colorman's rendering at 16 bits: the same pipeline as renderpixel, up to the
// rounding of xyztorgb, whose encoded values are scaled to 0..65535 instead of
// 0..255. The bytes made from the same encoded values are Colorman's.
#pragma once

#include "colour/render.h"
#include "image/bitmap.h"
#include "image/bitmap16.h"

namespace orvik {

// Every site of rgbplane through the pipeline into out (imgwidth x imgheight,
// red, green, blue); when bytes is given, it receives the display bytes of
// the same pixels (blue, green, red), as Colorman would draw them. Works on
// registers of its own: colourregisters are not touched. An arithmetic fault
// (a gamma or white level of 0) is thrown as ArithmeticError.
void renderview16(const Renderer& r, Bitmap16& out, Bitmap* bytes = nullptr);

}  // namespace orvik
