// "HQ interp" against OpenCV's VNG on the same mosaic, in the same run.
// VNG gets the mosaic divided by 4 (8 bits, all it accepts); the pass reads
// ccdplane as it stands. Both run with their default worker count and with one
// worker (threads:1 / cvthreads:1), and with 2 and 4. Targets: HQ interp on
// one worker at most 1.0 x VNG on one, on all workers at most 0.3 x VNG on
// all.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "commands/hqinterp.h"
#include "image/parallel.h"
#include "image/planes.h"
#include "reconstruct/hqinterp.h"

#ifdef ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace orvik;

// A photograph-like mosaic: smooth shading, a grid of hard edges at several
// angles, fine texture and a little noise, so every branch of both methods runs.
void scenemosaic() {
  std::uint32_t state = 2024;
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) {
      state = state * 1664525u + 1013904223u;
      const double noise = double(state >> 24) / 64.0 - 2.0;
      const double shade = 300 + 200 * std::sin(x / 300.0) * std::cos(y / 210.0);
      const bool edge = (int(x * 0.8 + y * 0.6) / 97 + (x - y / 3) / 131) % 2 == 0;
      const double texture = 40 * std::sin(x * 0.9 + y * 1.3);
      const int colour = (x & 1) == 0 && (y & 1) == 0 ? 0 : (x & 1) && (y & 1) ? 2 : 1;
      const double gain[3] = {1.2, 1.0, 0.7};
      const double v = (shade + (edge ? 250 : 0) + texture) * gain[colour] + noise;
      ccd(x, y) = std::uint16_t(std::clamp(std::nearbyint(v), 0.0, 1023.0));
    }
}

void BM_HqInterp(benchmark::State& state) {
  scenemosaic();
  const int threads = int(state.range(0));
  for (auto _ : state) {
    hqinterp(threads);
    benchmark::ClobberMemory();
  }
  state.counters["workers"] = threads > 0 ? threads : workerthreads();
}

#ifdef ORVIK_HAVE_OPENCV
// Red at the top left is OpenCV's BG pattern.
void BM_OpenCVVNG(benchmark::State& state) {
  scenemosaic();
  cv::Mat src(imgheight, imgwidth, CV_8UC1);
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) src.at<std::uint8_t>(y, x) = std::uint8_t(ccd(x, y) >> 2);
  const int before = cv::getNumThreads();
  if (state.range(0) > 0) cv::setNumThreads(int(state.range(0)));
  cv::Mat dst;
  for (auto _ : state) {
    cv::demosaicing(src, dst, cv::COLOR_BayerBG2BGR_VNG);
    benchmark::ClobberMemory();
  }
  state.counters["workers"] = cv::getNumThreads();
  cv::setNumThreads(before);
}
BENCHMARK(BM_OpenCVVNG)
    ->ArgName("cvthreads")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

BENCHMARK(BM_HqInterp)
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
