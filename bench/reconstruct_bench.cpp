// The five reconstruction passes of the automatic development, together and
// one by one, on the built-in test chart (as orvik-mkraw writes it and the
// open corrects it), on a random-content mosaic and on a simpler colour chart,
// beside OpenCV's VNG (8-bit, the mosaic divided by 4) and edge-aware
// (16-bit) demosaicing on the same mosaic when OpenCV is present.
//
// BM_Preview times the step-8 preview that ends a pass, on the planes the
// green copy, the green improvement and the red and blue interpolation leave;
// BM_EdgeProfileBaseline the edge profile built for the baseline instruction
// set.
//
// range(0): 0 colour chart, 1 random, 2 built-in chart. range(1): worker
// threads, 0 for the default. Pin the run to as many cores as workers:
//   flock /tmp/orvik-bench.lock taskset -c 9 build/bench/reconstruct_bench --benchmark_filter='/1/real'
//   flock /tmp/orvik-bench.lock taskset -c 9-10 build/bench/reconstruct_bench --benchmark_filter='/2/real'
// VNG is single-threaded in every run (OpenCV's own threads are set to 1).
//
// With oneTBB present, BM_SchedulerPool and BM_SchedulerTbb run the same
// column sweep (the edge profile's line measure at every site of a column)
// through parallelblocks and through tbb::parallel_for, to compare the two
// schedulers at a few worker counts, including more workers than cores.
#include <benchmark/benchmark.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "colour/render.h"
#include "commands/auto.h"
#include "commands/passes.h"
#include "commands/platform.h"
#include "commands/preview.h"
#include "image/parallel.h"
#include "image/planes.h"
#include "rawinput/offset.h"
#include "reconstruct/edgeprofile.h"
#include "reconstruct/fixedges.h"
#include "reconstruct/greencopy.h"
#include "reconstruct/greenimprove.h"
#include "reconstruct/rbinterp.h"
#include "tools/lib/chart.h"
#include "tools/lib/consoleplatform.h"

#ifdef ORVIK_HAVE_OPENCV
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#endif
#ifdef ORVIK_HAVE_TBB
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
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

// The built-in chart as the open leaves it: decoded values, offset corrected.
void builtinchart() {
  const std::vector<std::uint16_t> chart = tools::makechart();
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) ccd(x, y) = chart[std::size_t(y) * imgwidth + x];
  offsetcorrect();
}

void loadmosaic(int kind) {
  static int loaded = -1;
  if (loaded == kind) return;
  if (kind == 0)
    chartmosaic();
  else if (kind == 1)
    randommosaic();
  else
    builtinchart();
  loaded = kind;
}

const char* mosaicname(std::int64_t kind) { return kind == 0 ? "colour chart" : kind == 1 ? "random" : "built-in chart"; }

void label(benchmark::State& state) {
  state.SetLabel(std::string(mosaicname(state.range(0))) + ", threads " +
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

// The edge profile built for the baseline instruction set, beside BM_EdgeProfile
// (the best this processor runs).
void BM_EdgeProfileBaseline(benchmark::State& state) {
  loadmosaic(int(state.range(0)));
  setworkerthreads(int(state.range(1)));
  useedgekernel(Isa::baseline);
  for (auto _ : state) edgeprofile();
  useedgekernel(Isa::automatic);
  setworkerthreads(0);
  label(state);
}

// The preview that ends a pass, previewrgb(8), on the colour plane as the
// pass before leaves it: range(2) 0 after the green copy (every site the
// preview reads is still 0), 1 after the red and blue interpolation, 2 after
// the green improvement (the sites it reads hold a green alone).
void previewplanes(const benchmark::State& state) {
  loadmosaic(int(state.range(0)));
  setworkerthreads(int(state.range(1)));
  edgeprofile();
  greencopy();
  if (state.range(2) >= 1) greenimprove();
  if (state.range(2) == 1) rbinterp();
}

void BM_Preview(benchmark::State& state) {
  previewplanes(state);
  NullPlatform p;
  for (auto _ : state) previewrgb(p, 8);
  setworkerthreads(0);
  label(state);
}

// The first step of the artifact reduction alone: finding the sites that act
// (on one worker whatever range(1) says: the pass finds each band's actions
// on the worker that visits it).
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
  cv::setNumThreads(1);
  const cv::Mat src = rowmajor(2, CV_8UC1);
  cv::Mat dst;
  for (auto _ : state) cv::demosaicing(src, dst, cv::COLOR_BayerBG2BGR_VNG);
  state.SetLabel(mosaicname(state.range(0)));
}

void BM_OpenCVEA(benchmark::State& state) {
  loadmosaic(int(state.range(0)));
  cv::setNumThreads(1);
  const cv::Mat src = rowmajor(0, CV_16UC1);
  cv::Mat dst;
  for (auto _ : state) cv::demosaicing(src, dst, cv::COLOR_BayerBG2BGR_EA);
  state.SetLabel(mosaicname(state.range(0)));
}
#endif

// One column of the scheduler comparison: the line measure along both
// directions at every refined site, a column's worth of real kernel work.
int linecolumn(int x) {
  int sum = 0;
  for (int y = 3; y <= imgheight - 3; ++y) sum += lineedge(x, y, 0).code + lineedge(x, y, 1).code;
  return sum;
}

void BM_SchedulerPool(benchmark::State& state) {
  loadmosaic(2);
  const int workers = int(state.range(0));
  std::vector<int> sums(imgwidth);
  for (auto _ : state)
    parallelblocks(3, imgwidth - 2, 24, [&](int first, int last) {
      for (int x = first; x < last; ++x) sums[x] = linecolumn(x);
    }, workers);
  benchmark::DoNotOptimize(sums.data());
  state.SetLabel("workers " + std::to_string(workers));
}

#ifdef ORVIK_HAVE_TBB
void BM_SchedulerTbb(benchmark::State& state) {
  loadmosaic(2);
  const int workers = int(state.range(0));
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, workers);
  std::vector<int> sums(imgwidth);
  for (auto _ : state)
    tbb::parallel_for(tbb::blocked_range<int>(3, imgwidth - 2, 24), [&](const tbb::blocked_range<int>& r) {
      for (int x = r.begin(); x < r.end(); ++x) sums[x] = linecolumn(x);
    });
  benchmark::DoNotOptimize(sums.data());
  state.SetLabel("workers " + std::to_string(workers));
}
#endif

// Every pass and the whole sequence at 1, 2 and 4 workers and the default.
void scaling(benchmark::internal::Benchmark* b) {
  for (int kind : {2, 1, 0})
    for (int threads : {1, 2, 4, 0}) b->Args({kind, threads});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_FivePasses)->Apply(scaling);
BENCHMARK(BM_FiveSweeps)->Apply(scaling);
BENCHMARK(BM_Pass<0>)->Name("BM_EdgeProfile")->Apply(scaling);
BENCHMARK(BM_Pass<1>)->Name("BM_GreenCopy")->Apply(scaling);
BENCHMARK(BM_Pass<2>)->Name("BM_GreenImprove")->Apply(scaling);
BENCHMARK(BM_Pass<3>)->Name("BM_RedBlue")->Apply(scaling);
BENCHMARK(BM_Pass<4>)->Name("BM_FixEdges")->Apply(scaling);
BENCHMARK(BM_FixEdgesFind)->Apply(scaling);
BENCHMARK(BM_EdgeProfileBaseline)->Apply(scaling);
BENCHMARK(BM_Preview)
    ->ArgsProduct({{2}, {1, 2, 4, 0}, {0, 2, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#ifdef ORVIK_HAVE_OPENCV
BENCHMARK(BM_OpenCVVNG)->Arg(2)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCVEA)->Arg(2)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
BENCHMARK(BM_SchedulerPool)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef ORVIK_HAVE_TBB
BENCHMARK(BM_SchedulerTbb)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// The three passes after the green copy as AUTO runs them, sweeps only: the
// green improvement, the red and blue interpolation and the artifact
// reduction, whose input is restored outside the timing.
void BM_ImproveToArtifacts(benchmark::State& state) {
  loadmosaic(int(state.range(0)));
  setworkerthreads(int(state.range(1)));
  edgeprofile();
  greencopy();
  const std::vector<std::uint16_t> copied(&rgbplane[0][0], &rgbplane[0][0] + planecells * 3);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(rgbplane, copied.data(), sizeof rgbplane);
    state.ResumeTiming();
    greenimprove();
    rbinterp();
    fixedges();
  }
  setworkerthreads(0);
  label(state);
}

#if defined(__SSE2__)
// The floor under the red and blue interpolation: its 66 MB of ratio cells
// streamed to memory with nothing computed, over the same blocks of columns
// on the same workers.
void BM_RatioPlaneStores(benchmark::State& state) {
  const int threads = int(state.range(1));
  for (auto _ : state)
    parallelblocks(0, imgwidth, 24, [](int first, int last) {
      const __m128d cell = _mm_set_pd(0.5, 1.5);
      for (int x = first; x < last; ++x)
        for (int y = 0; y < imgheight; ++y) _mm_stream_pd(ratio(x, y), cell);
      _mm_sfence();
    }, threads);
  state.SetLabel("threads " + std::to_string(threads == 0 ? workerthreads() : threads));
}
BENCHMARK(BM_RatioPlaneStores)->Args({0, 1})->Args({0, 2})->Args({0, 4})->Args({0, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

BENCHMARK(BM_ImproveToArtifacts)->Apply(scaling);

// The red and blue interpolation by build, on the colour chart: the plain
// rules site by site (0), the baseline vector build (1) and the AVX2 one (2).
void BM_RedBlueBuild(benchmark::State& state) {
  loadmosaic(0);
  setworkerthreads(int(state.range(1)));
  edgeprofile();
  greencopy();
  greenimprove();
  const Isa code[] = {Isa::plain, Isa::baseline, Isa::avx2};
  for (auto _ : state) rbinterp(code[state.range(0)]);
  setworkerthreads(0);
  state.SetLabel(std::string(isaname(code[state.range(0)])) +
                 ", threads " + std::to_string(state.range(1) == 0 ? workerthreads() : int(state.range(1))));
}
BENCHMARK(BM_RedBlueBuild)
    ->ArgsProduct({{0, 1, 2}, {1, 2, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The green improvement as AUTO runs it: right after the green copy, whose
// stores bypass the caches, so that the colour plane comes from memory (run
// outside the timing), by build: the rule site by site (0), the baseline
// vector build (1), the AVX2 one (2) and the best this processor runs (3).
void BM_GreenImproveAfterCopy(benchmark::State& state) {
  loadmosaic(int(state.range(0)));
  setworkerthreads(int(state.range(1)));
  edgeprofile();
  const Isa code[] = {Isa::plain, Isa::baseline, Isa::avx2, Isa::automatic};
  usegreenkernel(code[state.range(2)]);
  for (auto _ : state) {
    state.PauseTiming();
    greencopy();
    state.ResumeTiming();
    greenimprove();
  }
  usegreenkernel(Isa::automatic);
  setworkerthreads(0);
  const char* name[] = {"plain", "baseline", "avx2", "best"};
  state.SetLabel(std::string(mosaicname(state.range(0))) + ", " + name[state.range(2)] + ", threads " +
                 std::to_string(state.range(1) == 0 ? workerthreads() : int(state.range(1))));
}
BENCHMARK(BM_GreenImproveAfterCopy)
    ->ArgsProduct({{2, 0}, {1, 2, 4, 0}, {3, 0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#if defined(__SSE2__)
// BM_Preview with the colour plane out of every cache, as AUTO meets it (the
// pass before wrote it past the caches, or another image used it last):
// every line of the plane flushed outside the timing.
void BM_PreviewCold(benchmark::State& state) {
  previewplanes(state);
  NullPlatform p;
  const char* plane = reinterpret_cast<const char*>(rgbplane);
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t b = 0; b < sizeof rgbplane; b += 64) _mm_clflush(plane + b);
    _mm_mfence();
    state.ResumeTiming();
    previewrgb(p, 8);
  }
  setworkerthreads(0);
  label(state);
  // The share of pixels the filtered kernel sent back to renderpixel (-1: no kernel).
  state.counters["exact_share"] = double(lastrenderrecomputed()) / ((imgwidth / 8) * (imgheight / 8));
}
BENCHMARK(BM_PreviewCold)
    ->ArgsProduct({{2}, {1, 2, 4}, {0, 2, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.2);

// BM_FixEdges with its planes out of every cache, as AUTO meets them after the
// red and blue interpolation has streamed its 66 MB of ratios: the colour
// plane restored and both planes flushed outside the timing.
void BM_FixEdgesCold(benchmark::State& state) {
  loadmosaic(int(state.range(0)));
  setworkerthreads(int(state.range(1)));
  edgeprofile();
  greencopy();
  greenimprove();
  rbinterp();
  const std::vector<std::uint16_t> saved(&rgbplane[0][0], &rgbplane[0][0] + planecells * 3);
  auto flush = [](const void* at, std::size_t size) {
    for (std::size_t b = 0; b < size; b += 64) _mm_clflush(static_cast<const char*>(at) + b);
  };
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(rgbplane, saved.data(), sizeof rgbplane);
    flush(rgbplane, sizeof rgbplane);
    flush(pairplane, sizeof pairplane);
    _mm_mfence();
    state.ResumeTiming();
    fixedges();
  }
  setworkerthreads(0);
  label(state);
}
BENCHMARK(BM_FixEdgesCold)->ArgsProduct({{2, 1, 0}, {1, 2, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// The red and blue interpolation as AUTO meets it: the three passes before
// it run outside the timing each time, so that the caches hold what they
// leave (range(2) 0), or with every line of the planes it reads flushed
// besides (1). BM_RedBlue repeats the pass on its own output's caches.
void BM_RedBlueAfterImprove(benchmark::State& state) {
  loadmosaic(int(state.range(0)));
  setworkerthreads(int(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    edgeprofile();
    greencopy();
    greenimprove();
#if defined(__SSE2__)
    if (state.range(2) == 1) {
      for (const auto& [plane, bytes] : {std::pair<const void*, std::size_t>{rgbplane, sizeof rgbplane},
                                         {ccdplane, sizeof ccdplane}, {pairplane, sizeof pairplane},
                                         {ratioplane, sizeof ratioplane}})
        for (std::size_t b = 0; b < bytes; b += 64) _mm_clflush(static_cast<const char*>(plane) + b);
      _mm_mfence();
    }
#endif
    state.ResumeTiming();
    rbinterp();
  }
  setworkerthreads(0);
  state.SetLabel(std::string(mosaicname(state.range(0))) + (state.range(2) ? ", flushed" : "") + ", threads " +
                 std::to_string(state.range(1) == 0 ? workerthreads() : int(state.range(1))));
}
BENCHMARK(BM_RedBlueAfterImprove)
    ->ArgsProduct({{2}, {1, 2, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// The copy greens handler in its parts, at the worker counts of the others:
// range(2) 0 the copy alone, 1 the step-8 preview it ends with alone (one
// colour for every pixel, drawn on one thread), 2 the handler as AUTO runs it,
// 3 an empty parallelfor over the copy's range (the pool's wake-up and join),
// 4 the copy after the colour plane is cleared on all workers in 1 MB blocks
// (untimed), as orvik-develop does before each file, 5 the same clearing alone.
// As orvik-develop clears the planes before each file.
void clearcolourplane() { parallelzero(rgbplane, sizeof rgbplane); }

void BM_CopyGreensParts(benchmark::State& state) {
  loadmosaic(int(state.range(0)));
  setworkerthreads(int(state.range(1)));
  edgeprofile();
  greencopy();
  NullPlatform p;
  const int units = imgwidth * planeheight / 32;
  for (auto _ : state) {
    switch (state.range(2)) {
      case 0: greencopy(); break;
      case 1: previewrgbuniform(p, 8, 0, 0, 0); break;
      case 2: Button6Click(p); break;
      case 3: parallelfor(0, units, [](int first, int last) { benchmark::DoNotOptimize(first + last); }); break;
      case 4:
        state.PauseTiming();
        clearcolourplane();
        state.ResumeTiming();
        greencopy();
        break;
      case 5: clearcolourplane(); break;
    }
  }
  setworkerthreads(0);
  label(state);
}
BENCHMARK(BM_CopyGreensParts)
    ->ArgsProduct({{2}, {1, 2}, {0, 1, 2, 3, 4, 5}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The copy greens handler's parts where AUTO runs them, after the edge
// profile's handler and before the green improvement's: counters copy,
// preview and edge (ms, medians over the iterations) beside the whole
// sequence's time. range(2) 1: each sequence after what orvik-develop does
// before a file: the mosaic written again on one thread (as the decoder does)
// and the colour plane cleared on all workers; 2: all four planes cleared.
void BM_CopyGreensInAuto(benchmark::State& state) {
  loadmosaic(int(state.range(0)));
  setworkerthreads(int(state.range(1)));
  NullPlatform p;
  std::vector<double> copy, preview, edge;
  const auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
  const std::vector<std::uint16_t> mosaic(ccdplane, ccdplane + planecells);
  for (auto _ : state) {
    if (state.range(2) >= 1) {
      clearcolourplane();
      if (state.range(2) == 2) {
        parallelzero(ccdplane, sizeof ccdplane);
        parallelzero(ratioplane, sizeof ratioplane);
        parallelzero(pairplane, sizeof pairplane);
      }
      std::memcpy(ccdplane, mosaic.data(), sizeof ccdplane);
    }
    const auto t0 = std::chrono::steady_clock::now();
    greenedgeClick(p);
    const auto t1 = std::chrono::steady_clock::now();
    greencopy();
    const auto t2 = std::chrono::steady_clock::now();
    previewrgbuniform(p, 8, 0, 0, 0);
    const auto t3 = std::chrono::steady_clock::now();
    newgreenClick(p);
    CalcRB2Click(p);
    fixedgesClick(p);
    edge.push_back(ms(t0, t1));
    copy.push_back(ms(t1, t2));
    preview.push_back(ms(t2, t3));
  }
  const auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  state.counters["edge"] = median(edge);
  state.counters["copy"] = median(copy);
  state.counters["preview"] = median(preview);
  setworkerthreads(0);
  label(state);
}
BENCHMARK(BM_CopyGreensInAuto)->ArgsProduct({{2}, {1, 2}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();
