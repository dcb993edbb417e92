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
  std::vector<Isa> kernels{Isa::plain};
  if (isaruns(Isa::avx2)) kernels.push_back(Isa::avx2);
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
    for (Isa kernel : kernels) {
      usecountingkernel(kernel);
      const std::string what = std::string(isaname(kernel)) + ", width " + std::to_string(width);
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
  usecountingkernel(Isa::automatic);
}

// What a sweep's counts sum to: every chunk's counts once, whether it counted
// into its tables, straight into its row or both, folded once or twice, and
// nothing a chunk left from an earlier sweep: a row that chunk does not
// touch now, or tables an unfinished sweep took and never folded.
TEST(Histogram, ASweepSumsEachChunksCountsOnceAndNothingLeftFromBefore) {
  std::mt19937 rng(23);
  Bitmap bm;
  bm.resize(297, 40);
  for (std::uint8_t& v : bm.pixels) v = rng() % 3 == 0 ? std::uint8_t(rng() % 2 ? 0 : 255) : std::uint8_t(rng());
  Histogram want = plaincounts(bm);
  want.pixels = 0;  // the sweep's caller sets it
  auto summed = [](const SweepCounts& sweep) {
    Histogram h;
    for (auto& c : h.counts) c.fill(7);  // the sum sets every bin
    h.clippedlow = h.clippedhigh = 7;
    for (int k = 0; k < SweepCounts::ranges; ++k) sweep.sum(k, h);
    return h;
  };
  {
    SweepCounts sweep(4);
    countrows(bm, 0, 10, sweep.tables(0));
    sweep.fold(0);
    countrows(bm, 10, 12, sweep.row(0));
    countrows(bm, 12, 15, sweep.tables(0));
    sweep.fold(0);
    countrows(bm, 15, 30, sweep.tables(1));
    sweep.fold(1);
    sweep.fold(2);  // counted nothing
    countrows(bm, 30, 40, sweep.row(3));
    sweep.fold(3);
    expectsame(summed(sweep), want, "tables, rows and both");
  }
  {
    SweepCounts unfinished(2);
    countrows(bm, 0, 40, unfinished.tables(1));
  }
  SweepCounts sweep(4);
  countrows(bm, 0, 25, sweep.tables(0));
  countrows(bm, 25, 40, sweep.tables(1));
  for (int c = 0; c < 4; ++c) sweep.fold(c);
  expectsame(summed(sweep), want, "after an unfinished sweep");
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
  // tables the render before it left. Sixteen workers are more than the
  // bands of a step-8 preview and, on most machines, than the cores, so some
  // start only once others are done.
  for (bool vector : {true, false})
    for (int workers : {1, 2, 3, 4, 16, 0})
      for (int step : {8, 4, 1}) {
        if (!vector && (step == 1 || workers == 2 || workers == 4 || workers == 16)) continue;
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
