// Checks the filtered colour kernel (colour/renderfast.h) against renderpixel
// for every (r, g, b) in 0..1023^3 under several settings: every decided pixel
// must give renderpixel's bytes, and the kernel's linear values must lie
// within the bound it claims (the proof in colour/renderfastkernel.inc). Also checks the float guess of t^(-1/3) over
// every float of its range. Prints, per setting, the share of pixels sent back
// to renderpixel and the largest error as a fraction of its bound.
//
//   colour_check [--threads N] [--isa baseline|avx2]
//
// Exit status 1 when any check fails. Not a test: it takes minutes.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "colour/render.h"
#include "colour/renderfast.h"
#include "commands/rendersettings.h"
#include "image/planes.h"
#include "tools/lib/consoleplatform.h"

namespace {

using namespace orvik;

// The numbers are spin-edit values in the order main copies them into the platform's spins, so the
// fields must keep that order. Gains, gamma and saturation are in hundredths: gamma 45 is 0.45, a
// gain of 1000 is 10.
struct Setting {
  const char* name;
  int red, green, blue, gamma, sata, satb, white, black;
};

// Each entry costs a full sweep of 1024^3 = 1,073,741,824 triples, and one for which the fast
// kernel declares itself unusable counts as a failure.
const Setting settings[] = {
    {"defaults", 130, 90, 100, 150, 200, 100, 700, 10},
    {"gamma 1.0, no saturation change", 100, 100, 100, 100, 100, 100, 700, 10},
    {"strong gains, saturation 10", 250, 40, 300, 240, 1000, 1000, 1024, 0},
    {"gamma 0.01, no saturation", 130, 90, 100, 1, 0, 0, 500, 30},
    {"gamma 10", 130, 90, 100, 1000, 200, 100, 1000, 1},
    {"gamma 0.45, gains 10", 1000, 1000, 1000, 45, 300, 50, 1024, 1},
    {"black above white", 130, 90, 100, 150, 200, 100, 10, 700},
};

// The counts add up, but cratio is the largest linear error divided by its bound, so merging takes
// the maximum. It covers decided pixels only, and a value above 1 breaks the bound.
struct Tally {
  long pixels = 0, undecided = 0, wrong = 0;
  double cratio = 0;
  void add(const Tally& o) {
    pixels += o.pixels;
    undecided += o.undecided;
    wrong += o.wrong;
    cratio = std::max(cratio, o.cratio);
  }
};

// Sweeps green and blue for one fixed red, eight neighbouring blues per kernel call. As 1024 is a
// multiple of 8, each green takes exactly 128 calls with no remainder.
Tally checkred(const Renderer& r, const FastRender& fast, Isa isa, int red) {
  Tally t;
  std::uint16_t rv[8], gv[8], bv[8];
  std::uint8_t out[3][8];
  FastProbe probe;
  for (int green = 0; green < 1024; ++green)
    for (int blue = 0; blue < 1024; blue += 8) {
      for (int l = 0; l < 8; ++l) {
        rv[l] = std::uint16_t(red);
        gv[l] = std::uint16_t(green);
        bv[l] = std::uint16_t(blue + l);
      }
      const unsigned undecided = fastprobe(fast, isa, rv, gv, bv, out, probe);
      for (int l = 0; l < 8; ++l) {
        ++t.pixels;
        // Bit l of the mask stands for lane l: a mask of 4 skips lane 2 alone. A skipped lane is
        // only counted, since the kernel makes no claim about its bytes.
        if (undecided >> l & 1) {
          ++t.undecided;
          continue;
        }
        const FastReference ref = fastreference(r, red, green, blue + l);
        // The whole condition adds 0 or 1, so a pixel wrong in several channels counts once.
        t.wrong += out[0][l] != ref.bytes.red || out[1][l] != ref.bytes.green || out[2][l] != ref.bytes.blue;
        for (int i = 0; i < 3; ++i)
          t.cratio = std::max(t.cratio, std::fabs(probe.c[i][l] - ref.c[i]) / fast.elin);
      }
    }
  return t;
}

// The float guess of t^(-1/3) over every float of [2^-7, 2^15].
double guessworst(Isa isa) {
  // Consecutive bit patterns of positive floats are consecutive floats, so counting bits upwards
  // misses none. The 22 octaves of 2^23 floats each make 176 batches of 2^20.
  std::vector<float> in(1 << 20), out(in.size());
  double worst = 0;
  std::uint32_t bits;
  float low = 0x1p-7f, high = 0x1p15f;
  std::memcpy(&bits, &low, 4);
  for (bool more = true; more;) {
    std::size_t n = 0;
    for (; n < in.size(); ++n, ++bits) {
      std::memcpy(&in[n], &bits, 4);
      if (in[n] >= high) break;
    }
    // Decided before the padding to a multiple of eight, which could fill a short batch up to full
    // size and keep the loop running past the range.
    more = n == in.size();
    while (n % 8) in[n++] = high;
    fastinvcbrt(isa, in.data(), out.data(), int(n));
    for (std::size_t i = 0; i < n; ++i) {
      const double r = out[i];
      // With r = t^(-1/3) * (1 + e), the cube root of t * r^3 is 1 + e. For t = 8 and r = 0.505
      // the product is 1.030301, its root 1.01 and the error 0.01.
      worst = std::max(worst, std::fabs(std::cbrt(double(in[i]) * r * r * r) - 1));
    }
  }
  return worst;
}

}  // namespace

int main(int argc, char** argv) {
  // hardware_concurrency may return 0 when the count is unknown.
  int threads = int(std::max(1u, std::thread::hardware_concurrency()));
  Isa isa = isafor(Isa::automatic);
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--threads" && i + 1 < argc)
      threads = std::max(1, std::atoi(argv[++i]));
    else if (a == "--isa" && i + 1 < argc)
      isa = std::string(argv[++i]) == "baseline" ? Isa::baseline : Isa::avx2;
    else {
      std::fprintf(stderr, "usage: colour_check [--threads N] [--isa baseline|avx2]\n");
      return 2;
    }
  }
  // Must come before guessworst, the first call that runs the chosen instruction set. Status 2
  // keeps a run that could not start apart from a failed check.
  if (!isaruns(isa)) {
    std::fprintf(stderr, "colour_check: %s does not run on this processor\n", isaname(isa));
    return 2;
  }
  bool ok = true;
  const double guess = guessworst(isa);
  std::printf("%s kernel; guess of t^(-1/3): worst relative error %.3g, bound %.3g\n", isaname(isa),
              guess, invcbrtbound);
  ok &= guess <= invcbrtbound;
  for (const Setting& st : settings) {
    const auto start = std::chrono::steady_clock::now();
    tools::ConsolePlatform p;
    p.spins = {st.red, st.green, st.blue, st.gamma, st.sata, st.satb, st.white, st.black};
    const Renderer r(readrendersettings(p, SettingsRead::preview));
    const FastRender fast(r);
    Tally total;
    // An unusable kernel leaves the tally at zero, which is why the percentage below guards its
    // division and good tests usable again.
    if (fast.usable) {
      // Workers draw the next red from this counter until it reaches 1024, which evens out the
      // load. Each adds only to its own parts[w], so no lock is needed, and the parts are summed
      // after the joins.
      std::atomic<int> next{0};
      std::vector<Tally> parts(threads);
      std::vector<std::thread> pool;
      for (int w = 0; w < threads; ++w)
        pool.emplace_back([&, w] {
          for (int red; (red = next.fetch_add(1)) < 1024;) parts[w].add(checkred(r, fast, isa, red));
        });
      for (auto& th : pool) th.join();
      for (const Tally& t : parts) total.add(t);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The share of undecided pixels is reported but does not affect the verdict.
    const bool good = fast.usable && total.wrong == 0 && total.cratio <= 1;
    ok &= good;
    std::printf(
        "%-34s spins %d %d %d %d %d %d %d %d: %ld pixels, %.5f%% to renderpixel, %ld wrong, "
        "error/bound: linear %.3g (%.0f s)%s\n",
        st.name, st.red, st.green, st.blue, st.gamma, st.sata, st.satb, st.white, st.black, total.pixels,
        total.pixels ? 100.0 * total.undecided / total.pixels : 0.0, total.wrong, total.cratio,
        seconds, good ? "" : "  FAILED");
    // Shows each setting's result as soon as it is ready, even when the output is piped.
    std::fflush(stdout);
  }
  std::printf("%s\n", ok ? "all checks passed" : "CHECKS FAILED");
  return ok ? 0 : 1;
}
