// Raw decoding against libjpeg-turbo reading the same entropy-coded data
// (bench/jpegpeer.h). The setup checks that libjpeg's coefficients give back
// the very mosaic, so both sides do the same work. Compare the medians of Decode/* with Libjpeg/*, and of
// Open/N (the whole open on the file: decode, offset correction and sensor
// preview, on N workers; 0: all) with LibjpegFile, which reads the same
// stream from a file. Pin the process (taskset) to N cores for Open/N.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "image/parallel.h"
#include "image/planes.h"
#include "commands/platform.h"
#include "rawinput/decoder.h"
#include "commands/open.h"
#include "rawinput/rawencoder.h"
#include "rawinput/tables.h"
#include "tools/lib/chart.h"
#include "tools/lib/consoleplatform.h"
#include "bench/jpegpeer.h"

namespace {

using namespace orvik;
using namespace orvik::bench;

constexpr int set = 2;

struct Sample {
  std::vector<std::uint16_t> mosaic;
  std::vector<std::uint8_t> raw;   // header and stream
  std::vector<std::uint8_t> jpeg;  // the same stream as a baseline JPEG
};

Sample makesample(std::vector<std::uint16_t> mosaic, const char* name) {
  Sample s;
  s.mosaic = std::move(mosaic);
  if (!encoderaw(s.mosaic, set, s.raw)) throw std::runtime_error("cannot encode");
  s.jpeg = wrapasjpeg(s.raw, set);
  std::vector<std::uint16_t> back;
  if (!readcoefficients(s.jpeg, &back) || back != s.mosaic)
    throw std::runtime_error(std::string(name) + ": libjpeg read other data");
  return s;
}

const Sample& chart() {
  static const Sample s = makesample(tools::makechart(), "chart");
  return s;
}

const Sample& randomcontent() {
  static const Sample s = [] {
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> dist(0, 1023);
    std::vector<std::uint16_t> m(rawvalues);
    for (auto& v : m) v = std::uint16_t(dist(rng));
    return makesample(std::move(m), "random");
  }();
  return s;
}

// One attempt from memory: trees, header, first fill, block loop; the fast
// loop on state.range(0) workers (0: all).
void decode(benchmark::State& state, const Sample& s, bool fast) {
  const int workers = fast ? int(state.range(0)) : 1;
  int used = 1;
  for (auto _ : state) {
    auto dec = std::make_unique<Decoder>();
    dec->buildtrees(tableset(set));
    dec->source().openmemory(s.raw.data(), s.raw.size());
    dec->skipheader();
    dec->fillbits();
    const DecodeResult r = fast ? dec->blockloopfast({.workers = workers}) : dec->blockloop();
    if (!r.ok()) state.SkipWithError("decode failed");
    used = r.workers;
    benchmark::DoNotOptimize(ccdplane[cellindex(2375, 1727)]);
  }
  state.counters["workers"] = used;
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(s.raw.size()));
}

void libjpeg(benchmark::State& state, const Sample& s) {
  for (auto _ : state)
    if (!readcoefficients(s.jpeg, nullptr)) state.SkipWithError("libjpeg failed");
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(s.raw.size()));
}

std::filesystem::path tempfile(const std::vector<std::uint8_t>& bytes, const char* ext) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("orvik-decode-bench-" + std::to_string(::getpid()) + ext);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

// The peer on the file: open, read the coefficients, close.
void libjpegfile(benchmark::State& state, const Sample& s) {
  const auto path = tempfile(s.jpeg, ".jpg");
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
      state.SkipWithError("cannot open");
      break;
    }
    if (!readcoefficients(s.jpeg, nullptr, f)) state.SkipWithError("libjpeg failed");
    std::fclose(f);
  }
  std::filesystem::remove(path);
}

// The whole open command on the file (attempts, offset correction, sensor
// preview) on state.range(0) workers, 0 for all.
void openfile(benchmark::State& state, const Sample& s) {
  formcreate(150);
  setworkerthreads(int(state.range(0)));
  const auto path = tempfile(s.raw, ".crw");
  for (auto _ : state) {
    tools::ConsolePlatform p;
    if (!openraw(p, path.string())) state.SkipWithError("open failed");
  }
  state.counters["workers"] = workerthreads();
  setworkerthreads(0);
  std::filesystem::remove(path);
}

void BM_Decode_chart(benchmark::State& s) { decode(s, chart(), true); }
void BM_Libjpeg_chart(benchmark::State& s) { libjpeg(s, chart()); }
void BM_Decode_random(benchmark::State& s) { decode(s, randomcontent(), true); }
void BM_Libjpeg_random(benchmark::State& s) { libjpeg(s, randomcontent()); }
void BM_DecodeTreeWalk_chart(benchmark::State& s) { decode(s, chart(), false); }
void BM_Open_chart(benchmark::State& s) { openfile(s, chart()); }
void BM_LibjpegFile_chart(benchmark::State& s) { libjpegfile(s, chart()); }
void BM_Open_random(benchmark::State& s) { openfile(s, randomcontent()); }
void BM_LibjpegFile_random(benchmark::State& s) { libjpegfile(s, randomcontent()); }

#define ORVIK_DECODE_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true)
#define ORVIK_WORKERS(fn) ORVIK_DECODE_BENCH(fn)->UseRealTime()->Arg(1)->Arg(2)->Arg(4)->Arg(0)
ORVIK_WORKERS(BM_Decode_chart);
ORVIK_DECODE_BENCH(BM_Libjpeg_chart);
ORVIK_WORKERS(BM_Decode_random);
ORVIK_DECODE_BENCH(BM_Libjpeg_random);
ORVIK_DECODE_BENCH(BM_DecodeTreeWalk_chart);
ORVIK_WORKERS(BM_Open_chart);
ORVIK_DECODE_BENCH(BM_LibjpegFile_chart);
ORVIK_WORKERS(BM_Open_random);
ORVIK_DECODE_BENCH(BM_LibjpegFile_random);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
