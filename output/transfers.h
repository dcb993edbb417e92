// The full-size transfers: one plane drawn into the display bitmap, one
// display pixel per site: the sensor plane as grey, the colour plane through
// gains, whitelevel and gammaval, or the colour plane's green layer alone.
#pragma once

#include <cstdint>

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

// Each draws every pixel of the display bitmap (made full size first if it is
// not). A fault stops the sweep at the sample that raised it: the pixels
// before it (in row order) stay written.
void drawccd();                           // grey (ccd >> 2) & 255
void drawrgb(const double (&gains)[3]);   // gammabyte of each channel times its gain
void drawgreen(double gain);              // green layer times gain; blue and red 0

}  // namespace orvik
