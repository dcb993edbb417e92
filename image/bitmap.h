// A 24-bit bitmap of our own: rows of blue, green, red bytes, row 0 at the top,
// rows packed without padding (stride = width * 3). The three views of the
// program (preview, display, zoom) are bitmaps of this kind.
#pragma once

#include <cstdint>
#include <vector>

namespace orvik {

struct Colour {
  std::uint8_t blue = 0, green = 0, red = 0;
};

struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // height rows of width * 3 bytes

  // Sets the size; the contents of a resized bitmap are zero.
  void resize(int w, int h);
  std::uint8_t* row(int y) { return pixels.data() + std::size_t(y) * stride(); }
  const std::uint8_t* row(int y) const { return pixels.data() + std::size_t(y) * stride(); }
  std::size_t stride() const { return std::size_t(width) * 3; }

  // Fills the rectangle [0, width) x [0, height) with the brush and draws a
  // one-pixel black outline along its edges (the toolkit's default pen).
  void fillrect(Colour brush);

  // A copy of the top-left w x h pixels (no more than the bitmap has).
  Bitmap topleft(int w, int h) const;
};

}  // namespace orvik
