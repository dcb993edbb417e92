// The sensor preview: the raw mosaic of ccdplane as a reduced grey image.
#pragma once

#include "image/bitmap.h"

namespace orvik {

// Draws site (col * step, row * step) of ccdplane into pixel (col, row) of bm,
// for the whole of bm, as grey v div 4 (low eight bits). bm is at most
// (imgwidth div step) x (imgheight div step) pixels.
void drawsensorview(Bitmap& bm, int step);

}  // namespace orvik
