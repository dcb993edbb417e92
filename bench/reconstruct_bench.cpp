// The five reconstruction passes of the automatic development, together and
// one by one, on a chart-like and on a random-content mosaic, beside OpenCV's
// VNG (8-bit, the mosaic divided by 4) and edge-aware (16-bit) demosaicing on
// the same mosaic when OpenCV is present.
//
// range(0): 0 chart, 1 random. range(1): worker threads, 0 for the default.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "commands/auto.h"
#include "commands/passes.h"
#include "commands/platform.h"
#include "image/parallel.h"
#include "image/planes.h"
#include "reconstruct/edgeprofile.h"
#include "reconstruct/fixedges.h"
#include "reconstruct/greencopy.h"
#include "reconstruct/greenimprove.h"
#include "reconstruct/rbinterp.h"
#include "tools/lib/consoleplatform.h"

#ifdef ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace orvik;

using NullPlatform = tools::ConsolePlatform;  // spin edits at their defaults

// A colour chart as the sensor sees it: 6 x 4 patches on a dark surround,
// each with a gentle gradient, plus sensor noise; 10-bit values.
void chartmosaic() {
  static const double patches[24][3] = {
      {115, 82, 68},   {194, 150, 130}, {98, 122, 157},  {87, 108, 67},   {133, 128, 177}, {103, 189, 170},
      {214, 126, 44},  {80, 91, 166},   {193, 90, 99},   {94, 60, 108},   {157, 188, 64},  {224, 163, 46},
      {56, 61, 150},   {70, 148, 73},   {175, 54, 60},   {231, 199, 31},  {187, 86, 149},  {8, 133, 161},
      {243, 243, 242}, {200, 200, 200}, {160, 160, 160}, {122, 122, 121}, {85, 85, 85},    {52, 52, 52}};
  std::mt19937 rng(1);
  std::normal_distribution<double> noise(0, 4);
  const int pw = imgwidth / 6, ph = imgheight / 4, margin = 24;
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) {
      const int px = x / pw, py = y / ph;
      const bool inside = px < 6 && py < 4 && x % pw >= margin && y % ph >= margin;
      const int channel = (x % 2 == 0 && y % 2 == 0) ? 0 : (x % 2 == 1 && y % 2 == 1) ? 2 : 1;
      double v = 20;
      if (inside) {
        const double srgb = patches[py * 6 + px][channel] / 255.0;
        const double linear = srgb <= 0.04045 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4);
        v = 40 + 900 * linear * (0.9 + 0.1 * double(x % pw) / pw);
      }
      v += noise(rng);
      ccd(x, y) = std::uint16_t(std::lround(std::fmin(1023, std::fmax(0, v))));
    }
}

void randommosaic() {
  std::mt19937 rng(2);
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) ccd(x, y) = std::uint16_t(rng() % 1024);
}

void loadmosaic(int kind) {
  static int loaded = -1;
  if (loaded == kind) return;
  if (kind == 0)
    chartmosaic();
  else
    randommosaic();
  loaded = kind;
}

void label(benchmark::State& state) {
  state.SetLabel(std::string(state.range(0) == 0 ? "chart" : "random") + ", threads " +
                 std::to_string(state.range(1) == 0 ? workerthreads() : int(state.range(1))));
}

// The five passes as AUTO runs them: the handlers, with their previews.
void BM_FivePasses(benchmark::State& state) {
  loadmosaic(int(state.range(0)));
  setworkerthreads(int(state.range(1)));
  NullPlatform p;
  for (auto _ : state) autopasses(p);
  setworkerthreads(0);
  label(state);
}

// The five sweeps alone, without the previews.
void BM_FiveSweeps(benchmark::State& state) {
  loadmosaic(int(state.range(0)));
  setworkerthreads(int(state.range(1)));
  for (auto _ : state) {
    edgeprofile();
    greencopy();
    greenimprove();
    rbinterp();
    fixedges();
  }
  setworkerthreads(0);
  label(state);
}

// One pass on the planes the passes before it leave; the artifact reduction
// gets its input restored outside the timing, since it works in place.
template <int pass>
void BM_Pass(benchmark::State& state) {
  loadmosaic(int(state.range(0)));
  setworkerthreads(int(state.range(1)));
  edgeprofile();
  greencopy();
  if (pass > 2) greenimprove();
  if (pass > 3) rbinterp();
  std::vector<std::uint16_t> saved;
  if (pass == 4) saved.assign(&rgbplane[0][0], &rgbplane[0][0] + planecells * 3);
  for (auto _ : state) {
    switch (pass) {
      case 0: edgeprofile(); break;
      case 1: greencopy(); break;
      case 2: greenimprove(); break;
      case 3: rbinterp(); break;
      case 4:
        state.PauseTiming();
        std::memcpy(rgbplane, saved.data(), sizeof rgbplane);
        state.ResumeTiming();
        fixedges();
        break;
    }
  }
  setworkerthreads(0);
  label(state);
}

// The first step of the artifact reduction alone: finding the sites that act.
void BM_FixEdgesFind(benchmark::State& state) {
  loadmosaic(int(state.range(0)));
  setworkerthreads(int(state.range(1)));
  edgeprofile();
  int acting = 0;
  for (auto _ : state) benchmark::DoNotOptimize(acting = fixedgesactingsites());
  setworkerthreads(0);
  label(state);
  state.counters["acting"] = acting;
}

#ifdef ORVIK_HAVE_OPENCV
cv::Mat rowmajor(int shift, int type) {
  cv::Mat m(imgheight, imgwidth, type);
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) {
      if (type == CV_8UC1)
        m.at<std::uint8_t>(y, x) = std::uint8_t(std::min(255, ccd(x, y) >> shift));
      else
        m.at<std::uint16_t>(y, x) = ccd(x, y);
    }
  return m;
}

// Red at the top left is OpenCV's BG pattern.
void BM_OpenCVVNG(benchmark::State& state) {
  loadmosaic(int(state.range(0)));
  const cv::Mat src = rowmajor(2, CV_8UC1);
  cv::Mat dst;
  for (auto _ : state) cv::demosaicing(src, dst, cv::COLOR_BayerBG2BGR_VNG);
  state.SetLabel(state.range(0) == 0 ? "chart" : "random");
}

void BM_OpenCVEA(benchmark::State& state) {
  loadmosaic(int(state.range(0)));
  const cv::Mat src = rowmajor(0, CV_16UC1);
  cv::Mat dst;
  for (auto _ : state) cv::demosaicing(src, dst, cv::COLOR_BayerBG2BGR_EA);
  state.SetLabel(state.range(0) == 0 ? "chart" : "random");
}
#endif

void mosaicsandthreads(benchmark::internal::Benchmark* b) {
  for (int kind : {0, 1})
    for (int threads : {0, 1}) b->Args({kind, threads});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The whole sequence at a few worker counts as well, to show the scaling.
void scaling(benchmark::internal::Benchmark* b) {
  for (int kind : {0, 1})
    for (int threads : {0, 1, 2, 4, 8}) b->Args({kind, threads});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_FivePasses)->Apply(scaling);
BENCHMARK(BM_FiveSweeps)->Apply(scaling);
BENCHMARK(BM_Pass<0>)->Name("BM_EdgeProfile")->Apply(mosaicsandthreads);
BENCHMARK(BM_Pass<1>)->Name("BM_GreenCopy")->Apply(mosaicsandthreads);
BENCHMARK(BM_Pass<2>)->Name("BM_GreenImprove")->Apply(mosaicsandthreads);
BENCHMARK(BM_Pass<3>)->Name("BM_RedBlue")->Apply(mosaicsandthreads);
BENCHMARK(BM_Pass<4>)->Name("BM_FixEdges")->Apply(mosaicsandthreads);
BENCHMARK(BM_FixEdgesFind)->Apply(mosaicsandthreads);
#ifdef ORVIK_HAVE_OPENCV
BENCHMARK(BM_OpenCVVNG)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCVEA)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
