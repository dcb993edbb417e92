// Raw decoding against libjpeg-turbo reading the same entropy-coded data.
//
// The raw stream is baseline entropy coding of one 2376 x 1728 component
// (297 x 216 blocks of 8 x 8): wrapped in SOI, DQT, SOF0, the set's two
// tables as DHT (the first without its FF symbol, the second without its two
// trailing FF bytes), SOS and EOI, jpeg_read_coefficients reads it. The setup
// checks that libjpeg's coefficients give back the very mosaic, so both sides
// do the same work. Compare the medians of Decode/* with Libjpeg/*.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>

#include "image/planes.h"
#include "commands/platform.h"
#include "rawinput/decoder.h"
#include "commands/open.h"
#include "rawinput/rawencoder.h"
#include "rawinput/tables.h"
#include "tools/lib/chart.h"
#include "tools/lib/consoleplatform.h"

namespace {

using namespace orvik;

constexpr int set = 2;

struct Sample {
  std::vector<std::uint16_t> mosaic;
  std::vector<std::uint8_t> raw;   // header and stream
  std::vector<std::uint8_t> jpeg;  // the same stream as a baseline JPEG
};

void putword(std::vector<std::uint8_t>& out, int v) {
  out.push_back(std::uint8_t(v >> 8));
  out.push_back(std::uint8_t(v));
}

std::vector<std::uint8_t> wrapasjpeg(const std::vector<std::uint8_t>& raw) {
  const TableSet& t = tableset(set);
  std::vector<std::uint8_t> j = {0xFF, 0xD8};
  // DQT: table 0, 8-bit, all ones (never used by the coefficient reader).
  j.insert(j.end(), {0xFF, 0xDB});
  putword(j, 2 + 1 + 64);
  j.push_back(0x00);
  j.insert(j.end(), 64, 1);
  // SOF0: 8-bit, 1728 lines of 2376, one component, 1x1, table 0.
  j.insert(j.end(), {0xFF, 0xC0});
  putword(j, 8 + 3);
  j.push_back(8);
  putword(j, imgheight);
  putword(j, imgwidth);
  j.insert(j.end(), {1, 1, 0x11, 0});
  // DHT: the first table as DC 0 without FF (its last, longest code), the
  // second as AC 0 without the trailing bytes.
  std::uint8_t dc[29];
  std::copy(t.first.begin(), t.first.end(), dc);
  int longest = 15;
  while (dc[longest] == 0) --longest;
  --dc[longest];
  j.insert(j.end(), {0xFF, 0xC4});
  putword(j, 2 + 1 + 16 + 12);
  j.push_back(0x00);
  j.insert(j.end(), dc, dc + 16 + 12);
  j.insert(j.end(), {0xFF, 0xC4});
  putword(j, 2 + 1 + 16 + 162);
  j.push_back(0x10);
  j.insert(j.end(), t.second.begin(), t.second.begin() + 16 + 162);
  // SOS: one component, tables 0/0, spectral 0..63.
  j.insert(j.end(), {0xFF, 0xDA});
  putword(j, 6 + 2);
  j.insert(j.end(), {1, 1, 0x00, 0, 63, 0});
  j.insert(j.end(), raw.begin() + rawheaderbytes, raw.end());
  j.insert(j.end(), {0xFF, 0xD9});
  return j;
}

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void onerror(j_common_ptr c) {
  char text[JMSG_LENGTH_MAX];
  c->err->format_message(c, text);
  std::fprintf(stderr, "libjpeg: %s\n", text);
  std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1);
}

// Reads the coefficients; with check, rebuilds the mosaic from them.
bool readcoefficients(const std::vector<std::uint8_t>& jpeg, const std::vector<std::uint16_t>* check) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = onerror;
  jpeg_create_decompress(&cinfo);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
  jpeg_read_header(&cinfo, TRUE);
  jvirt_barray_ptr* coefs = jpeg_read_coefficients(&cinfo);
  bool ok = err.mgr.num_warnings == 0;
  if (check) {
    // Zig-zag position -> natural position: the raw's difference i is the
    // coefficient libjpeg stores at natural[i].
    static constexpr int natural[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                        12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                        35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                        58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    std::int64_t n = 0;
    std::int32_t base[2] = {0, 0};
    for (JDIMENSION row = 0; row < cinfo.comp_info[0].height_in_blocks && ok; ++row) {
      JBLOCKARRAY blocks = cinfo.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&cinfo), coefs[0], row, 1, FALSE);
      for (JDIMENSION b = 0; b < cinfo.comp_info[0].width_in_blocks && ok; ++b)
        for (int i = 0; i < 64; ++i, ++n) {
          if (n % imgwidth == 0) base[0] = base[1] = 512;
          base[i & 1] += blocks[0][b][natural[i]];
          ok = ok && std::uint16_t(base[i & 1]) == (*check)[n];
        }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return ok;
}

Sample makesample(std::vector<std::uint16_t> mosaic, const char* name) {
  Sample s;
  s.mosaic = std::move(mosaic);
  if (!encoderaw(s.mosaic, set, s.raw)) throw std::runtime_error("cannot encode");
  s.jpeg = wrapasjpeg(s.raw);
  if (!readcoefficients(s.jpeg, &s.mosaic)) throw std::runtime_error(std::string(name) + ": libjpeg read other data");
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

// One attempt from memory: trees, header, first fill, block loop.
void decode(benchmark::State& state, const Sample& s, bool fast) {
  for (auto _ : state) {
    auto dec = std::make_unique<Decoder>();
    dec->buildtrees(tableset(set));
    dec->source().openmemory(s.raw.data(), s.raw.size());
    dec->skipheader();
    dec->fillbits();
    const DecodeResult r = fast ? dec->blockloopfast() : dec->blockloop();
    if (!r.ok()) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(ccdplane[cellindex(2375, 1727)]);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(s.raw.size()));
}

void libjpeg(benchmark::State& state, const Sample& s) {
  for (auto _ : state)
    if (!readcoefficients(s.jpeg, nullptr)) state.SkipWithError("libjpeg failed");
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(s.raw.size()));
}

// The whole open command on the file: attempt, offset correction, preview.
void openfile(benchmark::State& state, const Sample& s) {
  formcreate(150);
  const auto path = std::filesystem::temp_directory_path() / ("orvik-decode-bench-" + std::to_string(::getpid()) + ".crw");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(s.raw.data()), std::streamsize(s.raw.size()));
  for (auto _ : state) {
    tools::ConsolePlatform p;
    if (!openraw(p, path.string())) state.SkipWithError("open failed");
  }
  std::filesystem::remove(path);
}

void BM_Decode_chart(benchmark::State& s) { decode(s, chart(), true); }
void BM_Libjpeg_chart(benchmark::State& s) { libjpeg(s, chart()); }
void BM_Decode_random(benchmark::State& s) { decode(s, randomcontent(), true); }
void BM_Libjpeg_random(benchmark::State& s) { libjpeg(s, randomcontent()); }
void BM_DecodeTreeWalk_chart(benchmark::State& s) { decode(s, chart(), false); }
void BM_OpenFile_chart(benchmark::State& s) { openfile(s, chart()); }

#define ORVIK_DECODE_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true)
ORVIK_DECODE_BENCH(BM_Decode_chart);
ORVIK_DECODE_BENCH(BM_Libjpeg_chart);
ORVIK_DECODE_BENCH(BM_Decode_random);
ORVIK_DECODE_BENCH(BM_Libjpeg_random);
ORVIK_DECODE_BENCH(BM_DecodeTreeWalk_chart);
ORVIK_DECODE_BENCH(BM_OpenFile_chart);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
