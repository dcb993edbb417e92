/*
 * Levels the plane in place against one mean, taken from row 2 before the loop rewrites that row.
 */
#include "rawinput/offset.h"

#include <cstdint>

#include "image/planes.h"

namespace orvik {

void offsetcorrect() {
  std::int64_t sum = 0;
  for (int x = 1; x <= 2375; ++x) sum += ccd(x, 2);
  const auto mean = static_cast<std::uint16_t>(sum / 2375);
  for (int x = 1; x <= 2375; ++x) {
    std::uint16_t* column = &ccd(x, 0);
    for (int y = 1; y <= 1727; ++y) {
      // A value below the mean wraps high, 500 - 512 to 65524, and so becomes 0.
      const auto v = static_cast<std::uint16_t>(column[y] - mean);
      column[y] = v > 1024 ? 0 : v;
    }
  }
}

}  // namespace orvik
