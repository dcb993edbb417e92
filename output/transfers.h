// The full-size transfers: one plane drawn into the display bitmap, one
// display pixel per site. "BW>disp;" shows the sensor plane as grey,
// "RGB>display" the colour plane through gains, white level and gamma,
// "Green>disp" the colour plane's green layer alone.
#pragma once

#include <cstdint>

#include "image/platform.h"

namespace orvik {

// Encodes a sample already multiplied by its gain: 0 stays 0, otherwise
// exp(ln(x / whitelevel) / gammaval) * 255, rounded half to even and clipped
// to 255. Reads whitelevel and gammaval. Throws ArithmeticError where the
// platform's floating-point unit would fault: a white level or gamma of 0,
// or a negative white level (the logarithm of a negative ratio).
std::uint8_t gammabyte(double x);

// gammabyte before its rounding: 0 for 0, else exp(ln(x / whitelevel) /
// gammaval), unclipped; faults as gammabyte does. gammavalue16 is the 16-bit
// save's form of gammabyte: the nearest integer to it x 65535, clipped.
double gammashare(double x);
std::uint16_t gammavalue16(double x);

// Each shows the display window, draws every pixel and repaints it once at the
// end. A fault stops the transfer at the sample that raised it: the pixels
// before it (in row order) stay written and no repaint happens.
void ccdtodisplay(Platform& p);    // grey (ccd >> 2) & 255; reads no spin edit
void rgbtodisplay(Platform& p);    // reads Spinred, Spingreen, Spinblue, Spingamma, Spinwhite
void greentodisplay(Platform& p);  // reads Spingreen, Spingamma, Spinwhite; blue and red 0

void Button4Click(Platform& p);  // "BW>disp;"
void Button2Click(Platform& p);  // "RGB>display"
void Button8Click(Platform& p);  // "Green>disp"

}  // namespace orvik
