// The preview's histogram against the render it follows: every re-render of
// the preview (a spin change, step 8; the "preview" button, step 4) is
// counted for the histogram, which must cost at most a tenth of the render
// (step 1 is the full-size view, counted by the same sweep).
// The colour preview counts as it renders, band by band on the render's own
// workers; BM_rendercounted times one render without and one with the
// counting in turn, and its "cost" counter is the share the counting adds.
// BM_histogram is the counting of a whole bitmap alone (on one worker, as the
// preview window does for a sensor preview), and OpenCV's calcHist over the
// same bitmap is the peer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "colour/histogram.h"
#include "colour/render.h"
#include "commands/rendersettings.h"
#include "commands/preview.h"
#include "image/parallel.h"
#include "image/planes.h"
#include "image/views.h"
#include "tools/lib/consoleplatform.h"

#ifdef ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace orvik;

// Gradients and noise over the whole sensor scale: every branch of the curves.
void setup() {
  static bool done = false;
  if (done) return;
  formcreate(150);
  std::uint32_t seed = 99;
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) {
      seed = seed * 1664525u + 1013904223u;
      std::uint16_t* c = rgb(x, y);
      c[redidx] = std::uint16_t(x * 1000 / imgwidth + (seed >> 26));
      c[greenidx] = std::uint16_t(y * 900 / imgheight + (seed >> 20 & 63));
      c[blueidx] = std::uint16_t((x + y) % 800 + (seed >> 14 & 63));
    }
  done = true;
}

// Args: the preview's step, worker threads (0: all cores).
void BM_previewrender(benchmark::State& state) {
  setup();
  tools::ConsolePlatform p;
  setworkerthreads(int(state.range(1)));
  for (auto _ : state) {
    previewrgb(p, int(state.range(0)));
    benchmark::DoNotOptimize(previewbitmap.pixels.data());
  }
  setworkerthreads(0);
}
BENCHMARK(BM_previewrender)
    ->ArgsProduct({{8, 4}, {1, 2, 4, 0}})
    ->ArgNames({"step", "workers"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// Args: the preview's step, worker threads (0: all cores). Each iteration
// renders the preview once plainly and once counting, in the same process
// on the same workers, so that both see the same load, the plain one first
// in even iterations and second in odd ones, so that neither always follows
// the other (the render after another finds the workers awake and the
// planes in cache). The time reported is the counted render's; "cost%" is
// (sum of counted times - sum of plain times) / sum of plain times.
void BM_rendercounted(benchmark::State& state) {
  setup();
  tools::ConsolePlatform p;
  const int step = int(state.range(0));
  setworkerthreads(int(state.range(1)));
  const Renderer r(readrendersettings(p, SettingsRead::preview));
  Bitmap bm;
  bm.resize(imgwidth / step, imgheight / step);
  Histogram counts;
  using Clock = std::chrono::steady_clock;
  double plain = 0, counted = 0;
  bool plainfirst = true;
  for (auto _ : state) {
    double took[2];  // plain, counted
    for (int k = 0; k < 2; ++k) {
      const bool counting = plainfirst == (k == 1);
      const auto t0 = Clock::now();
      renderview(r, bm, step, bm.width, bm.height, counting ? &counts : nullptr);
      took[counting] = std::chrono::duration<double>(Clock::now() - t0).count();
    }
    plainfirst = !plainfirst;
    benchmark::DoNotOptimize(counts.counts.data());
    plain += took[0];
    counted += took[1];
    state.SetIterationTime(took[1]);
  }
  state.counters["plain_us"] = plain / double(state.iterations()) * 1e6;
  state.counters["cost%"] = (counted - plain) / plain * 100;
  setworkerthreads(0);
}
BENCHMARK(BM_rendercounted)
    ->ArgsProduct({{8, 4, 1}, {1, 2, 4, 0}})
    ->ArgNames({"step", "workers"})
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();

// Args: the preview's step. A whole bitmap counted on one worker.
void BM_histogram(benchmark::State& state) {
  setup();
  tools::ConsolePlatform p;
  previewrgb(p, int(state.range(0)));
  for (auto _ : state) {
    Histogram h = histogramof(previewbitmap);
    benchmark::DoNotOptimize(h.counts.data());
  }
}
BENCHMARK(BM_histogram)->Arg(8)->Arg(4)->ArgName("step")->Unit(benchmark::kMicrosecond)->UseRealTime();

#ifdef ORVIK_HAVE_OPENCV
// The peer: the three channel histograms of the same bitmap (no luminance, no
// clipped counts), on one thread.
void BM_OpenCVcalcHist(benchmark::State& state) {
  setup();
  tools::ConsolePlatform p;
  previewrgb(p, int(state.range(0)));
  const cv::Mat bgr(previewbitmap.height, previewbitmap.width, CV_8UC3, previewbitmap.pixels.data());
  const int defaultthreads = cv::getNumThreads();
  cv::setNumThreads(1);
  const int size = 256;
  const float range[] = {0, 256};
  const float* ranges[] = {range};
  cv::Mat hist[3];
  for (auto _ : state) {
    for (int c = 0; c < 3; ++c) cv::calcHist(&bgr, 1, &c, cv::Mat(), hist[c], 1, &size, ranges);
    benchmark::DoNotOptimize(hist[2].data);
  }
  cv::setNumThreads(defaultthreads);
}
BENCHMARK(BM_OpenCVcalcHist)->Arg(8)->Arg(4)->ArgName("step")->Unit(benchmark::kMicrosecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
