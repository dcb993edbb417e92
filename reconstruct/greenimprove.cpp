#include "reconstruct/greenimprove.h"

#include <cmath>

#include "image/parallel.h"
#include "image/planes.h"
#include "reconstruct/border.h"
#include "reconstruct/roundeven.h"
#include "reconstruct/sidefactors.h"

namespace orvik {

namespace {

[[gnu::always_inline]] inline std::uint16_t mean(int gl, int gr, int gu, int gd, int h, int v) {
  const double wl = sidefactors.low[h + 128], wr = sidefactors.high[h + 128];
  const double wu = sidefactors.low[v + 128], wd = sidefactors.high[v + 128];
  const double sum = ((gl * wl + gr * wr) + gu * wu) + gd * wd;
  return std::uint16_t(std::int32_t(roundeven(sum / 4)));
}

}  // namespace

// Any int code here; the sweep's table covers the codes a cell can hold.
std::uint16_t greenmean(int gl, int gr, int gu, int gd, int h, int v) {
  const double wl = (h + 100) / 100.0, wr = (100 - h) / 100.0;
  const double wu = (v + 100) / 100.0, wd = (100 - v) / 100.0;
  const double sum = ((gl * wl + gr * wr) + gu * wu) + gd * wd;
  return std::uint16_t(std::int32_t(roundeven(sum / 4)));
}

// Reads only green sites and writes only red and blue ones, so the sweep runs
// down the columns on all workers. Column 0 and row 0 need the border reads;
// every other neighbour, spare cells included, lies inside the plane.
void greenimprove() {
  parallelfor(0, imgwidth, [](int first, int last) {
    for (int x = first; x < last; ++x) {
      std::uint16_t* cell = rgb(x, 0);
      const std::uint16_t* left = x > 0 ? rgb(x - 1, 0) : nullptr;
      const std::uint16_t* right = rgb(x + 1, 0);
      for (int y = x & 1; y < imgheight; y += 2) {
        const std::int8_t* code = pair(x, y);
        int gl, gu;
        if (x == 0) {
          gl = rgbsample(-1, y, greenidx);
          gu = rgbsample(0, y - 1, greenidx);
        } else {
          gl = left[3 * y + greenidx];
          gu = cell[3 * y - 3 + greenidx];  // row 0: the spare-row cell of column x - 1
        }
        const int gr = right[3 * y + greenidx];
        const int gd = cell[3 * y + 3 + greenidx];
        cell[3 * y + greenidx] = mean(gl, gr, gu, gd, code[0], code[1]);
      }
    }
  });
}

}  // namespace orvik
