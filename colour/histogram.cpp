#include "colour/histogram.h"

namespace orvik {

Histogram histogramof(const Bitmap& bm) {
  Histogram h;
  auto& red = h.counts[static_cast<int>(HistogramChannel::red)];
  auto& green = h.counts[static_cast<int>(HistogramChannel::green)];
  auto& blue = h.counts[static_cast<int>(HistogramChannel::blue)];
  auto& luma = h.counts[static_cast<int>(HistogramChannel::luminance)];
  for (int y = 0; y < bm.height; ++y) {
    const std::uint8_t* px = bm.row(y);
    for (int x = 0; x < bm.width; ++x, px += 3) {
      const int b = px[0], g = px[1], r = px[2];
      ++blue[b];
      ++green[g];
      ++red[r];
      ++luma[luminanceof(r, g, b)];
      h.clippedlow += (r == 0) | (g == 0) | (b == 0);
      h.clippedhigh += (r == 255) | (g == 255) | (b == 255);
    }
  }
  h.pixels = std::uint32_t(bm.width) * std::uint32_t(bm.height);
  return h;
}

}  // namespace orvik
