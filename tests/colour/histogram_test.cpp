#include "colour/histogram.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

TEST(Histogram, CountsEachChannelLuminanceAndClippedPixels) {
  // Four pixels, given as red, green, blue.
  const int pixels[][3] = {{0, 0, 0}, {255, 255, 255}, {10, 128, 255}, {200, 0, 7}};
  Bitmap bm;
  bm.resize(2, 2);
  for (int k = 0; k < 4; ++k) {
    std::uint8_t* px = bm.row(k / 2) + 3 * (k % 2);
    px[0] = std::uint8_t(pixels[k][2]);  // stored blue, green, red
    px[1] = std::uint8_t(pixels[k][1]);
    px[2] = std::uint8_t(pixels[k][0]);
  }
  const Histogram h = histogramof(bm);
  EXPECT_EQ(h.pixels, 4u);
  using C = HistogramChannel;
  EXPECT_EQ(h.of(C::red)[0], 1u);
  EXPECT_EQ(h.of(C::red)[10], 1u);
  EXPECT_EQ(h.of(C::red)[200], 1u);
  EXPECT_EQ(h.of(C::red)[255], 1u);
  EXPECT_EQ(h.of(C::green)[0], 2u);
  EXPECT_EQ(h.of(C::green)[128], 1u);
  EXPECT_EQ(h.of(C::blue)[7], 1u);
  EXPECT_EQ(h.of(C::blue)[255], 2u);
  // Luminance: (54 r + 183 g + 19 b + 128) / 256: 0, 255, 113, 43.
  EXPECT_EQ(h.of(C::luminance)[0], 1u);
  EXPECT_EQ(h.of(C::luminance)[255], 1u);
  EXPECT_EQ(h.of(C::luminance)[113], 1u);
  EXPECT_EQ(h.of(C::luminance)[43], 1u);
  for (int c = 0; c < 4; ++c) {
    std::uint32_t sum = 0;
    for (std::uint32_t n : h.counts[c]) sum += n;
    EXPECT_EQ(sum, 4u) << c;
  }
  // Any channel at an end: black and 200, 0, 7 low; white and 10, 128, 255 high.
  EXPECT_EQ(h.clippedlow, 2u);
  EXPECT_EQ(h.clippedhigh, 2u);
}

}  // namespace
}  // namespace orvik
