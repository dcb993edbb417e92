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
      std::uint16_t* cell = rgb(x, 0);
      const std::uint16_t* sensor = &ccd(x, 0);
      for (int y = 0; y < imgheight; ++y, cell += 3) {
        cell[blueidx] = 0;
        cell[redidx] = 0;
        cell[greenidx] = (x + y) & 1 ? sensor[y] : 0;
      }
    }
  });
}

}  // namespace orvik
