#include "colour/histogram.h"

#include <atomic>
#include <vector>

#include "image/parallel.h"

namespace orvik {

namespace {

void countrows(const Bitmap& bm, int first, int last, Histogram& h) {
  auto& red = h.counts[static_cast<int>(HistogramChannel::red)];
  auto& green = h.counts[static_cast<int>(HistogramChannel::green)];
  auto& blue = h.counts[static_cast<int>(HistogramChannel::blue)];
  auto& luma = h.counts[static_cast<int>(HistogramChannel::luminance)];
  std::uint32_t low = 0, high = 0;
  for (int y = first; y < last; ++y) {
    const std::uint8_t* px = bm.row(y);
    for (int x = 0; x < bm.width; ++x, px += 3) {
      const int b = px[0], g = px[1], r = px[2];
      ++blue[b];
      ++green[g];
      ++red[r];
      ++luma[luminanceof(r, g, b)];
      // The sign bit of v - 1 says v == 0, that of 254 - v says v == 255:
      // about a third faster here than comparisons.
      low += unsigned((r - 1) | (g - 1) | (b - 1)) >> 31;
      high += unsigned((254 - r) | (254 - g) | (254 - b)) >> 31;
    }
  }
  h.clippedlow += low;
  h.clippedhigh += high;
}

}  // namespace

// Each chunk of rows counts into a table of its own, added up at the end: four
// increments a pixel cost about 3.5 ns on one core, too much beside a preview
// rendered on every core.
Histogram histogramof(const Bitmap& bm) {
  const int chunks = std::max(1, std::min(workerthreads(), bm.height / 16));
  std::vector<Histogram> parts(static_cast<std::size_t>(chunks));
  std::atomic<int> next{0};
  parallelfor(0, bm.height, [&](int first, int last) { countrows(bm, first, last, parts[next.fetch_add(1)]); }, chunks);
  Histogram h;
  for (const Histogram& part : parts) {
    for (int c = 0; c < 4; ++c)
      for (int v = 0; v < 256; ++v) h.counts[c][v] += part.counts[c][v];
    h.clippedlow += part.clippedlow;
    h.clippedhigh += part.clippedhigh;
  }
  h.pixels = std::uint32_t(bm.width) * std::uint32_t(bm.height);
  return h;
}

}  // namespace orvik
