/*
 * Turns sensor samples into signed offsets and shows them as a picture. coraloffsets fills
 * pairplane from ccdplane through coralvalue and coralline, coraltorgb maps the pairs into
 * rgbplane, and planetodisplay copies rgbplane to the bitmap. The stages pass data only through
 * these planes, so showing the offsets needs them run in that order.
 */
#include "colour/coral.h"

#include <algorithm>
#include <cmath>

#include "image/parallel.h"
#include "image/planes.h"
#include "image/views.h"

namespace orvik {

std::int32_t coralline(double s0, double s1, double s2, double s3, double s4) {
  const double a = (s1 + s3) / 2;
  const double b = (s2 + s4) / 2;
  const double c = (s0 + s2) / 2;
  // All three means are divisors below, so a zero in one of them gives code 0.
  if (c == 0 || b == 0 || a == 0) return 0;
  double p = ((s0 - c) / c) * ((s1 - a) / a);
  double q = ((s1 - a) / a) * ((s2 - b) / b);
  const double d = std::fabs(s3 - s1) / a;
  double r;
  if (q > p) {
    if (p == 0) p = 0.000001;
    r = std::nearbyint((q / p) * d / 2);
  } else {
    // Keeps the quotient finite. Samples 100, 100, 200, 300, 200 give p = 1/6, q = 0 and d = 1, so
    // r is about -83333 and ends as -100.
    if (q == 0) q = 0.000001;
    r = -std::nearbyint((p / q) * d / 2);
  }
  // Limited before the conversion: a quotient over 0.000001 can be far
  // outside the integer range.
  return std::int32_t(std::clamp(r, -100.0, 100.0));
}

std::int32_t coralvalue(int x, int y, int dir) {
  if (dir == 0)
    return coralline(ccd(x - 2, y), ccd(x - 1, y), ccd(x, y), ccd(x + 1, y), ccd(x + 2, y));
  return coralline(ccd(x, y - 2), ccd(x, y - 1), ccd(x, y), ccd(x, y + 1), ccd(x, y + 2));
}

void coraloffsets() {
  // Each site reads only ccdplane and writes only its own pair, so the sweep
  // runs down the columns of the column-major planes, split over the workers.
  parallelfor(coralfirst, coralxlast + 1, [](int first, int last) {
    for (int x = first; x < last; ++x)
      for (int y = coralfirst; y <= coralylast; ++y) {
        std::int8_t* c = pair(x, y);
        c[0] = std::int8_t(coralvalue(x, y, 0));
        c[1] = std::int8_t(coralvalue(x, y, 1));
      }
  });
}

void coraltorgb() {
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) {
      const std::int8_t* c = pair(x, y);
      std::uint16_t* v = rgb(x, y);
      v[greenidx] = 512;
      // A signed byte maps to 0..1020, so the unsigned cast never sees a negative: -100 gives 112,
      // 100 gives 912.
      v[blueidx] = std::uint16_t(std::min(4 * c[0] + 512, 1023));
      v[redidx] = std::uint16_t(std::min(4 * c[1] + 512, 1023));
    }
}

namespace {

void planerowtodisplay(int y) {
  std::uint8_t* out = displaybitmap.row(y);
  const int width = std::min(displaybitmap.width, imgwidth);
  for (int x = 0; x < width; ++x, out += 3) {
    const std::uint16_t* v = rgb(x, y);
    out[0] = std::uint8_t(v[blueidx] / 4);
    out[1] = std::uint8_t(v[greenidx] / 4);
    out[2] = std::uint8_t(v[redidx] / 4);
  }
}

}  // namespace

void planetodisplay(bool everyrow) {
  const int height = std::min(displaybitmap.height, imgheight);
  for (int y = 0; y < height; ++y)
    if (everyrow || (y & 8) != 0) planerowtodisplay(y);
}

}  // namespace orvik
