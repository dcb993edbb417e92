/*
 * Allocates, paints and crops the packed 24-bit bitmaps; every new size goes through resize, which
 * turns negative dimensions into 0.
 */
#include "image/bitmap.h"

#include <algorithm>

namespace orvik {

void Bitmap::resize(int w, int h) {
  width = std::max(w, 0);
  height = std::max(h, 0);
  // The cast makes the whole product size_t: 40000 x 40000 x 3 would overflow an int.
  pixels.assign(std::size_t(width) * height * 3, 0);
}

void Bitmap::fillrect(Colour brush) {
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = row(y);
    const bool edgerow = y == 0 || y == height - 1;
    for (int x = 0; x < width; ++x, p += 3) {
      const bool edge = edgerow || x == 0 || x == width - 1;
      p[0] = edge ? 0 : brush.blue;
      p[1] = edge ? 0 : brush.green;
      p[2] = edge ? 0 : brush.red;
    }
  }
}

Bitmap Bitmap::topleft(int w, int h) const {
  Bitmap part;
  part.resize(std::min(w, width), std::min(h, height));
  for (int y = 0; y < part.height; ++y) std::copy_n(row(y), part.stride(), part.row(y));
  return part;
}

}  // namespace orvik
