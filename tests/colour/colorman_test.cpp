#include "commands/colorman.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "colour/colourmath.h"
#include "colour/render.h"
#include "commands/preview.h"
#include "commands/rendersettings.h"
#include "image/arith.h"
#include "image/parallel.h"
#include "image/planes.h"
#include "image/views.h"
#include "tests/support/fakeplatform.h"

namespace orvik {
namespace {

using testing::FakePlatform;

// Gradients with noise, some values beyond ten bits: a stand-in for a
// developed image that reaches every branch of the curves.
void filldeveloped() {
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) {
      std::uint32_t h = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u;
      h ^= h >> 13;
      h *= 0x5bd1e995u;
      h ^= h >> 15;
      std::uint16_t* c = rgb(x, y);
      c[redidx] = std::uint16_t(x * 1100 / imgwidth + (h & 63));
      c[greenidx] = std::uint16_t(y * 1000 / imgheight + ((h >> 6) & 127));
      c[blueidx] = std::uint16_t((x + 2 * y) % 900 + ((h >> 13) & 255));
    }
}

bool same(const ColourRegisters& a, const ColourRegisters& b) {
  return a.redval == b.redval && a.greenval == b.greenval && a.blueval == b.blueval &&
         a.xval == b.xval && a.yval == b.yval && a.zval == b.zval && a.lstar == b.lstar &&
         a.astar == b.astar && a.bstar == b.bstar;
}

struct Result {
  std::vector<std::uint8_t> pixels;
  ColourRegisters regs;
  std::string error;
  int repaints = 0;
};

// Colorman on a fresh display bitmap with `threads` workers.
Result colorman(FakePlatform& p, int threads) {
  displayformcreate();
  colourregisters = {};
  colourregisters.xval = 3;  // a value a faulting first pixel must leave alone
  setworkerthreads(threads);
  Result run;
  const int before = p.repaints[Window::display];
  try {
    ColormanClick(p);
  } catch (const ArithmeticError& e) {
    run.error = e.what();
  }
  setworkerthreads(0);
  run.pixels = displaybitmap.pixels;
  run.regs = colourregisters;
  run.repaints = p.repaints[Window::display] - before;
  return run;
}

const std::uint8_t* pixel(int x, int y) { return displaybitmap.row(y) + 3 * x; }

TEST(Colorman, RendersEverySiteAsThePreviewDoes) {
  testing::resetall();
  filldeveloped();
  rgb(100, 50)[redidx] = rgb(100, 50)[greenidx] = rgb(100, 50)[blueidx] = 500;
  FakePlatform p;
  previewrgb(p, 8);
  const Result run = colorman(p, 0);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.repaints, 1);
  EXPECT_EQ(p.shown[Window::display], 1);
  EXPECT_EQ(p.fronted[Window::display], 1);
  EXPECT_EQ(pixel(100, 50)[0], 203);
  EXPECT_EQ(pixel(100, 50)[1], 174);
  EXPECT_EQ(pixel(100, 50)[2], 255);
  int differ = 0;
  for (int r = 0; r < 216; ++r)
    for (int c = 0; c < 297; ++c)
      differ += std::memcmp(previewbitmap.row(r) + 3 * c, pixel(8 * c, 8 * r), 3) != 0;
  EXPECT_EQ(differ, 0);
  // The registers hold the last site's values, as one sweep leaves them.
  ColourRegisters last;
  const std::uint16_t* c = rgb(imgwidth - 1, imgheight - 1);
  renderpixel(Renderer(readrendersettings(p, SettingsRead::colorman)), last, c[redidx],
              c[greenidx], c[blueidx]);
  EXPECT_TRUE(same(run.regs, last));
}

TEST(Colorman, ClearedPlaneGivesAllBlack) {
  testing::resetall();
  FakePlatform p;
  const Result run = colorman(p, 0);
  int lit = 0;
  for (std::uint8_t b : run.pixels) lit += b != 0;
  EXPECT_EQ(lit, 0);
}

TEST(Colorman, UsesGamlinAsLastComputed) {
  testing::resetall();
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) rgb(x, y)[redidx] = rgb(x, y)[greenidx] = rgb(x, y)[blueidx] = 5;
  FakePlatform p;
  p.setspin(Spin::gamma, 220);
  const Result stale = colorman(p, 0);
  EXPECT_EQ(gammaval, 2.2);
  EXPECT_EQ(gamlin, gamlinfor(1.5));
  previewrgb(p, 8);  // what a change of Spingamma does
  const Result current = colorman(p, 0);
  EXPECT_EQ(gamlin, gamlinfor(2.2));
  // 5, 5, 5 is dark enough for the straight segment, whose slope is gamlin.
  const std::size_t at = 3 * (1 + imgwidth);  // pixel (1, 1)
  // The same linear value times the two slopes, each rounded.
  EXPECT_GT(current.pixels[at + 2], 20);
  EXPECT_NEAR(stale.pixels[at + 2], current.pixels[at + 2] * gamlinfor(1.5) / gamlinfor(2.2), 1.0);
}

TEST(Colorman, OneAndManyThreadsGiveTheSameBytesAndRegisters) {
  testing::resetall();
  filldeveloped();
  FakePlatform p;
  for (bool vector : {false, true}) {
    usevectorpath(vector);
    const Result one = colorman(p, 1);
    for (int threads : {3, 16}) {
      const Result many = colorman(p, threads);
      EXPECT_TRUE(many.pixels == one.pixels) << threads << (vector ? " vector" : " scalar");
      EXPECT_TRUE(same(many.regs, one.regs)) << threads << (vector ? " vector" : " scalar");
    }
  }
  usevectorpath(true);
}

TEST(Colorman, GammaZeroStopsAtTheFirstBrightPixelWithAnyThreads) {
  // Black but for row 1000 from x = 500 on and the site (7, 1500): with a
  // gamma of 0 the rows above and the pixels left of (500, 1000) are drawn and
  // the rest keeps the display window's green, although workers for the rows
  // below draw black rows until they reach their own fault.
  testing::resetall();
  for (int x = 500; x < imgwidth; ++x) rgb(x, 1000)[redidx] = rgb(x, 1000)[greenidx] = rgb(x, 1000)[blueidx] = 600;
  rgb(7, 1500)[redidx] = rgb(7, 1500)[greenidx] = rgb(7, 1500)[blueidx] = 800;
  FakePlatform p;
  p.setspin(Spin::gamma, 0);
  const Result one = colorman(p, 1);
  EXPECT_EQ(one.error, divbyzerotext);
  EXPECT_EQ(one.repaints, 0);
  EXPECT_EQ(one.pixels[3 * (imgwidth * 999 + 1) + 1], 0);     // (1, 999) drawn black
  EXPECT_EQ(one.pixels[3 * (imgwidth * 1000 + 499) + 1], 0);  // (499, 1000) drawn
  EXPECT_EQ(one.pixels[3 * (imgwidth * 1000 + 500) + 1], 128);
  EXPECT_EQ(one.pixels[3 * (imgwidth * 1500 + 7) + 1], 128);
  EXPECT_EQ(one.regs.blueval, 600);  // the gained values of the faulting site
  for (int threads : {2, 7}) {
    const Result many = colorman(p, threads);
    EXPECT_EQ(many.error, divbyzerotext);
    EXPECT_TRUE(many.pixels == one.pixels) << threads;
    EXPECT_TRUE(same(many.regs, one.regs)) << threads;
  }
}

TEST(Colorman, WhiteEqualToBlackStopsAtTheFirstPixel) {
  for (int red : {0, 5}) {
    testing::resetall();
    filldeveloped();
    rgb(0, 0)[redidx] = std::uint16_t(red);
    FakePlatform p;
    p.setspin(Spin::white, 10);
    displayformcreate();
    const std::vector<std::uint8_t> created = displaybitmap.pixels;
    for (int threads : {1, 5}) {
      const Result run = colorman(p, threads);
      EXPECT_EQ(run.error, red ? divbyzerotext : invalidoptext);
      EXPECT_TRUE(run.pixels == created);
      EXPECT_EQ(run.regs.redval, red ? 6 : 0);
      EXPECT_EQ(run.regs.xval, 3);  // rgbtoxyz never finished
      EXPECT_EQ(run.repaints, 0);
    }
  }
}

TEST(Colorman, VectorisedSweepGivesTheScalarBytesOnWholeImages) {
  // Whole developed images under settings that reach every branch: the knee
  // at gamma 1.0, steep and flat gammas, strong and no saturation, no black
  // level, a negative white level, site values beyond the input table. The
  // preview at step 5 (345 rows) ends in a band shorter than sixteen rows.
  testing::resetall();
  filldeveloped();
  // Every dark triple 0..63 on each channel, where the straight segments and
  // the thresholds of the curves lie.
  for (int i = 0; i < 64 * 64 * 64; ++i) {
    std::uint16_t* c = rgb(i % imgwidth, 1100 + i / imgwidth);
    c[redidx] = std::uint16_t(i % 64);
    c[greenidx] = std::uint16_t(i / 64 % 64);
    c[blueidx] = std::uint16_t(i / 4096);
  }
  for (int x = 0; x < imgwidth; x += 37) rgb(x, x % imgheight)[redidx] = std::uint16_t(3000 + x);
  rgb(5, 5)[greenidx] = 65535;
  struct Setting { int red, green, blue, gamma, sata, satb, white, black; } settings[] = {
      {130, 90, 100, 150, 200, 100, 700, 10},  {100, 100, 100, 100, 100, 100, 700, 10},
      {250, 40, 300, 240, 1000, 1000, 1024, 0}, {130, 90, 100, 1, 0, 0, 500, 30},
      {130, 90, 100, 1000, 200, 100, 10, 700},  {1000, 1000, 1000, 45, 300, 50, 1024, 1},
  };
  for (const Setting& st : settings) {
    FakePlatform p;
    p.spins = {st.red, st.green, st.blue, st.gamma, st.sata, st.satb, st.white, st.black};
    Result got[2];
    std::vector<std::uint8_t> preview[2];
    long recomputed[2];
    for (int vector = 0; vector < 2; ++vector) {
      usevectorpath(vector == 1);
      previewrgb(p, 5);
      preview[vector] = previewbitmap.pixels;
      got[vector] = colorman(p, 0);
      recomputed[vector] = lastrenderrecomputed();
    }
    usevectorpath(true);
    const std::string at = "gamma " + std::to_string(st.gamma) + " white " + std::to_string(st.white);
    // The kernel drew the image (not the scalar sweep twice), sending back to
    // renderpixel only the few sites its bounds left undecided.
    EXPECT_EQ(recomputed[0], -1) << at;
    EXPECT_GE(recomputed[1], 0) << at;
    EXPECT_LT(recomputed[1], imgwidth * imgheight / 20) << at;
    EXPECT_TRUE(got[1].pixels == got[0].pixels) << at;
    EXPECT_TRUE(preview[1] == preview[0]) << at;
    EXPECT_TRUE(same(got[1].regs, got[0].regs)) << at;
  }
}

}  // namespace
}  // namespace orvik
