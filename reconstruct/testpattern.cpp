/*
 * Reduces display pixels to the one channel a Bayer mosaic keeps, and separately writes synthetic
 * bars and ramps into ccd. The two paths share no state.
 */
#include "reconstruct/testpattern.h"

#include <algorithm>

#include "image/planes.h"
#include "image/views.h"

namespace orvik {

void bayermaskrow(std::uint8_t* row, int y, int width) {
  // Channel kept at even and odd x: red/green in even rows, green/blue in odd.
  const int keepeven = (y & 1) ? greenidx : redidx;
  const int keepodd = (y & 1) ? blueidx : greenidx;
  for (int x = 0; x < width; ++x, row += 3) {
    const int keep = (x & 1) ? keepodd : keepeven;
    for (int c = 0; c < 3; ++c)
      if (c != keep) row[c] = 0;
  }
}

// With everyrow false, bands of eight rows alternate: rows 0-7 are masked, 8-15 keep full colour.
void bayermaskdisplay(bool everyrow) {
  const int width = std::min(displaybitmap.width, imgwidth);
  const int height = std::min(displaybitmap.height, imgheight);
  for (int y = 0; y < height; ++y)
    if (everyrow || (y & 8) == 0) bayermaskrow(displaybitmap.row(y), y, width);
}

int testpatternvalue(int x, int y) {
  if (x < 1 || x > 200) return -1;
  const bool bit3 = (x & 8) != 0;
  if (y >= 1 && y <= 50) return bit3 ? 0 : 1023;
  // Sawtooth along x: 9 gives 9000, 10 drops back to 0.
  if (y >= 100 && y <= 150) return (x % 10) * 1000;
  if (y >= 200 && y <= 250) return bit3 ? 256 : 512;
  if (y >= 300 && y <= 350) return bit3 ? 30 : ((x & 1) && (y & 1)) ? 1000 : 256;
  return -1;
}

void addtestpattern() {
  for (int x = 1; x <= 200; ++x)
    for (int y = 1; y <= 350; ++y) {
      const int v = testpatternvalue(x, y);
      // Zero is a real pattern value; only -1, between the bands, leaves the cell as it was.
      if (v >= 0) ccd(x, y) = std::uint16_t(v);
    }
}

}  // namespace orvik
