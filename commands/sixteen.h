// The 16-bit renderings and the "save tiff 16" command. Each rendering reads
// the spin edits as its 8-bit command does and stores the same shared values,
// then computes the image before the rounding to bytes at 16 bits a sample
// (colour/render16.h, output/transfers16.h) instead of drawing the display.
#pragma once

#include <string>

#include "commands/platform.h"
#include "image/bitmap16.h"

namespace orvik {

void colorman16(Platform& p, Bitmap16& out);       // as ColormanClick (gamlin kept)
void rgbtodisplay16(Platform& p, Bitmap16& out);    // as "RGB>display"
void greentodisplay16(Platform& p, Bitmap16& out);  // as "Green>disp"
void ccdtodisplay16(Bitmap16& out);                 // as "BW>disp;"

// The 16-bit form of the rendering orvik-develop names `transfer` ("colorman",
// "rgb", "green", "bw"); any other (none) takes the display bitmap as it is.
void render16(const std::string& transfer, Platform& p, Bitmap16& out);

// extras, "save tiff 16": Colorman's rendering of the current settings at 16
// bits (whatever the display window shows), through SaveDialog1, as
// NAME-16.tif, asking before it replaces a file.
void savetiff161Click(Platform& p);

}  // namespace orvik
