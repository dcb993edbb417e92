#include "colour/ratiomatrix.h"

#include <cmath>

#include "image/parallel.h"
#include "image/planes.h"

namespace orvik {

double ratioof(std::uint16_t value, std::uint16_t green) {
  return green == 0 ? noratio : double(value) / double(green);
}

std::uint16_t ratiolevel(double level, double ratio) {
  double v = std::nearbyint(level * ratio);
  if (v > 1023) v = 1023;
  // Valid ratios are never negative; should one be, the cell keeps the low
  // 16 bits of the integer, as every u16 store does.
  return std::uint16_t(std::int64_t(v));
}

// Each site reads and writes only its own cells, so the sweeps run down the
// columns of the column-major planes, split over the workers.

void calcrb() {
  parallelfor(0, imgwidth, [](int first, int last) {
    for (int x = first; x < last; ++x)
      for (int y = 0; y < imgheight; ++y) {
        const std::uint16_t* c = rgb(x, y);
        double* r = ratio(x, y);
        r[0] = ratioof(c[redidx], c[greenidx]);
        r[1] = ratioof(c[blueidx], c[greenidx]);
      }
  });
}

namespace {

// Runs f(cell, ratios) at every site whose stored ratios are valid.
template <class F>
void eachvalidsite(F f) {
  parallelfor(0, imgwidth, [&](int first, int last) {
    for (int x = first; x < last; ++x)
      for (int y = 0; y < imgheight; ++y) {
        const double* r = ratio(x, y);
        if (r[0] >= 0) f(rgb(x, y), r);
      }
  });
}

}  // namespace

void fixrb() {
  eachvalidsite([](std::uint16_t* c, const double* r) {
    const double green = c[greenidx];
    c[redidx] = ratiolevel(green, r[0]);
    c[blueidx] = ratiolevel(green, r[1]);
  });
}

void showrbmatrix() {
  eachvalidsite([](std::uint16_t* c, const double* r) {
    c[greenidx] = 512;
    c[redidx] = ratiolevel(512, r[0]);
    c[blueidx] = ratiolevel(512, r[1]);
  });
}

}  // namespace orvik
