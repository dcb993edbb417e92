// The renderers: the preview at step 8 (what every spin-edit change waits for)
// and Colorman over the whole plane, side by side with OpenCV's float32
// BGR -> Lab -> BGR round trip on the same image.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "colour/render.h"
#include "commands/colorman.h"
#include "commands/preview.h"
#include "image/parallel.h"
#include "image/planes.h"
#include "commands/platform.h"
#include "image/views.h"
#include "tools/lib/consoleplatform.h"

#ifdef ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace orvik;
using BenchPlatform = tools::ConsolePlatform;  // spin edits at their defaults

// A developed-looking picture on the sensor scale: a bright sky graded to the
// top, a darker ground with coloured patches, highlights beyond the white
// level and sensor-like noise.
void filldeveloped() {
  std::uint32_t seed = 12345;
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) {
      seed = seed * 1664525u + 1013904223u;
      const int noise = int(seed >> 27) - 16;
      int red, green, blue;
      if (y < imgheight / 3) {
        red = 300 + y / 4;
        green = 450 + y / 5;
        blue = 650 - y / 10;
      } else {
        const int patch = (x / 198 + y / 144) % 6;
        static const int tones[6][3] = {{420, 280, 160}, {120, 330, 90}, {80, 110, 380},
                                        {600, 560, 420}, {40, 45, 50}, {720, 300, 640}};
        red = tones[patch][0];
        green = tones[patch][1];
        blue = tones[patch][2];
      }
      const bool highlight = (x - 1700) * (x - 1700) + (y - 300) * (y - 300) < 90 * 90;
      std::uint16_t* c = rgb(x, y);
      c[redidx] = std::uint16_t(std::max(0, (highlight ? 1020 : red) + noise));
      c[greenidx] = std::uint16_t(std::max(0, (highlight ? 1010 : green) + noise));
      c[blueidx] = std::uint16_t(std::max(0, (highlight ? 990 : blue) + noise));
    }
}

void setup() {
  static bool done = false;
  if (done) return;
  formcreate(150);
  displayformcreate();
  filldeveloped();
  done = true;
}

void BM_previewrgb8(benchmark::State& state) {
  setup();
  BenchPlatform p;
  for (auto _ : state) {
    previewrgb(p, 8);
    benchmark::DoNotOptimize(previewbitmap.pixels.data());
  }
}
BENCHMARK(BM_previewrgb8)->Unit(benchmark::kMillisecond);

// Arg: worker threads, 0 for the default (all cores).
void BM_Colorman(benchmark::State& state) {
  setup();
  BenchPlatform p;
  setworkerthreads(int(state.range(0)));
  for (auto _ : state) {
    ColormanClick(p);
    benchmark::DoNotOptimize(displaybitmap.pixels.data());
  }
  setworkerthreads(0);
  state.SetItemsProcessed(state.iterations() * imgwidth * imgheight);
  // The share of pixels the filtered kernel sent back to renderpixel.
  state.counters["exact_share"] = double(lastrenderrecomputed()) / (double(imgwidth) * imgheight);
}
BENCHMARK(BM_Colorman)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef ORVIK_HAVE_OPENCV
// The peer: the same sites as float32 BGR scaled by the white level, through
// Lab and back. Arg: OpenCV's threads, 0 for its default.
void BM_OpenCVLabRoundTrip(benchmark::State& state) {
  setup();
  cv::Mat bgr(imgheight, imgwidth, CV_32FC3), lab, back;
  for (int y = 0; y < imgheight; ++y) {
    float* row = bgr.ptr<float>(y);
    for (int x = 0; x < imgwidth; ++x)
      for (int ch = 0; ch < 3; ++ch) row[3 * x + ch] = rgb(x, y)[ch] / 690.0f;
  }
  const int defaultthreads = cv::getNumThreads();
  if (state.range(0) > 0) cv::setNumThreads(int(state.range(0)));
  for (auto _ : state) {
    cv::cvtColor(bgr, lab, cv::COLOR_BGR2Lab);
    cv::cvtColor(lab, back, cv::COLOR_Lab2BGR);
    benchmark::DoNotOptimize(back.data);
  }
  cv::setNumThreads(defaultthreads);
  state.SetItemsProcessed(state.iterations() * imgwidth * imgheight);
}
BENCHMARK(BM_OpenCVLabRoundTrip)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
