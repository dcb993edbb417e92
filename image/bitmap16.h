// A 16-bit RGB image: rows of red, green, blue u16 values, row 0 at the top,
// packed (width * 3 values a row). The 16-bit TIFF save writes it as it is.
#pragma once

#include <cstdint>
#include <vector>

namespace orvik {

struct Bitmap16 {
  int width = 0;
  int height = 0;
  std::vector<std::uint16_t> values;

  void resize(int w, int h) {
    width = w;
    height = h;
    values.assign(std::size_t(w) * h * 3, 0);
  }
  std::uint16_t* row(int y) { return values.data() + std::size_t(y) * width * 3; }
  const std::uint16_t* row(int y) const { return values.data() + std::size_t(y) * width * 3; }
};

}  // namespace orvik
