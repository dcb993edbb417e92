#include "colour/histogram.h"

#include <gtest/gtest.h>

#include <random>

#include "colour/render.h"
#include "commands/rendersettings.h"
#include "image/parallel.h"
#include "image/planes.h"
#include "image/views.h"
#include "tests/support/fakeplatform.h"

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

// The counts by their definition, one pixel at a time.
Histogram plaincounts(const Bitmap& bm) {
  Histogram h;
  for (int y = 0; y < bm.height; ++y)
    for (int x = 0; x < bm.width; ++x) {
      const std::uint8_t* px = bm.row(y) + 3 * x;
      const int b = px[0], g = px[1], r = px[2];
      ++h.counts[int(HistogramChannel::red)][r];
      ++h.counts[int(HistogramChannel::green)][g];
      ++h.counts[int(HistogramChannel::blue)][b];
      ++h.counts[int(HistogramChannel::luminance)][luminanceof(r, g, b)];
      h.clippedlow += r == 0 || g == 0 || b == 0;
      h.clippedhigh += r == 255 || g == 255 || b == 255;
      ++h.pixels;
    }
  return h;
}

void expectsame(const Histogram& got, const Histogram& want, const std::string& what) {
  EXPECT_EQ(got.counts, want.counts) << what;
  EXPECT_EQ(got.pixels, want.pixels) << what;
  EXPECT_EQ(got.clippedlow, want.clippedlow) << what;
  EXPECT_EQ(got.clippedhigh, want.clippedhigh) << what;
}

TEST(Histogram, TheFastCountsEqualThePlainOnesForAnyWidthAndBands) {
  // Runs of equal pixels, noise and both ends, over widths below, at and
  // beyond the vector path's sixteen pixels and with remainders.
  std::mt19937 rng(17);
  for (int width : {1, 2, 5, 15, 16, 17, 297, 594}) {
    Bitmap bm;
    bm.resize(width, 37);
    for (std::size_t i = 0; i < bm.pixels.size(); i += 3) {
      const unsigned kind = rng() % 4;
      for (int c = 0; c < 3; ++c)
        bm.pixels[i + c] = kind == 0 && i >= 3 ? bm.pixels[i + c - 3]
                           : kind == 1          ? std::uint8_t(rng() % 2 ? 0 : 255)
                                                : std::uint8_t(rng());
    }
    const Histogram want = plaincounts(bm);
    for (bool vector : {true, false}) {
      usevectorcounting(vector);
      const std::string what = std::string(vector ? "vector" : "scalar") + ", width " + std::to_string(width);
      expectsame(histogramof(bm), want, what);
      // Counted in bands of rows and added up, as the renders do.
      Histogram bands;
      for (int y = 0; y < bm.height; y += 16) {
        Histogram part;
        countrows(bm, y, std::min(y + 16, bm.height), part);
        addcounts(bands, part);
      }
      expectsame(bands, want, "bands, " + what);
    }
  }
  usevectorcounting(true);
}

TEST(Histogram, ARenderCountsWhatItDrawsOnEveryPathAndWorkerCount) {
  testing::resetall();
  std::mt19937 rng(5);
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y)
      for (int c = 0; c < 3; ++c) rgb(x, y)[c] = std::uint16_t(rng() % 1100);
  testing::FakePlatform p;
  const Renderer r(readrendersettings(p, SettingsRead::preview));
  // Each worker counts into tables of its own thread, so every worker count
  // the sweep can split into; the full-size view on the vector kernel alone
  // (the scalar sweep is the same code at every step). One worker counts each
  // band as it draws it; more count the bands once all are taken, whoever is
  // free, so a band may still be drawn while another worker looks for bands
  // to count: the previews are rendered a few times over, as the workers'
  // timing differs from render to render. Each render also counts into the
  // tables the render before it left.
  for (bool vector : {true, false})
    for (int workers : {1, 2, 3, 4, 0})
      for (int step : {8, 4, 1}) {
        if (!vector && (step == 1 || workers == 2 || workers == 4)) continue;
        usevectorpath(vector);
        setworkerthreads(workers);
        Bitmap bm;
        bm.resize(imgwidth / step, imgheight / step);
        for (int run = 0; run < (vector && step > 1 ? 4 : 1); ++run) {
          Histogram counted;
          renderview(r, bm, step, bm.width, bm.height, &counted);
          expectsame(counted, plaincounts(bm),
                     std::string(vector ? "vector" : "scalar") + ", workers " + std::to_string(workers) +
                         ", step " + std::to_string(step) + ", run " + std::to_string(run));
        }
      }
  // A view of one band on more workers than bands, in a bitmap taller than
  // the view: the rows below it are counted as they are.
  usevectorpath(true);
  setworkerthreads(4);
  Bitmap bm;
  bm.resize(imgwidth / 8, 40);
  for (std::size_t i = 0; i < bm.pixels.size(); ++i) bm.pixels[i] = std::uint8_t(rng());
  Histogram counted;
  renderview(r, bm, 8, bm.width, 16, &counted);
  expectsame(counted, plaincounts(bm), "one band of 16 rows in 40");
  usevectorpath(true);
  setworkerthreads(0);
}

}  // namespace
}  // namespace orvik
