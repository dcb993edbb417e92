#include "colour/renderfast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "colour/render.h"
#include "commands/rendersettings.h"
#include "image/planes.h"
#include "tests/support/fakeplatform.h"

namespace orvik {
namespace {

using testing::FakePlatform;

// The variants this processor runs; the baseline always.
std::vector<Isa> variants() {
  std::vector<Isa> v{Isa::baseline};
  if (isaruns(Isa::avx2)) v.push_back(Isa::avx2);
  return v;
}

std::vector<float> floatsbetween(float low, float high, int stride) {
  std::vector<float> v;
  std::uint32_t b;
  std::memcpy(&b, &low, 4);
  for (float x = low; x < high; b += stride, std::memcpy(&x, &b, 4)) v.push_back(x);
  while (v.size() % 8) v.push_back(high);
  return v;
}

// The bound the filter assumes for its float guess of t^(-1/3), over every
// 31st float of its range (bench/colour_check takes every one).
TEST(FastKernels, GuessOfTheCubeRootWithinItsBound) {
  for (Isa isa : variants()) {
    const std::vector<float> t = floatsbetween(0x1p-7f, 0x1p15f, 31);
    std::vector<float> r(t.size());
    fastinvcbrt(isa, t.data(), r.data(), int(t.size()));
    double guess = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
      const double rr = r[i];
      guess = std::max(guess, std::fabs(std::cbrt(double(t[i]) * rr * rr * rr) - 1));
    }
    EXPECT_LE(guess, invcbrtbound) << isaname(isa) << " guess";
  }
}

struct Setting {
  int red, green, blue, gamma, sata, satb, white, black;
};

// Settings that reach every branch: the defaults, the knee at gamma 1.0, the
// extremes of gamma, saturation and the levels, site values beyond the white.
const Setting settings[] = {
    {130, 90, 100, 150, 200, 100, 700, 10},   {100, 100, 100, 100, 100, 100, 700, 10},
    {250, 40, 300, 240, 1000, 1000, 1024, 0}, {130, 90, 100, 1, 0, 0, 500, 30},
    {130, 90, 100, 1000, 200, 100, 1000, 1},  {1000, 1000, 1000, 45, 300, 50, 1024, 1},
    {130, 90, 100, 150, 200, 100, 10, 700},   {1, 500, 333, 220, 50, 1000, 40, 1023},
};

// The renderer of a setting, read as the preview reads the spin edits.
Renderer rendererfor(const Setting& st) {
  testing::resetall();
  FakePlatform p;
  p.spins = {st.red, st.green, st.blue, st.gamma, st.sata, st.satb, st.white, st.black};
  return Renderer(readrendersettings(p, SettingsRead::preview));
}

// Random sites, mostly dark (where the straight segments, the L* tests and the
// knee lie), some across the whole table and a few beyond it, through every
// variant this processor runs. Each decided lane must give renderpixel's bytes
// with its linear values within the bound the kernel claims; lanes beyond the
// tables must be left to renderpixel, and nearly all others decided (so that
// the kernel, not renderpixel, made them).
TEST(FastKernels, DecidedLanesGiveRenderpixelBytesWithinTheirBounds) {
  std::mt19937 gen(99);
  for (const Setting& st : settings) {
    const Renderer r = rendererfor(st);
    const FastRender fast(r);
    ASSERT_TRUE(fast.usable);
    const std::string at = "gamma " + std::to_string(st.gamma) + " white " + std::to_string(st.white);
    for (Isa isa : variants()) {
      long inside = 0, undecided = 0, wrong = 0, outsidedecided = 0, beyondbound = 0;
      for (int n = 0; n < 1 << 15; ++n) {
        std::uint16_t v[3][8];
        for (auto& ch : v)
          for (auto& x : ch) {
            const unsigned roll = gen() % 64;
            x = std::uint16_t(roll < 40 ? gen() % 80 : roll < 63 ? gen() % 1024 : 2048 + gen() % 60000);
          }
        std::uint8_t out[3][8];
        FastProbe probe;
        const unsigned mask = fastprobe(fast, isa, v[0], v[1], v[2], out, probe);
        for (int l = 0; l < 8; ++l) {
          const bool outside = v[0][l] >= 2048 || v[1][l] >= 2048 || v[2][l] >= 2048;
          const bool decided = !(mask >> l & 1);
          if (outside) {
            outsidedecided += decided;
            continue;
          }
          ++inside;
          if (!decided) {
            ++undecided;
            continue;
          }
          const FastReference ref = fastreference(r, v[0][l], v[1][l], v[2][l]);
          wrong += out[0][l] != ref.bytes.red || out[1][l] != ref.bytes.green || out[2][l] != ref.bytes.blue;
          for (int i = 0; i < 3; ++i) beyondbound += std::fabs(probe.c[i][l] - ref.c[i]) > fast.elin;
        }
      }
      EXPECT_EQ(wrong, 0) << at << " " << isaname(isa);
      EXPECT_EQ(beyondbound, 0) << at << " " << isaname(isa);
      EXPECT_EQ(outsidedecided, 0) << at << " " << isaname(isa);
      EXPECT_LT(undecided, inside / 50) << at << " " << isaname(isa);
    }
  }
}

// The table of the output curve's boundaries on its own: for linear values
// on the curve, around the knee and beyond 1, the byte the table decides for
// the value as a float is renderpixel's for the double, and nearly every value
// away from the knee is decided. (Below the knee the kernel takes the bytes of
// the straight segment from their bound, not from the table.)
TEST(FastKernels, BoundaryTableGivesRenderpixelBytes) {
  std::mt19937_64 gen(7);
  for (const Setting& st : settings) {
    const Renderer r = rendererfor(st);
    const FastRender fast(r);
    ASSERT_TRUE(fast.usable);
    std::uniform_real_distribution<double> wide(knee, 1.2), nearknee(knee - 1e-6, knee + 1e-6);
    long decided = 0, wrong = 0;
    const int n = 1 << 18;
    for (int i = 0; i < n; ++i) {
      const bool atknee = i % 16 == 0;
      const double c = atknee ? nearknee(gen) : wide(gen);
      const float cf = float(c);
      int byte;
      if (!fast.tablebyte(cf, byte)) continue;
      if (cf <= fast.kneef) {
        // Decided below the knee: renderpixel takes the straight segment.
        wrong += !(c <= knee);
        continue;
      }
      decided += !atknee;
      wrong += byte != displayvalue(encodechannel(c, r.gamma, r.slope));
    }
    const std::string at = "gamma " + std::to_string(st.gamma) + " white " + std::to_string(st.white);
    EXPECT_EQ(wrong, 0) << at;
    EXPECT_GT(decided, (n - n / 16) * 99 / 100) << at;
  }
}

// Each thread keeps the boundary table it built last for the next render
// with the same gamma, slope and window: a render gets the table a fresh
// thread builds for its settings, whatever was rendered before. The last two
// settings share the gamma and differ in the window alone (the saturation at
// a low white), and their tables differ.
TEST(FastKernels, KeptBoundaryTableIsTheOneItsSettingsBuild) {
  const auto freshtable = [](const Renderer& r) {
    std::vector<std::uint64_t> fresh;
    std::thread([&] { fresh = FastRender(r).bucket; }).join();
    return fresh;
  };
  const Setting windowonly[] = {{130, 90, 100, 150, 200, 100, 20, 10}, {130, 90, 100, 150, 1000, 100, 20, 10}};
  ASSERT_NE(freshtable(rendererfor(windowonly[0])), freshtable(rendererfor(windowonly[1])));
  std::vector<Setting> sequence;
  for (int pass = 0; pass < 2; ++pass) {
    sequence.insert(sequence.end(), std::begin(settings), std::end(settings));
    sequence.insert(sequence.end(), {windowonly[0], windowonly[1], windowonly[0]});
  }
  for (const Setting& st : sequence) {
    const Renderer r = rendererfor(st);
    const std::vector<std::uint64_t> kept = FastRender(r).bucket;
    EXPECT_EQ(kept, freshtable(r)) << "gamma " << st.gamma << " sata " << st.sata << " white " << st.white;
  }
}

// The filter is what makes the bytes right: with the default settings, sites
// whose value on the curve lies within the kernel's bound of a rounding
// boundary occur, and each of them is left to renderpixel.
TEST(FastKernels, SitesNearARoundingBoundaryAreLeftToRenderpixel) {
  testing::resetall();
  FakePlatform p;
  const Renderer r(readrendersettings(p, SettingsRead::preview));
  const FastRender fast(r);
  for (Isa isa : variants()) {
    long near = 0, nearundecided = 0;
    for (int red = 0; red < 1024; red += 7)
      for (int green = 0; green < 1024; green += 61) {
        std::uint16_t rv[8], gv[8], bv[8];
        for (int blue = 0; blue < 1024; blue += 8) {
          for (int l = 0; l < 8; ++l) {
            rv[l] = std::uint16_t(red);
            gv[l] = std::uint16_t(green);
            bv[l] = std::uint16_t(blue + l);
          }
          std::uint8_t out[3][8];
          FastProbe probe;
          const unsigned mask = fastprobe(fast, isa, rv, gv, bv, out, probe);
          for (int l = 0; l < 8; ++l) {
            const FastReference ref = fastreference(r, rv[l], gv[l], bv[l]);
            bool close = false;
            for (int i = 0; i < 3; ++i) {
              const double y = ref.y[i];
              close |= ref.c[i] > knee && y > 0 && y < 255 && std::fabs(y - std::floor(y) - 0.5) < 2e-5;
            }
            near += close;
            nearundecided += close && (mask >> l & 1);
          }
        }
      }
    EXPECT_GT(near, 0) << isaname(isa);
    EXPECT_EQ(nearundecided, near) << isaname(isa);
  }
}

}  // namespace
}  // namespace orvik
