/*
 * Subsamples the raw mosaic into grey pixels, one site each, without averaging.
 */
#include "colour/sensorpreview.h"

#include <cstdint>

#include "image/planes.h"

namespace orvik {

void drawsensorview(Bitmap& bm, int step) {
  for (int r = 0; r < bm.height; ++r) {
    std::uint8_t* px = bm.row(r);
    for (int c = 0; c < bm.width; ++c, px += 3) {
      // 1023 gives 255; 1024 wraps to 0.
      const auto grey = static_cast<std::uint8_t>(ccd(c * step, r * step) >> 2);
      px[0] = px[1] = px[2] = grey;
    }
  }
}

}  // namespace orvik
