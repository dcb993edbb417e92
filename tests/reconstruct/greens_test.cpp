#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "colour/render.h"
#include "commands/passes.h"
#include "commands/preview.h"
#include "commands/rendersettings.h"
#include "image/arith.h"
#include "image/views.h"
#include "image/parallel.h"
#include "image/planes.h"
#include "reconstruct/border.h"
#include "reconstruct/edgeprofile.h"
#include "reconstruct/greencopy.h"
#include "reconstruct/greenimprove.h"
#include "tests/reconstruct/mosaic.h"
#include "tests/support/fakeplatform.h"

namespace orvik {
namespace {

class Greens : public ::testing::Test {
 protected:
  void SetUp() override { testing::resetall(); }
};

std::uint16_t& green(int x, int y) { return rgb(x, y)[greenidx]; }

TEST_F(Greens, CopyTakesGreenSitesOnlyAndLeavesSpareCells) {
  recontest::randommosaic(5);
  // Sensor values in the spare cells too, which the copy must not take.
  for (int x = 0; x <= imgwidth; ++x) ccd(x, imgheight) = std::uint16_t(700 + x % 300);
  for (int y = 0; y < imgheight; ++y) ccd(imgwidth, y) = 900;
  // The copy streams the plane in memory order, split at unit boundaries
  // anywhere in a column: worker counts that put those boundaries in many places.
  for (int workers : {1, 3, 7, 0}) {
    setworkerthreads(workers);
    std::memset(rgbplane, 0xAB, sizeof rgbplane);  // an earlier image
    greencopy();
    for (int x = 0; x <= imgwidth; ++x)
      for (int y = 0; y <= imgheight; ++y) {
        const std::uint16_t* c = rgb(x, y);
        if (x == imgwidth || y == imgheight) {
          ASSERT_EQ(c[0] & c[1] & c[2], 0xABAB) << x << "," << y << " workers " << workers;
          continue;
        }
        ASSERT_EQ(c[redidx], 0);
        ASSERT_EQ(c[blueidx], 0);
        ASSERT_EQ(c[greenidx], (x + y) % 2 ? ccd(x, y) : 0) << x << "," << y << " workers " << workers;
      }
  }
  setworkerthreads(0);
  // Corners: (0, 0) red, (1, 0) green, (2374, 1727) green, (2375, 1727) blue.
  EXPECT_EQ(green(0, 0), 0);
  EXPECT_EQ(green(1, 0), ccd(1, 0));
  EXPECT_EQ(green(2374, 1727), ccd(2374, 1727));
  EXPECT_EQ(green(2375, 1727), 0);
  std::vector<std::uint8_t> once(reinterpret_cast<std::uint8_t*>(rgbplane),
                                 reinterpret_cast<std::uint8_t*>(rgbplane) + sizeof rgbplane);
  greencopy();
  EXPECT_EQ(std::memcmp(once.data(), rgbplane, sizeof rgbplane), 0);
  clearrgb();
  for (int x = 0; x <= imgwidth; ++x)
    for (int y = 0; y <= imgheight; ++y)
      ASSERT_EQ(rgb(x, y)[greenidx], x == imgwidth || y == imgheight ? 0xABAB : 0);
}

// The copy's button draws its preview from what it knows the preview reads;
// the result must be the sweep's over the copied plane, faults included.
TEST_F(Greens, CopyButtonPreviewIsTheSweepsOverTheCopiedPlane) {
  struct Setting { int red, green, blue, gamma, sata, satb, white, black; } settings[] = {
      {130, 90, 100, 150, 200, 100, 700, 10}, {250, 40, 300, 240, 1000, 1000, 1024, 0},
      {130, 90, 100, 150, 200, 100, 500, 500}, {130, 90, 100, 0, 200, 100, 700, 10},
  };
  for (const Setting& st : settings) {
    testing::resetall();
    recontest::randommosaic(9);
    std::memset(rgbplane, 0x5A, sizeof rgbplane);  // an earlier image
    testing::FakePlatform p;
    p.spins = {st.red, st.green, st.blue, st.gamma, st.sata, st.satb, st.white, st.black};
    std::string fault[2];
    std::vector<std::uint8_t> shown[2];
    ColourRegisters regs[2];
    for (int way = 0; way < 2; ++way) {
      previewbitmap.resize(1, 1);
      colourregisters = ColourRegisters{};
      try {
        if (way == 0) {
          Button6Click(p);
        } else {
          greencopy();
          int cols = 0, rows = 0;
          preparepreview(p, 8, cols, rows);
          renderview(Renderer(readrendersettings(p, SettingsRead::preview)), previewbitmap, 8, cols, rows);
        }
      } catch (const ArithmeticError& e) {
        fault[way] = e.what();
      }
      shown[way] = previewbitmap.pixels;
      regs[way] = colourregisters;
    }
    const std::string at = "gamma " + std::to_string(st.gamma) + " white " + std::to_string(st.white);
    EXPECT_EQ(fault[0], fault[1]) << at;
    EXPECT_EQ(fault[0].empty(), st.white != st.black) << at;  // zeros fault only on the white level
    EXPECT_TRUE(shown[0] == shown[1]) << at;
    EXPECT_EQ(std::memcmp(&regs[0], &regs[1], sizeof regs[0]), 0) << at;
  }
}

TEST(GreenKernel, WorkedCases) {
  struct Case { int gl, gr, gu, gd, h, v, expected; } cases[] = {
      {2, 2, 3, 3, 0, 0, 2},          // 2.5 to even
      {3, 3, 4, 4, 0, 0, 4},          // 3.5 to even
      {100, 900, 40, 40, 100, 0, 70},   // h = 100: left x 2, right 0
      {100, 900, 40, 40, -100, 0, 470},
      {40, 40, 100, 900, 0, 100, 70},   // v = 100: upper x 2, lower 0
      {40, 40, 100, 900, 0, -100, 470},
      {700, 700, 700, 700, 37, -91, 700},  // four equal greens, any codes
      {400, 400, 0, 400, 0, 0, 300},
  };
  for (const auto& c : cases)
    EXPECT_EQ(greenmean(c.gl, c.gr, c.gu, c.gd, c.h, c.v), c.expected) << c.gl << " " << c.gr << " h " << c.h;
}

TEST_F(Greens, ImprovementAtTheBorder) {
  // Spare cells and the spare-row cell above row 0 read 0; column -1 and the
  // cell above (0, 0) read the mirrored green sites (1, y) and (0, 1).
  green(1, 0) = 400, green(3, 0) = 400, green(2, 1) = 400;  // (2, 0): upper is spare
  green(1, 2) = 400, green(0, 1) = 200, green(0, 3) = 200;  // (0, 2): left mirrored
  green(1, 1726) = 80, green(0, 1725) = 80, green(0, 1727) = 80;  // (0, 1726)
  green(2374, 1727) = 800, green(2375, 1726) = 800;  // (2375, 1727): right and lower spare
  greenimprove();
  EXPECT_EQ(green(2, 0), 300);
  EXPECT_EQ(green(0, 2), 300);
  EXPECT_EQ(green(0, 0), (2 * 400 + 2 * 200) / 4);
  EXPECT_EQ(green(0, 1726), 80);
  EXPECT_EQ(green(2375, 1727), 400);
  // Green sites keep their values.
  EXPECT_EQ(green(1, 2), 400);
  EXPECT_EQ(green(0, 1), 200);
}

TEST_F(Greens, ImprovementUsesTheSitesCodes) {
  green(9, 10) = 100, green(11, 10) = 900, green(10, 9) = 40, green(10, 11) = 40;
  pair(10, 10)[0] = 100;
  greenimprove();
  EXPECT_EQ(green(10, 10), 70);
}

// The colour plane greenimprove must leave on `before`: the rule at every red
// and blue site, reading its neighbours as border.h says; every other byte,
// spare cells and the red and blue elements included, as it was.
std::vector<std::uint16_t> improvedplane(const std::vector<std::uint16_t>& before) {
  auto g = [&](int x, int y) { return int(before[std::size_t(samplecell(x, y)) * 3 + greenidx]); };
  std::vector<std::uint16_t> after = before;
  for (int x = 0; x < imgwidth; ++x)
    for (int y = (x & 1); y < imgheight; y += 2)
      after[std::size_t(cellindex(x, y)) * 3 + greenidx] =
          greenmean(g(x - 1, y), g(x + 1, y), g(x, y - 1), g(x, y + 1), pair(x, y)[0], pair(x, y)[1]);
  return after;
}

TEST_F(Greens, ImprovementEqualsTheMeanOfEverySite) {
  // Random greens and codes over the whole signed-byte range, border sites
  // included (their neighbours beyond the plane read as border.h says).
  std::mt19937 rng(17);
  for (std::size_t i = 0; i < planecells; ++i) {
    rgbplane[i][greenidx] = std::uint16_t(rng() % 1024);
    pairplane[i][0] = std::int8_t(rng() % 256);
    pairplane[i][1] = std::int8_t(rng() % 256);
  }
  const std::vector<std::uint16_t> before(&rgbplane[0][0], &rgbplane[0][0] + planecells * 3);
  const std::vector<std::uint16_t> expected = improvedplane(before);
  greenimprove();
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y)
      ASSERT_EQ(green(x, y), expected[std::size_t(cellindex(x, y)) * 3 + greenidx]) << x << "," << y;
}

// Every build of the sweep, on any number of workers, against the rule: on
// planes where the lanes' integer form meets exact halves (which the rule
// decides when a code is no multiple of 25), greens too wide for the lanes,
// and red and blue elements that must stay as they are.
TEST_F(Greens, EveryBuildOfTheSweepEqualsTheRule) {
  struct Case {
    const char* what;
    int (*green)(std::mt19937&, int x, int y);
    int (*code)(std::mt19937&);
  } cases[] = {
      {"ten-bit greens, codes over the whole signed-byte range",
       [](std::mt19937& r, int, int) { return int(r() % 1024); }, [](std::mt19937& r) { return int(r() % 256); }},
      {"greens 0..3 and codes that are multiples of 25: exact halves, decided by the lanes",
       [](std::mt19937& r, int, int) { return int(r() % 4); },
       [](std::mt19937& r) { return 25 * int(r() % 9) - 100; }},
      {"greens 0..3 and codes next to multiples of 25: halves the rule's doubles decide",
       [](std::mt19937& r, int, int) { return int(r() % 4); },
       [](std::mt19937& r) { return 25 * int(r() % 9) - 100 + int(r() % 3) - 1; }},
      {"16-bit greens", [](std::mt19937& r, int, int) { return int(r() % 65536); },
       [](std::mt19937& r) { return int(r() % 201) - 100; }},
      {"ten-bit greens with one of 2^14 in a few columns",
       [](std::mt19937& r, int x, int y) { return x % 101 == 7 && y == 900 ? 16384 : int(r() % 1024); },
       [](std::mt19937& r) { return int(r() % 201) - 100; }},
  };
  std::vector<Isa> kernels;
  for (Isa k : {Isa::plain, Isa::baseline, Isa::avx2})
    if (isaruns(k)) kernels.push_back(k);
  for (const Case& c : cases) {
    std::mt19937 rng(23);
    for (std::size_t i = 0; i < planecells; ++i) {
      rgbplane[i][redidx] = std::uint16_t(rng());
      rgbplane[i][blueidx] = std::uint16_t(rng());
      rgbplane[i][greenidx] = std::uint16_t(rng());  // spare cells and the sites to fill
      pairplane[i][0] = std::int8_t(c.code(rng));
      pairplane[i][1] = std::int8_t(c.code(rng));
    }
    for (int x = 0; x < imgwidth; ++x)
      for (int y = 1 - (x & 1); y < imgheight; y += 2) green(x, y) = std::uint16_t(c.green(rng, x, y));
    const std::vector<std::uint16_t> before(&rgbplane[0][0], &rgbplane[0][0] + planecells * 3);
    const std::vector<std::uint16_t> expected = improvedplane(before);
    for (Isa k : kernels)
      for (int workers : {1, 5}) {
        std::memcpy(rgbplane, before.data(), sizeof rgbplane);
        setworkerthreads(workers);
        usegreenkernel(k);
        greenimprove();
        usegreenkernel(Isa::automatic);
        setworkerthreads(0);
        EXPECT_EQ(std::memcmp(expected.data(), rgbplane, sizeof rgbplane), 0)
            << c.what << ", " << isaname(k) << ", workers " << workers;
      }
  }
}

TEST_F(Greens, UniformPlaneGivesItsValueBack) {
  recontest::uniformmosaic(613);
  edgeprofile();
  greencopy();
  greenimprove();
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) {
      // Sites next to the spare column, the spare row or the row above row 0
      // lose the quarter that reads 0.
      const bool lacks = x == imgwidth - 1 || y == imgheight - 1 || (y == 0 && x > 0);
      const int quarters = 4 - (x == imgwidth - 1) - (y == imgheight - 1) - (y == 0 && x > 0);
      if ((x + y) % 2 == 0 && lacks)
        ASSERT_EQ(green(x, y), int(std::nearbyint(613.0 * quarters / 4))) << x << "," << y;
      else
        ASSERT_EQ(green(x, y), 613) << x << "," << y;
    }
}

TEST_F(Greens, SameResultOnOneWorkerAndOnMany) {
  recontest::randommosaic(21);
  edgeprofile();
  greencopy();
  setworkerthreads(1);
  greenimprove();
  std::vector<std::uint8_t> one(reinterpret_cast<std::uint8_t*>(rgbplane),
                                reinterpret_cast<std::uint8_t*>(rgbplane) + sizeof rgbplane);
  greencopy();
  setworkerthreads(6);
  greenimprove();
  setworkerthreads(0);
  EXPECT_EQ(std::memcmp(one.data(), rgbplane, sizeof rgbplane), 0);
}

}  // namespace
}  // namespace orvik
