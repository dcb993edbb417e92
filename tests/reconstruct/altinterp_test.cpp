#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "commands/altinterp.h"
#include "image/parallel.h"
#include "image/planes.h"
#include "image/views.h"
#include "reconstruct/altinterp.h"
#include "reconstruct/border.h"
#include "tests/support/fakeplatform.h"

namespace orvik {
namespace {

std::uint16_t& green(int x, int y) { return rgb(x, y)[greenidx]; }

// Sets the four direct greens of (x, y): right, left, upper, lower.
void setneighbours(int x, int y, int right, int left, int upper, int lower) {
  green(x + 1, y) = std::uint16_t(right);
  green(x - 1, y) = std::uint16_t(left);
  green(x, y - 1) = std::uint16_t(upper);
  green(x, y + 1) = std::uint16_t(lower);
}

TEST(GreenAlternatives, WorkedCases) {
  struct Case { int p[4]; int far, best3, wait1; } cases[] = {
      {{100, 100, 100, 400}, 3, 100, 144},
      {{100, 200, 100, 200}, 0, 166, 150},  // all deviations 50: far stays 0
      {{100, 100, 100, 900}, 3, 100, 100},  // the far weight is 0.000001
      {{50, 50, 50, 50}, 0, 50, 50},
      {{0, 0, 0, 0}, 0, 0, 0},
      {{1030, 1030, 0, 1030}, 2, 1030, 1029},  // wait1: 1029.99... truncated
  };
  for (const Case& c : cases) {
    const Best3 b = best3of(c.p[0], c.p[1], c.p[2], c.p[3]);
    EXPECT_EQ(b.far, c.far) << c.p[0] << " " << c.p[3];
    EXPECT_EQ(b.value, c.best3) << c.p[0] << " " << c.p[3];
    EXPECT_EQ(wait1of(c.p[0], c.p[1], c.p[2], c.p[3]), c.wait1) << c.p[0] << " " << c.p[3];
  }
}

TEST(GreenAlternatives, SweepsRecomputeOnlyTheGreenOfRedAndBlueSites) {
  testing::resetall();
  // A red site and a blue site, each surrounded by its case.
  setneighbours(10, 20, 100, 100, 100, 104);
  setneighbours(31, 41, 100, 100, 100, 400);
  for (int x : {10, 31}) {
    const int y = x == 10 ? 20 : 41;
    rgb(x, y)[redidx] = 777;
    rgb(x, y)[blueidx] = 555;
  }
  struct Pass { void (*run)(); int red, blue; } passes[] = {
      {dumbblend, 101, 175}, {wait1sweep, 100, 144}};
  for (const Pass& pass : passes) {
    green(10, 20) = green(31, 41) = 9;
    pass.run();
    EXPECT_EQ(green(10, 20), pass.red);
    EXPECT_EQ(green(31, 41), pass.blue);
    EXPECT_EQ(rgb(10, 20)[redidx], 777);
    EXPECT_EQ(rgb(31, 41)[blueidx], 555);
    EXPECT_EQ(green(11, 20), 100);  // green sites keep their values
    EXPECT_EQ(green(31, 42), 400);
  }
  testing::FakePlatform p;
  best3sweep(p);
  EXPECT_EQ(green(10, 20), 100);
  EXPECT_EQ(green(31, 41), 100);
  EXPECT_EQ(p.log, std::vector<std::string>{"Memo1"});
}

TEST(GreenAlternatives, Best3LogsEachSiteAboveTheLimitInRowOrder) {
  testing::resetall();
  setneighbours(40, 10, 1030, 1030, 0, 1030);     // "val 2 1030", row 10 comes first
  setneighbours(21, 31, 1025, 0, 1025, 1025);     // an earlier column, a later row
  setneighbours(60, 30, 1024, 1024, 1024, 1024);  // 1024 is not above the limit
  testing::FakePlatform p;
  best3sweep(p);
  EXPECT_EQ(p.log, (std::vector<std::string>{"Memo1", "val 2 1030", "val 1 1025"}));
  EXPECT_EQ(green(40, 10), 1030);  // stored all the same
  EXPECT_EQ(green(60, 30), 1024);

  testing::FakePlatform one;
  best3site(one, 40, 10);
  EXPECT_EQ(one.log, (std::vector<std::string>{"Memo1", "val 2 1030"}));
}

// Red sites 400, green 800, blue 200: a plain mosaic of one colour.
void fillmosaic() {
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y)
      ccd(x, y) = (x + y) & 1 ? 800 : (x & 1) ? 200 : 400;
}

TEST(SimpleInterp, OneColourMosaicGivesThatColourAwayFromTheSpareCells) {
  testing::resetall();
  displayformcreate();
  const Bitmap display = displaybitmap;
  std::memset(rgbplane, 0xab, sizeof rgbplane);  // everything is overwritten
  fillmosaic();
  testing::FakePlatform p;
  simpleinterp(p);
  // Column 0 included: the neighbours beyond it read the mirrored column 1.
  int wrong = 0;
  for (int x = 0; x <= 2373; ++x)
    for (int y = 2; y <= 1725; ++y) {
      const std::uint16_t* c = rgb(x, y);
      wrong += c[redidx] != 400 || c[greenidx] != 800 || c[blueidx] != 200;
    }
  EXPECT_EQ(wrong, 0);
  // The display image is repainted, its content unchanged.
  EXPECT_EQ(p.events, std::vector<std::string>{"repaint:display"});
  EXPECT_EQ(displaybitmap.pixels, display.pixels);
}

TEST(SimpleInterp, ReadsSpareCellsAsZero) {
  testing::resetall();
  fillmosaic();
  testing::FakePlatform p;
  simpleinterp(p);
  struct Site { int x, y, red, green, blue; } sites[] = {
      // Red (2, 0): the upper neighbours are spare-row cells of columns 1 and 2.
      {2, 0, 400, (0 + 800 * 3) / 4, (0 + 200 + 0 + 200) / 4},
      // Blue (2375, 1727): right and lower neighbours are spare cells.
      {2375, 1727, (400 + 0 + 0 + 0) / 4, (800 + 0 + 0 + 800) / 4, 200},
      // Green (1, 0): upper is spare; its red mean reads the red sites' own values.
      // Green (1, 0): upper is spare; red from (2, 0), (0, 0), the blue site's
      // diagonal mean and 0; blue from the diagonal means of (2, 0) and (0, 0).
      {1, 0, (400 + 400 + 400 + 0) / 4, 800, (100 + 150 + 200 + 0) / 4},
      // Red (0, 0): the cell above it and column -1 are outside and read the
      // mirrored (0, 1) and column 1; its diagonal (1, -1) is a spare cell.
      {0, 0, 400, 800, (200 + 200 + 0 + 200) / 4},
  };
  for (const Site& s : sites) {
    EXPECT_EQ(rgb(s.x, s.y)[redidx], s.red) << s.x << "," << s.y;
    EXPECT_EQ(rgb(s.x, s.y)[greenidx], s.green) << s.x << "," << s.y;
    EXPECT_EQ(rgb(s.x, s.y)[blueidx], s.blue) << s.x << "," << s.y;
  }
}

TEST(AlternativeInterps, AllZeroPlanesGiveZerosAndNoLog) {
  testing::resetall();
  displayformcreate();
  // Each command ends with the RGB preview; "Simple interp" repaints the
  // display image before it.
  struct Command { void (*run)(Platform&); std::vector<std::string> first; } commands[] = {
      {Button3Click, {"repaint:display", "show:preview"}},
      {Button7Click, {"show:preview"}},
      {best3Click, {"show:preview"}},
      {wait1Click, {"show:preview"}},
  };
  for (const Command& c : commands) {
    testing::FakePlatform p;
    c.run(p);
    const std::uint16_t* cells = &rgbplane[0][0];
    EXPECT_TRUE(std::all_of(cells, cells + planecells * 3, [](std::uint16_t v) { return v == 0; }));
    EXPECT_EQ(p.log, std::vector<std::string>{"Memo1"});
    ASSERT_GE(p.events.size(), c.first.size());
    EXPECT_TRUE(std::equal(c.first.begin(), c.first.end(), p.events.begin())) << p.events[0];
    EXPECT_EQ(p.events.back(), "repaint:preview");
    EXPECT_EQ(previewbitmap.width, 297);
  }
}

void randomccd(std::uint32_t seed, int range) {
  for (std::size_t i = 0; i < planecells; ++i) {
    seed = seed * 1664525u + 1013904223u;
    ccdplane[i] = std::uint16_t((seed >> 16) % range);
  }
}

// The sweeps read most cells straight from the plane; every site, border
// columns and rows included, must equal the rules applied to the border
// stand-ins of reconstruct/border.h.
TEST(AlternativeInterps, EverySiteFollowsTheRulesOnTheBorderStandIns) {
  testing::resetall();
  randomccd(777, 1024);
  testing::FakePlatform p;
  simpleinterp(p);
  int wrong = 0;
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) {
      const std::uint16_t* c = rgb(x, y);
      if ((x + y) & 1) {
        auto mean = [&](int ch) {
          return (rgbsample(x + 1, y, ch) + rgbsample(x - 1, y, ch) + rgbsample(x, y + 1, ch) +
                  rgbsample(x, y - 1, ch)) / 4;
        };
        wrong += c[greenidx] != ccd(x, y) || c[blueidx] != mean(blueidx) || c[redidx] != mean(redidx);
      } else {
        const int d = (ccdsample(x - 1, y - 1) + ccdsample(x - 1, y + 1) + ccdsample(x + 1, y - 1) +
                       ccdsample(x + 1, y + 1)) / 4;
        const int n = (ccdsample(x, y - 1) + ccdsample(x, y + 1) + ccdsample(x + 1, y) + ccdsample(x - 1, y)) / 4;
        const bool red = (x & 1) == 0;
        wrong += c[red ? redidx : blueidx] != ccd(x, y) || c[red ? blueidx : redidx] != d || c[greenidx] != n;
      }
    }
  EXPECT_EQ(wrong, 0);

  // The green passes on random greens (the green sites are never written, so
  // the neighbours can be read back after the pass).
  struct Pass { void (*run)(); int (*rule)(int, int, int, int); } passes[] = {
      {dumbblend, [](int a, int b, int c, int d) { return (a + b + c + d) / 4; }},
      {wait1sweep, wait1of},
      {[] { testing::FakePlatform q; best3sweep(q); },
       [](int a, int b, int c, int d) { return best3of(a, b, c, d).value; }},
  };
  for (const Pass& pass : passes) {
    for (std::size_t i = 0; i < planecells; ++i) rgbplane[i][greenidx] = ccdplane[(i * 7919) % planecells];
    pass.run();
    int off = 0;
    for (int x = 0; x < imgwidth; ++x)
      for (int y = x & 1; y < imgheight; y += 2)
        off += green(x, y) != pass.rule(rgbsample(x + 1, y, greenidx), rgbsample(x - 1, y, greenidx),
                                        rgbsample(x, y - 1, greenidx), rgbsample(x, y + 1, greenidx));
    EXPECT_EQ(off, 0);
  }
}

TEST(AlternativeInterps, SameResultOnOneThreadAndOnMany) {
  testing::resetall();
  randomccd(12345, 1400);  // some above 1024, so best3 logs
  std::vector<std::vector<std::uint16_t>> results;
  std::vector<std::vector<std::string>> logs;
  for (int threads : {1, 7}) {
    setworkerthreads(threads);
    testing::FakePlatform p;
    simpleinterp(p);
    best3sweep(p);
    wait1sweep();
    dumbblend();
    results.emplace_back(&rgbplane[0][0], &rgbplane[0][0] + planecells * 3);
    logs.push_back(p.log);
  }
  setworkerthreads(0);
  EXPECT_GT(logs[0].size(), 100u);
  EXPECT_EQ(logs[0], logs[1]);
  EXPECT_TRUE(results[0] == results[1]);
}

}  // namespace
}  // namespace orvik
