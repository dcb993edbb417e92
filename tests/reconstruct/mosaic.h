// Sensor planes for the reconstruction tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "image/planes.h"

namespace orvik::recontest {

// Random sensor values 0..1023 at every image site, in blocks of four levels
// (dark, dim, mid, bright) so that both sides of every strength and sum
// threshold occur, and of sharp edges between blocks.
inline void randommosaic(unsigned seed) {
  std::mt19937 rng(seed);
  const int tops[4] = {60, 160, 600, 1024};
  for (int bx = 0; bx < imgwidth; bx += 24)
    for (int by = 0; by < imgheight; by += 24) {
      const int top = tops[rng() % 4];
      for (int x = bx; x < std::min(bx + 24, imgwidth); ++x)
        for (int y = by; y < std::min(by + 24, imgheight); ++y) ccd(x, y) = std::uint16_t(rng() % top);
    }
}

inline void uniformmosaic(std::uint16_t value) {
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) ccd(x, y) = value;
}

// A copy of the three planes the passes write.
struct Snapshot {
  std::vector<std::uint8_t> rgb, ratio, pair;
  static Snapshot take() {
    Snapshot s;
    auto grab = [](std::vector<std::uint8_t>& v, const void* p, std::size_t n) {
      v.assign(static_cast<const std::uint8_t*>(p), static_cast<const std::uint8_t*>(p) + n);
    };
    grab(s.rgb, rgbplane, sizeof rgbplane);
    grab(s.ratio, ratioplane, sizeof ratioplane);
    grab(s.pair, pairplane, sizeof pairplane);
    return s;
  }
  bool operator==(const Snapshot&) const = default;
};

}  // namespace orvik::recontest
