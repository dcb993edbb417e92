// The display transfers at 16 bits, for the 16-bit save: each computes what
// its 8-bit sweep (output/transfers.h) computes, up to the rounding to a byte,
// and scales it to 0..65535. They read gammaval and whitelevel as the 8-bit
// sweeps do and draw nothing into the display bitmap.
#pragma once

#include "image/bitmap16.h"

namespace orvik {

// "RGB>display": gammavalue16 of each element times its gain (by channel index).
void drawrgb16(const double (&gains)[3], Bitmap16& out);
// "Green>disp": green as above, red and blue 0.
void drawgreen16(double gain, Bitmap16& out);
// "BW>disp;": the sensor value's low ten bits (as the byte's shift keeps
// them) scaled so that 1023 is 65535.
void drawccd16(Bitmap16& out);
// The display bitmap as it is, each byte times 257 (for a display drawn by
// something that has no 16-bit form).
void displayto16(Bitmap16& out);

}  // namespace orvik
