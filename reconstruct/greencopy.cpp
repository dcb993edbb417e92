#include "reconstruct/greencopy.h"

#include <cstring>

#include "image/parallel.h"
#include "image/planes.h"

namespace orvik {

// Both sweeps write each cell from nothing but its own sensor value, so they
// run down the columns of the column-major planes, split over the workers.

void clearrgb() {
  parallelfor(0, imgwidth, [](int first, int last) {
    for (int x = first; x < last; ++x) std::memset(rgb(x, 0), 0, sizeof(rgbplane[0]) * imgheight);
  });
}

void greencopy() {
  parallelfor(0, imgwidth, [](int first, int last) {
    for (int x = first; x < last; ++x) {
      // The column cleared at once, then the green sites (every second
      // row) filled in: a third of the stores of a cell-by-cell sweep.
      std::uint16_t* cell = rgb(x, 0);
      const std::uint16_t* sensor = &ccd(x, 0);
      std::memset(cell, 0, sizeof(rgbplane[0]) * imgheight);
      for (int y = (x + 1) & 1; y < imgheight; y += 2) cell[3 * y + greenidx] = sensor[y];
    }
  });
}

}  // namespace orvik
