// The experimental tools on a random-content mosaic, with OpenCV's bilinear
// demosaicing (the same job as "Simple interp") as the peer when present.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "colour/coral.h"
#include "colour/ratiomatrix.h"
#include "commands/altinterp.h"
#include "commands/coral.h"
#include "commands/ratiomatrix.h"
#include "commands/testpattern.h"
#include "image/parallel.h"
#include "image/planes.h"
#include "image/views.h"
#include "reconstruct/altinterp.h"
#include "reconstruct/testpattern.h"
#include "tools/lib/consoleplatform.h"

#ifdef ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace orvik;

using NullPlatform = tools::ConsolePlatform;

void randommosaic() {
  static bool done = false;
  if (done) return;
  std::uint32_t s = 2024;
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) {
      s = s * 1664525u + 1013904223u;
      ccd(x, y) = std::uint16_t((s >> 16) % 1024);
    }
  NullPlatform p;
  simpleinterp(p);  // a full colour plane for the green-only passes
  done = true;
}

// range(0): worker threads, 0 for the default.
template <void (*pass)()>
void runpass(benchmark::State& state) {
  randommosaic();
  setworkerthreads(int(state.range(0)));
  for (auto _ : state) pass();
  setworkerthreads(0);
}

void simple() {
  static NullPlatform p;
  simpleinterp(p);
}
void best3() {
  static NullPlatform p;
  best3sweep(p);
}
void bayer() {
  static NullPlatform p;
  if (displaybitmap.width != imgwidth) displayformcreate();
  Button1Click(p);
}

BENCHMARK(runpass<simple>)->Name("simpleinterp")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(runpass<dumbblend>)->Name("dumbblend")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(runpass<best3>)->Name("best3")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(runpass<wait1sweep>)->Name("wait1")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(runpass<coraloffsets>)->Name("coraloffsets")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(runpass<calcrb>)->Name("calcrb")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(runpass<fixrb>)->Name("fixrb")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(runpass<bayer>)->Name("addbayer")->Arg(0)->Unit(benchmark::kMillisecond);

#ifdef ORVIK_HAVE_OPENCV
// The peer on the same mosaic, 16-bit in and out; our layout (red at the top
// left) is its BayerBG. range(0) as above: OpenCV's own thread count.
void opencvbilinear(benchmark::State& state) {
  randommosaic();
  cv::Mat mosaic(imgheight, imgwidth, CV_16UC1);
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) mosaic.at<std::uint16_t>(y, x) = ccd(x, y);
  cv::Mat out;
  const int before = cv::getNumThreads();
  cv::setNumThreads(state.range(0) == 1 ? 1 : before);
  for (auto _ : state) cv::demosaicing(mosaic, out, cv::COLOR_BayerBG2BGR);
  cv::setNumThreads(before);
}
BENCHMARK(opencvbilinear)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
