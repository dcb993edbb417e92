// The colour arithmetic: RGB on the sensor scale -> CIE XYZ -> CIE L*a*b* and
// back to display RGB, through one set of colour registers.
//
// Every constant, branch, order of summation and rounding below is part of the
// result: rendered bytes are compared exactly, so do not fold divisions into
// multiplications, reorder sums or replace Power by std::pow/std::cbrt.
// Power(x, 1.0) is exp(ln x), which is not always x; keep it.
//
// Each conversion has two forms: one on a given register set with the shared
// values it reads passed in (for worker threads and tests), and one on the
// process-wide registers reading the shared values of image/planes.h.
#pragma once

#include <cmath>
#include <cstdint>

#include "image/arith.h"
#include "image/planes.h"

namespace orvik {

// Power(b, e) = e^(e * ln b); callers keep b > 0.
inline double Power(double base, double exponent) { return std::exp(exponent * std::log(base)); }
// Root(v, d) = e^(ln v / d), the d-th root of v. Published for completeness;
// no command calls it.
inline double Root(double value, double degree) { return std::exp(std::log(value) / degree); }

struct ColourRegisters {
  // Input of rgbtoxyz (gained channel values), output of xyztorgb (0..255).
  std::uint16_t redval = 0, greenval = 0, blueval = 0;
  double xval = 0, yval = 0, zval = 0;     // CIE XYZ, 0..100 scale
  double lstar = 0, astar = 0, bstar = 0;  // CIE L*a*b*
};

// The process-wide registers: they keep the last pixel's values after a render.
extern ColourRegisters colourregisters;

// One channel of rgbtoxyz: value / white, negatives to 0, linearised by the
// two straight segments of the input curve, times 100. A white of 0 faults
// (0 / 0 is an invalid operation, anything else a division by zero).
inline double inputstage(std::uint16_t value, std::int32_t white) {
  double v = fdiv(double(value), double(white));
  if (v < 0) v = 0;
  if (v <= 0.03928)
    v = v / 0.43955;
  else
    v = Power((v + 0.055) / 1.055, 1.0);
  return v * 100;
}

// The XYZ sums of rgbtoxyz from the three linearised channels, left to right.
inline void xyzsums(ColourRegisters& c, double r, double g, double b) {
  c.xval = 0.4124 * r + 0.3576 * g + 0.1805 * b;
  c.yval = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  c.zval = 0.0193 * r + 0.1192 * g + 0.9505 * b;
}

inline void rgbtoxyz(ColourRegisters& c, std::int32_t white) {
  const double r = inputstage(c.redval, white);
  const double g = inputstage(c.greenval, white);
  const double b = inputstage(c.blueval, white);
  xyzsums(c, r, g, b);
}

inline double labforward(double t) {
  return t > 0.008856 ? Power(t, 0.3333333333333333) : 7.787 * t + 0.13793103448275862;
}

inline void xyztolab(ColourRegisters& c, double black) {
  const double fx = labforward(c.xval / 95.047);
  const double fy = labforward(c.yval / 100);
  const double fz = labforward(c.zval / 108.883);
  c.lstar = 116 * fy - 16 - black;
  c.astar = (fx - fy) * 500;
  c.bstar = (fy - fz) * 200;
}

inline double labbackward(double f) {
  if (!(f > 0)) f = 0.0001;  // keeps the cube's base positive
  const double cube = Power(f, 3.0);
  return cube > 0.008856 ? cube : (f - 0.13793103448275862) / 7.787;
}

// Uses L* as stored: the black level xyztolab subtracted is not added back.
inline void labtoxyz(ColourRegisters& c) {
  const double fy = (c.lstar + 16) / 116;
  const double fx = c.astar / 500 + fy;
  const double fz = fy - c.bstar / 200;
  c.xval = 95.047 * labbackward(fx);
  c.yval = 100 * labbackward(fy);
  c.zval = 108.883 * labbackward(fz);
}

// The output curve of one linear channel, before the limits. The threshold is
// knee on the linear value; 1 / gamma faults for a gamma of 0, but only for a
// channel above the knee.
inline double encodechannel(double c, double gamma, double slope) {
  return c > knee ? 1.055 * Power(c, fdiv(1.0, gamma)) - 0.055 : slope * c;
}

// Limits 0..1, then the nearest integer to c * 255, halves to even.
inline std::uint16_t displayvalue(double c) {
  if (c < 0) c = 0;
  if (c > 1) c = 1;
  return std::uint16_t(std::nearbyint(c * 255));
}

// The same limits, then the nearest integer to c * 65535: the 16-bit save's
// value of what displayvalue rounds to a byte.
inline std::uint16_t displayvalue16(double c) {
  if (c < 0) c = 0;
  if (c > 1) c = 1;
  return std::uint16_t(std::nearbyint(c * 65535));
}

// xyztorgb's linear red, green and blue from the XYZ registers.
struct LinearRgb {
  double r, g, b;
};
inline LinearRgb linearrgb(const ColourRegisters& c) {
  const double x = c.xval / 100, y = c.yval / 100, z = c.zval / 100;
  return {3.241 * x - 1.5374 * y - 0.4986 * z, -0.9692 * x + 1.876 * y + 0.0416 * z,
          0.0556 * x - 0.204 * y + 1.057 * z};
}

// xyztorgb up to its rounding: the three encoded channels before the limits.
struct Encoded {
  double red, green, blue;
};
inline Encoded xyztoencoded(const ColourRegisters& c, double gamma, double slope) {
  const LinearRgb l = linearrgb(c);
  return {encodechannel(l.r, gamma, slope), encodechannel(l.g, gamma, slope), encodechannel(l.b, gamma, slope)};
}

inline void xyztorgb(ColourRegisters& c, double gamma, double slope) {
  // All three are encoded before any register is written, so a fault leaves
  // the output registers as they were.
  const Encoded e = xyztoencoded(c, gamma, slope);
  c.redval = displayvalue(e.red);
  c.greenval = displayvalue(e.green);
  c.blueval = displayvalue(e.blue);
}

// The same conversions on colourregisters with whitelevel, blacklevel and gamlin.
void rgbtoxyz();
void xyztolab();
void labtoxyz();
void xyztorgb(double gamma);

}  // namespace orvik
