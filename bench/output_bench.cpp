// The two saves against their peers, on the same 2376 x 1728 picture:
// "savejpg" against libjpeg-turbo compressing an RGB buffer in memory at
// quality 99 through its plain API, and "savetiff" against writing the same
// 12,317,410 bytes with one write(). Ours include creating the temporary
// file, writing it and renaming it over the final name.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "commands/saves.h"
#include "image/planes.h"
#include "image/views.h"
#include "image/filestream.h"
#include "output/jpegwriter.h"
#include "output/saves.h"

namespace {

using namespace orvik;

std::string benchdir() {
  const char* env = std::getenv("ORVIK_BENCH_TMP");
  const std::filesystem::path dir =
      std::filesystem::path(env ? env : std::filesystem::temp_directory_path().string()) / "orvik-output-bench";
  std::filesystem::create_directories(dir);
  return dir.string();
}

// A photograph-like picture: smooth gradients with some fine texture, so the
// entropy coder has work comparable to a developed image.
const Bitmap& picture() {
  static const Bitmap b = [] {
    Bitmap bmp;
    bmp.resize(imgwidth, imgheight);
    std::uint32_t noise = 1;
    for (int y = 0; y < imgheight; ++y)
      for (int x = 0; x < imgwidth; ++x) {
        noise = noise * 1664525u + 1013904223u;
        const int n = int(noise >> 29);
        std::uint8_t* p = bmp.row(y) + 3 * x;
        p[0] = std::uint8_t(x / 12 + n);
        p[1] = std::uint8_t((x + y) / 18 + ((x / 64 + y / 64) % 2) * 40 + n);
        p[2] = std::uint8_t(255 - y / 8 + n);
      }
    return bmp;
  }();
  return b;
}

// Each iteration replaces the file the previous one wrote, as saving again
// does. On ext4 a replaced file has its blocks allocated and its write-back
// started at once (so a crash cannot leave an empty file under the name); a
// save under a new name does not pay that, so it is measured separately.
void savejpgcase(benchmark::State& state, bool newname) {
  const Bitmap& bmp = picture();
  const std::string path = benchdir() + "/ours.jpg";
  for (auto _ : state) {
    if (newname) {
      state.PauseTiming();
      ::unlink(path.c_str());
      state.ResumeTiming();
    }
    const Status s = savejpeg(path, bmp);
    if (!s) state.SkipWithError(s.message.c_str());
  }
  state.counters["bytes"] = double(std::filesystem::file_size(path));
}
void BM_savejpg(benchmark::State& state) { savejpgcase(state, false); }
void BM_savejpg_newname(benchmark::State& state) { savejpgcase(state, true); }

// The same encoder with nothing written to disk: what the file costs in
// "savejpg" is the difference to the line above.
void BM_jpegwriter_devnull(benchmark::State& state) {
  const Bitmap& bmp = picture();
  for (auto _ : state) {
    FileOut f;
    f.open("/dev/null");
    JpegWriter w;
    Status s = w.start(f, bmp.width, bmp.height, jpegquality);
    for (int y = 0; s && y < bmp.height; ++y) {
      const std::uint8_t* row = bmp.row(y);
      s = w.rows(&row, 1);
    }
    if (s) s = w.finish();
    if (!s) state.SkipWithError(s.message.c_str());
  }
}

void BM_libjpeg_rgb_memory(benchmark::State& state) {
  const Bitmap& bmp = picture();
  std::vector<std::uint8_t> rgb(bmp.pixels.size());
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = bmp.pixels[i + 2];
    rgb[i + 1] = bmp.pixels[i + 1];
    rgb[i + 2] = bmp.pixels[i];
  }
  unsigned long size = 0;
  for (auto _ : state) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = imgwidth;
    c.image_height = imgheight;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 99, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
      JSAMPROW row = rgb.data() + std::size_t(c.next_scanline) * 3 * imgwidth;
      jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  state.counters["bytes"] = double(size);
}

// The peer below truncates and rewrites its file, which ext4 treats like a
// replacement too.
void BM_savetiff(benchmark::State& state) {
  const Bitmap& bmp = picture();
  const std::string path = benchdir() + "/ours.TIF";
  for (auto _ : state) {
    const Status s = savetiff(path, bmp);
    if (!s) state.SkipWithError(s.message.c_str());
  }
  state.counters["bytes"] = double(std::filesystem::file_size(path));
}

void BM_write_12317410_bytes(benchmark::State& state) {
  const std::string path = benchdir() + "/peer.TIF";
  std::vector<char> bytes(226 + 3 * std::size_t(imgwidth) * imgheight, 'x');
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
      state.SkipWithError("write failed");
    ::close(fd);
  }
  state.counters["bytes"] = double(bytes.size());
}

// The machine is shared: besides mean and median, the fastest repetition is
// reported, the figure least disturbed by other work. Run with
// --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void configure(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);
}

BENCHMARK(BM_savejpg)->Apply(configure);
BENCHMARK(BM_savejpg_newname)->Apply(configure);
BENCHMARK(BM_jpegwriter_devnull)->Apply(configure);
BENCHMARK(BM_libjpeg_rgb_memory)->Apply(configure);
BENCHMARK(BM_savetiff)->Apply(configure);
BENCHMARK(BM_write_12317410_bytes)->Apply(configure);

}  // namespace

BENCHMARK_MAIN();
