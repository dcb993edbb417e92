// The worker pool's own cost, and the write bandwidth under the green copy.
//
// BM_EmptyParallelfor / BM_EmptyParallelblocks: a section with nothing to do,
// back to back (workers that were just busy). BM_WakeAfterIdle: the same
// after the caller worked alone for range(1) microseconds, as between the
// passes of the automatic development, where workers may have gone to sleep.
// BM_ReadAfterWrite: a plane read by the core that wrote it, by another, or
// from memory. BM_PlaneWrite: the colour plane's 24.6 MB written by memset
// (cached stores) and by streaming stores, split over the workers as the
// green copy splits it, beside BM_GreenCopy itself: whether the copy is bound
// by the memory's write bandwidth.
//
// range(0): workers. Pin the run to as many cores as workers:
//   flock /tmp/orvik-bench.lock taskset -c 9-10 build/bench/pool_bench --benchmark_filter='/2'
#include <benchmark/benchmark.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "image/parallel.h"
#include "image/planes.h"
#include "reconstruct/greencopy.h"

namespace {

using namespace orvik;

void BM_EmptyParallelfor(benchmark::State& state) {
  const int workers = int(state.range(0));
  for (auto _ : state) parallelfor(0, workers, [](int, int) {}, workers);
  state.SetLabel("workers " + std::to_string(workers));
}

void BM_EmptyParallelblocks(benchmark::State& state) {
  const int workers = int(state.range(0));
  for (auto _ : state) parallelblocks(0, 4 * workers, 1, [](int, int) {}, workers);
  state.SetLabel("workers " + std::to_string(workers));
}

// The caller computes alone for a while (not sleeping: its core stays busy),
// then opens an empty section; only the section is timed.
void BM_WakeAfterIdle(benchmark::State& state) {
  const int workers = int(state.range(0));
  const auto idle = std::chrono::microseconds(state.range(1));
  for (auto _ : state) {
    const auto until = std::chrono::steady_clock::now() + idle;
    while (std::chrono::steady_clock::now() < until) {
    }
    const auto start = std::chrono::steady_clock::now();
    parallelfor(0, workers, [](int, int) {}, workers);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetLabel("workers " + std::to_string(workers) + ", idle " + std::to_string(state.range(1)) + " us");
}

// The colour plane zeroed by memset or by streaming stores, in 64-byte lines
// split over the workers.
void writeplane(bool stream, int workers) {
  char* plane = reinterpret_cast<char*>(rgbplane);
  parallelfor(0, int(sizeof rgbplane / 64), [&](int first, int last) {
    char* p = plane + std::size_t(first) * 64;
    const std::size_t n = std::size_t(last - first) * 64;
#if defined(__SSE2__)
    if (stream) {
      const __m128i zero = _mm_setzero_si128();
      for (std::size_t k = 0; k < n; k += 16) _mm_stream_si128(reinterpret_cast<__m128i*>(p + k), zero);
      _mm_sfence();
      return;
    }
#endif
    std::memset(p, 0, n);
  }, workers);
}

// range(1): 0 memset, 1 streaming stores.
void BM_PlaneWrite(benchmark::State& state) {
  const int workers = int(state.range(0));
  const bool stream = state.range(1) == 1;
  for (auto _ : state) writeplane(stream, workers);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(sizeof rgbplane));
  state.SetLabel(std::string(stream ? "streaming stores" : "memset") + ", workers " + std::to_string(workers));
}

// The same three writes as the automatic development meets them: the caches
// full of other data (66 MB written just before, as the ratio plane is), each run
// timed alone. range(1): 0 memset, 1 streaming stores, 2 the green copy.
void BM_PlaneWriteCold(benchmark::State& state) {
  const int workers = int(state.range(0));
  const int kind = int(state.range(1));
  static std::vector<char> flush(std::size_t(66) << 20);  // as large as the ratio plane
  setworkerthreads(workers);
  for (auto _ : state) {
    parallelfor(0, int(flush.size() >> 20), [&](int first, int last) {
      std::memset(flush.data() + (std::size_t(first) << 20), 1, std::size_t(last - first) << 20);
    }, workers);
    const auto start = std::chrono::steady_clock::now();
    if (kind == 2) {
      greencopy();
    } else {
      writeplane(kind == 1, workers);
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  setworkerthreads(0);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(sizeof rgbplane));
  state.SetLabel(std::string(kind == 0 ? "memset" : kind == 1 ? "streaming stores" : "green copy") + ", workers " +
                 std::to_string(workers) + ", caches cold");
}

void BM_GreenCopy(benchmark::State& state) {
  setworkerthreads(int(state.range(0)));
  for (auto _ : state) greencopy();
  setworkerthreads(0);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(sizeof rgbplane));
  state.SetLabel("workers " + std::to_string(state.range(0)));
}

// The edge plane's 8.2 MB written by the caller, then read back (timed alone)
// by the caller itself (range(0) 0), by the pool's first worker (1), or by
// the caller after the lines went out to memory (2): what a pass pays for
// reading what the pass before left in another core's caches. Run on two
// cores: taskset -c 9-10.
void BM_ReadAfterWrite(benchmark::State& state) {
  const int who = int(state.range(0));
  char* plane = reinterpret_cast<char*>(pairplane);
  constexpr std::size_t bytes = sizeof pairplane / 256 * 256;
  std::uint64_t sum = 0;
  int round = 0;
  for (auto _ : state) {
    std::memset(plane, ++round, bytes);
#if defined(__SSE2__)
    if (who == 2) {
      for (std::size_t b = 0; b < bytes; b += 64) _mm_clflush(plane + b);
      _mm_mfence();
    }
#endif
    std::atomic<bool> started{false};
    double seconds = 0;
    // The caller's chunk waits for the worker's to start, so that it cannot
    // take that chunk over.
    parallelfor(0, 2, [&](int i, int) {
      if (i == 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!started.load() && std::chrono::steady_clock::now() < until) {
        }
      } else {
        started.store(true);
      }
      if ((i == 1) != (who == 1)) return;
      const auto start = std::chrono::steady_clock::now();
      // One word of every line: the lines' transfer, not the adding, is timed.
      std::uint64_t s[4] = {};
      for (std::size_t b = 0; b < bytes; b += 256)
        for (int k = 0; k < 4; ++k) {
          std::uint64_t v;
          std::memcpy(&v, plane + b + 64 * k, 8);
          s[k] += v;
        }
      sum += s[0] + s[1] + s[2] + s[3];
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }, 2);
    state.SetIterationTime(seconds);
  }
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
  state.SetLabel(who == 0 ? "read by the writer" : who == 1 ? "read by another core" : "read from memory");
}

void workers(benchmark::internal::Benchmark* b) {
  for (int n : {1, 2, 4, 15}) b->Arg(n);
  b->Unit(benchmark::kMicrosecond)->UseRealTime();
}

BENCHMARK(BM_EmptyParallelfor)->Apply(workers);
BENCHMARK(BM_EmptyParallelblocks)->Apply(workers);
BENCHMARK(BM_WakeAfterIdle)->ArgsProduct({{2, 4, 15}, {20, 1000}})->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_PlaneWrite)->ArgsProduct({{1, 2, 4, 15}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlaneWriteCold)->ArgsProduct({{1, 2, 4, 15}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ReadAfterWrite)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_GreenCopy)->Arg(1)->Arg(2)->Arg(4)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
