// The display transfers at 16 bits, for the 16-bit save: each computes what
// its 8-bit transfer computes, up to the rounding to a byte, and scales it to
// 0..65535. They read and store the same spin edits and shared values as the
// 8-bit transfers and draw nothing into the display bitmap.
#pragma once

#include "image/bitmap16.h"
#include "image/platform.h"

namespace orvik {

// "RGB>display": gammavalue16 of each element times its gain.
void rgbtodisplay16(Platform& p, Bitmap16& out);
// "Green>disp": green as above, red and blue 0.
void greentodisplay16(Platform& p, Bitmap16& out);
// "BW>disp;": the sensor value's low ten bits (as the byte's shift keeps
// them) scaled so that 1023 is 65535.
void ccdtodisplay16(Bitmap16& out);
// The display bitmap as it is, each byte times 257 (for a display drawn by
// something that has no 16-bit form).
void displayto16(Bitmap16& out);

}  // namespace orvik
