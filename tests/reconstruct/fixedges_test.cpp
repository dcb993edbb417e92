#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "commands/passes.h"
#include "image/parallel.h"
#include "image/planes.h"
#include "reconstruct/edgeprofile.h"
#include "reconstruct/fixedges.h"
#include "reconstruct/greencopy.h"
#include "reconstruct/greenimprove.h"
#include "reconstruct/rbinterp.h"
#include "tests/reconstruct/mosaic.h"
#include "tests/support/fakeplatform.h"

namespace orvik {
namespace {

class FixEdges : public ::testing::Test {
 protected:
  void SetUp() override { testing::resetall(); }
};

using Rgb = std::array<int, 3>;  // red, green, blue

void setrgb(int x, int y, Rgb c) {
  rgb(x, y)[redidx] = std::uint16_t(c[0]);
  rgb(x, y)[greenidx] = std::uint16_t(c[1]);
  rgb(x, y)[blueidx] = std::uint16_t(c[2]);
}
Rgb getrgb(int x, int y) { return {rgb(x, y)[redidx], rgb(x, y)[greenidx], rgb(x, y)[blueidx]}; }

TEST_F(FixEdges, RecolorWorkedCases) {
  struct Case { Rgb target, source, expected; } cases[] = {
      {{130, 130, 130}, {200, 100, 100}, {200, 100, 100}},
      {{100, 200, 50}, {200, 100, 100}, {236, 118, 118}},  // Lt = 153.5
      {{500, 500, 500}, {0, 0, 10}, {0, 0, 4545}},
      {{500, 500, 500}, {0, 0, 0}, {500, 500, 500}},       // a black source changes nothing
      {{60000, 60000, 60000}, {0, 0, 10}, {0, 0, 65535}},  // 545455 held at 65535
  };
  for (const auto& c : cases) {
    setrgb(20, 30, c.target);
    setrgb(21, 30, c.source);
    recolor(20, 30, 21, 30);
    EXPECT_EQ(getrgb(20, 30), c.expected) << c.target[0] << " from " << c.source[0] << "," << c.source[2];
    EXPECT_EQ(getrgb(21, 30), c.source);
  }
  // A far source in the spare row holds 0 and leaves its targets alone.
  setrgb(20, 1727, {100, 200, 50});
  recolor(20, 1727, 20, 1728);
  EXPECT_EQ(getrgb(20, 1727), (Rgb{100, 200, 50}));
}

TEST_F(FixEdges, Recolor2UsesOneHueAndEachTargetsLuminance) {
  setrgb(5, 5, {200, 100, 100});
  setrgb(6, 5, {130, 130, 130});
  setrgb(7, 5, {100, 200, 50});
  recolor2(5, 5, 6, 5, 7, 5);
  EXPECT_EQ(getrgb(6, 5), (Rgb{200, 100, 100}));
  EXPECT_EQ(getrgb(7, 5), (Rgb{236, 118, 118}));
  EXPECT_EQ(getrgb(5, 5), (Rgb{200, 100, 100}));
}

// Five colours of luminance 130: a site recoloured from another takes that
// site's colour exactly, so each outcome shows which site was the source.
const Rgb lum130[5] = {{200, 100, 100}, {130, 130, 130}, {90, 100, 400}, {123, 100, 310}, {40, 200, 0}};

// Codes at offsets -2..2 along d around (100, 50); expect[k] is the offset
// whose original colour site k holds afterwards.
struct Line {
  int codes[5];
  int expect[5];
};

void runline(bool strong, int d, const Line& l) {
  testing::resetall();
  const int x = 100, y = 50;
  for (int k = -2; k <= 2; ++k) {
    const int sx = x + (d == 0 ? k : 0), sy = y + (d == 1 ? k : 0);
    pair(sx, sy)[d] = std::int8_t(l.codes[k + 2]);
    setrgb(sx, sy, lum130[k + 2]);
  }
  if (strong)
    fixstrong(x, y, d);
  else
    fixweak(x, y, d);
  for (int k = -2; k <= 2; ++k) {
    const int sx = x + (d == 0 ? k : 0), sy = y + (d == 1 ? k : 0);
    EXPECT_EQ(getrgb(sx, sy), lum130[l.expect[k + 2] + 2])
        << (strong ? "fixstrong" : "fixweak") << " d " << d << " codes " << l.codes[0] << " " << l.codes[1]
        << " " << l.codes[2] << " " << l.codes[3] << " " << l.codes[4] << " at offset " << k;
  }
}

TEST_F(FixEdges, FixstrongConfigurations) {
  const Line lines[] = {
      {{30, 40, 50, -50, 0}, {-2, -2, -2, 1, 2}},    // both behind take the far site's hue
      {{0, 40, 50, -50, 0}, {-2, -2, -2, 1, 2}},     // a far code of 0 counts as agreeing
      {{-30, 40, 50, -50, 0}, {-2, -1, -1, 1, 2}},   // far disagrees: the site takes the near hue
      {{30, -40, 50, -50, 0}, {-2, -1, 0, 1, 2}},    // near disagrees: nothing
      {{0, 50, -50, -40, -30}, {-2, -1, 2, 2, 2}},   // sign change on the left
      {{0, 50, -50, -40, 30}, {-2, -1, 1, 1, 2}},
      {{0, 50, -50, 40, 30}, {-2, -1, 0, 1, 2}},
      {{0, 0, 50, 50, 0}, {-2, -1, 0, 1, 2}},        // no sign change
      {{0, 0, -50, 50, 0}, {-2, -1, 0, 1, 2}},
  };
  for (int d = 0; d < 2; ++d)
    for (const auto& l : lines) runline(true, d, l);
}

TEST_F(FixEdges, FixweakConfigurations) {
  const Line lines[] = {
      {{10, 25, 5, 19, 0}, {-2, -2, 0, 1, 2}},   // the strong left side takes its own left's hue
      {{10, 25, 5, -60, 0}, {-2, -2, 0, 1, 2}},
      {{-10, 25, 0, 0, 0}, {-2, -2, 0, 1, 2}},   // site code 0: the sign test passes
      {{10, 25, 5, 20, 0}, {-2, -1, 0, 1, 2}},   // exactly 20 on the right fails
      {{10, 20, 5, 0, 0}, {-2, -1, 0, 1, 2}},    // exactly 20 on the left fails
      {{-10, 25, 5, 0, 0}, {-2, -1, 0, 1, 2}},   // site and source disagree
      {{0, 0, 5, 25, 10}, {-2, -1, 0, 1, 2}},    // a strong code on the right starts nothing
  };
  for (int d = 0; d < 2; ++d)
    for (const auto& l : lines) runline(false, d, l);
}

// fixstrong's and fixweak's tables as the rules state them, for the codes at
// offsets -2..2 along a direction; the numbers are edgeaction's.
int ruleaction(int p2, int p1, int c, int n1, int n2) {
  if (std::abs(c) > 20) {
    bool lower;
    if (c > 0 && n1 < 0)
      lower = true;
    else if (c < 0 && p1 > 0)
      lower = false;
    else
      return 0;
    const int s1 = lower ? p1 : n1, s2 = lower ? p2 : n2;
    if (c * s1 < 0) return 0;
    if (c * s2 < 0) return lower ? 1 : 2;
    return lower ? 3 : 4;
  }
  return p1 > 20 && n1 < 20 && c * p2 >= 0 ? 5 : 0;
}

TEST(FixEdgesDecision, SharedTableFollowsTheRulesOnEveryThresholdClass) {
  // Every code on both sides of each threshold (0, +-20) and at the extremes a
  // byte can hold, at each of the five offsets.
  const int values[] = {-128, -100, -21, -20, -19, -1, 0, 1, 19, 20, 21, 100, 127};
  int acting[6] = {};
  for (int p2 : values)
    for (int p1 : values)
      for (int c : values)
        for (int n1 : values)
          for (int n2 : values) {
            const int expected = ruleaction(p2, p1, c, n1, n2);
            ++acting[expected];
            ASSERT_EQ(edgeaction(p2, p1, c, n1, n2), expected) << p2 << " " << p1 << " " << c << " " << n1 << " " << n2;
          }
  for (int a = 0; a < 6; ++a) EXPECT_GT(acting[a], 0) << a;  // every outcome occurs
}

TEST_F(FixEdges, CodesBeyondTheBorderStartNothing) {
  // Column 0 in direction 0 and (0, 0) in direction 1 look beyond the plane;
  // those codes count 0.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) setrgb(x, y, lum130[(x + y) % 5]);
  pair(1, 3)[0] = -60;
  pair(0, 1)[1] = -60;
  const auto before = recontest::Snapshot::take();
  fixweak(0, 3, 0);
  fixweak(0, 0, 1);
  EXPECT_TRUE(before == recontest::Snapshot::take());
}

TEST_F(FixEdges, StrayCodesAtTheBorderTouchNothingOutside) {
  // No writer leaves codes outside the profile's rectangle; if one did, an
  // action that would reach beyond the image (or into the spare cells) is
  // dropped, and the others act as usual.
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) setrgb(x, y, lum130[(x + 2 * y) % 5]);
  std::vector<Rgb> orig(std::size_t(imgwidth) * imgheight);
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) orig[std::size_t(y) * imgwidth + x] = getrgb(x, y);
  auto was = [&](int x, int y) { return orig[std::size_t(y) * imgwidth + x]; };
  for (int y = 0; y < imgheight; ++y) {
    pair(0, y)[0] = 60, pair(1, y)[0] = -60;        // (0, y) would reach x = -1, -2
    pair(2374, y)[0] = 60, pair(2375, y)[0] = -60;  // (2375, y) would reach x = 2376, 2377
  }
  for (int x = 0; x < imgwidth; ++x) {
    pair(x, 0)[1] = 60, pair(x, 1)[1] = -60;        // (x, 0) would reach y = -1, -2
    pair(x, 1726)[1] = 60, pair(x, 1727)[1] = -60;  // (x, 1727) would reach y = 1728, 1729
  }
  fixedges();
  for (int y = 10; y < 1700; ++y) {
    EXPECT_EQ(getrgb(0, y), was(0, y)) << y;
    EXPECT_EQ(getrgb(1, y), was(3, y)) << y;  // (1, y) acts towards the image
    EXPECT_EQ(getrgb(2, y), was(3, y)) << y;
    EXPECT_EQ(getrgb(2375, y), was(2375, y)) << y;
    EXPECT_EQ(getrgb(2374, y), was(2372, y)) << y;
    EXPECT_EQ(getrgb(2373, y), was(2372, y)) << y;
  }
  for (int x = 10; x < 2360; ++x) {
    EXPECT_EQ(getrgb(x, 0), was(x, 0)) << x;
    EXPECT_EQ(getrgb(x, 1), was(x, 3)) << x;
    EXPECT_EQ(getrgb(x, 1727), was(x, 1727)) << x;
    EXPECT_EQ(getrgb(x, 1726), was(x, 1724)) << x;
  }
  for (int x = 0; x <= imgwidth; ++x) ASSERT_EQ(getrgb(x, imgheight), (Rgb{0, 0, 0})) << x;
  for (int y = 0; y <= imgheight; ++y) ASSERT_EQ(getrgb(imgwidth, y), (Rgb{0, 0, 0})) << y;
}

// The pass as its sweep states it: every site, in order, in place.
void referencesweep() {
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) {
      const std::uint16_t* c = rgb(x, y);
      if (int(c[0]) + c[1] + c[2] <= 50) continue;
      for (int d = 0; d < 2; ++d) {
        if (std::abs(int(pair(x, y)[d])) > 20)
          fixstrong(x, y, d);
        else
          fixweak(x, y, d);
      }
    }
}

TEST_F(FixEdges, DarkSiteStartsNothingButCanBeATarget) {
  // Horizontal codes 25, 5, 0 at x - 1, x, x + 1: the visit of x recolours
  // x - 1 from x - 2.
  pair(99, 50)[0] = 25, pair(100, 50)[0] = 5;
  setrgb(98, 50, {200, 100, 100});
  setrgb(99, 50, {10, 10, 10});       // dark target
  setrgb(100, 50, {20, 20, 10});      // R + G + B = 50: no visit
  fixedges();
  EXPECT_EQ(getrgb(99, 50), (Rgb{10, 10, 10}));
  setrgb(100, 50, {20, 20, 11});      // 51: visits
  fixedges();
  EXPECT_EQ(getrgb(99, 50), (Rgb{15, 8, 8}));  // Lt 10 at the hue 200:100:100 / 130
}

TEST_F(FixEdges, InPlaceSweepOrderMatters) {
  // Row 49's visit of (99, 49) recolours (99, 50) with the hue of (99, 51);
  // row 50's visit of (101, 50) then recolours (100, 50) from (99, 50), so
  // (100, 50) ends with the hue of (99, 51). Working on a copy, or visiting
  // row 50 first, would give it the original hue of (99, 50).
  pair(99, 48)[1] = 30, pair(99, 49)[1] = -30;       // vertical sign change
  pair(100, 50)[0] = 25, pair(101, 50)[0] = 5;      // weak site right of a strong one
  setrgb(99, 51, lum130[0]);
  setrgb(99, 50, lum130[1]);
  setrgb(99, 49, lum130[2]);
  setrgb(100, 50, lum130[3]);
  setrgb(101, 50, lum130[4]);
  fixedges();
  EXPECT_EQ(getrgb(99, 49), lum130[0]);
  EXPECT_EQ(getrgb(99, 50), lum130[0]);
  EXPECT_EQ(getrgb(100, 50), lum130[0]);
  EXPECT_NE(getrgb(100, 50), lum130[1]);
  EXPECT_EQ(getrgb(101, 50), lum130[4]);
  EXPECT_EQ(getrgb(99, 51), lum130[0]);
}

TEST_F(FixEdges, ZeroCodesLeaveTheImageUnchanged) {
  recontest::randommosaic(8);
  greencopy();
  greenimprove();
  rbinterp();
  const auto before = recontest::Snapshot::take();
  fixedges();
  EXPECT_TRUE(before == recontest::Snapshot::take());
}

TEST_F(FixEdges, CandidateSweepEqualsTheFullSweep) {
  recontest::randommosaic(9);
  edgeprofile();
  greencopy();
  greenimprove();
  rbinterp();
  const auto start = recontest::Snapshot::take();
  referencesweep();
  const auto expected = recontest::Snapshot::take();
  ASSERT_FALSE(start == expected);  // the mosaic has edges to work on
  std::memcpy(rgbplane, start.rgb.data(), sizeof rgbplane);
  setworkerthreads(1);
  fixedges();
  EXPECT_TRUE(expected == recontest::Snapshot::take());
  std::memcpy(rgbplane, start.rgb.data(), sizeof rgbplane);
  setworkerthreads(11);
  fixedges();
  setworkerthreads(0);
  EXPECT_TRUE(expected == recontest::Snapshot::take());
}

TEST_F(FixEdges, TilesOnManyWorkersEqualTheFullSweep) {
  // Sensor noise everywhere: edges at most sites, so the visits are shared
  // over the workers in tiles.
  std::mt19937 rng(10);
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) ccd(x, y) = std::uint16_t(rng() % 1024);
  edgeprofile();
  greencopy();
  greenimprove();
  rbinterp();
  ASSERT_GT(fixedgesactingsites(), 20000);  // work for every band
  const auto start = recontest::Snapshot::take();
  referencesweep();
  const auto expected = recontest::Snapshot::take();
  for (int threads : {1, 2, 3, 8, 64}) {
    std::memcpy(rgbplane, start.rgb.data(), sizeof rgbplane);
    setworkerthreads(threads);
    fixedges();
    EXPECT_TRUE(expected == recontest::Snapshot::take()) << threads << " workers";
  }
  setworkerthreads(0);
}

TEST_F(FixEdges, LongEdgesOnManyWorkersEqualTheFullSweep) {
  // Long vertical edges (horizontal actions in every row), long horizontal
  // edges (rows where every site acts vertically) and scattered vertical
  // codes between them: the workers skip waiting for the band above except
  // near vertical actions, and a whole row's work can fall into one band.
  std::mt19937 rng(12);
  for (int x = 2; x <= 2373; ++x)
    for (int y = 2; y <= 1726; ++y) {
      const int noise = int(rng() % 41) - 20;
      const int h = x % 24 == 10 ? 60 + noise : x % 24 == 11 ? -60 + noise : x % 24 == 9 ? 30 + noise : noise / 4;
      int v = y % 131 == 60 ? 60 + noise : y % 131 == 61 ? -60 + noise : 0;
      if (rng() % 64 == 0) v = int(rng() % 201) - 100;
      pair(x, y)[0] = std::int8_t(h);
      pair(x, y)[1] = std::int8_t(v);
    }
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) {
      const unsigned top = rng() % 8 == 0 ? 20 : 1024;
      setrgb(x, y, {int(rng() % top), int(rng() % top), int(rng() % top)});
    }
  ASSERT_GT(fixedgesactingsites(), 20000);  // work for every band
  const auto start = recontest::Snapshot::take();
  referencesweep();
  const auto expected = recontest::Snapshot::take();
  for (int threads : {2, 3, 8}) {
    for (int run = 0; run < 3; ++run) {  // the workers meet at other places each run
      std::memcpy(rgbplane, start.rgb.data(), sizeof rgbplane);
      setworkerthreads(threads);
      fixedges();
      EXPECT_TRUE(expected == recontest::Snapshot::take()) << threads << " workers, run " << run;
    }
  }
  setworkerthreads(0);
}

TEST_F(FixEdges, ChainsThroughEveryBandOnManyWorkersEqualTheFullSweep) {
  // A staircase of visits, one column right and two rows down each, where
  // each one's horizontal action touches a site that the vertical action of
  // the one before it recoloured: a chain of dependents from the top row to
  // the bottom, across every band boundary, amid sparse noise.
  std::mt19937 rng(13);
  for (int x = 2; x <= 2373; ++x)
    for (int y = 2; y <= 1726; ++y)
      if (rng() % 32 == 0) {
        pair(x, y)[0] = std::int8_t(int(rng() % 201) - 100);
        pair(x, y)[1] = std::int8_t(int(rng() % 201) - 100);
      }
  for (int k = 0; 4 + 2 * k <= 1725; ++k) {
    const int x = 500 + k, y = 4 + 2 * k;
    pair(x - 2, y)[0] = pair(x - 1, y)[0] = 0, pair(x, y)[0] = 50, pair(x + 1, y)[0] = -50;
    pair(x, y - 1)[1] = 50, pair(x, y)[1] = -50, pair(x, y + 1)[1] = pair(x, y + 2)[1] = 0;
  }
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) setrgb(x, y, {int(20 + rng() % 1000), int(20 + rng() % 1000), int(20 + rng() % 1000)});
  const auto start = recontest::Snapshot::take();
  referencesweep();
  const auto expected = recontest::Snapshot::take();
  for (int threads : {2, 3, 8, 64}) {
    std::memcpy(rgbplane, start.rgb.data(), sizeof rgbplane);
    setworkerthreads(threads);
    fixedges();
    EXPECT_TRUE(expected == recontest::Snapshot::take()) << threads << " workers";
  }
  setworkerthreads(0);
}

// The pass from `start` on each worker count gives `expected`.
void sweepsonworkers(const recontest::Snapshot& start, const recontest::Snapshot& expected,
                     std::initializer_list<int> workers) {
  for (int threads : workers) {
    std::memcpy(rgbplane, start.rgb.data(), sizeof rgbplane);
    setworkerthreads(threads);
    fixedges();
    EXPECT_TRUE(expected == recontest::Snapshot::take()) << threads << " workers";
  }
  setworkerthreads(0);
}

TEST_F(FixEdges, FastVisitsOnExtremeColoursEqualTheFullSweep) {
  // The pass paints the three colours of a target at once and shares the
  // visits over slanted tiles; on random codes with black sources, dark
  // sites and colours whose recolouring passes 65535, it must still give the
  // sweep's bytes, on one worker and on many.
  std::mt19937 rng(11);
  for (int x = 2; x <= 2373; ++x)
    for (int y = 2; y <= 1726; ++y) {
      pair(x, y)[0] = std::int8_t(int(rng() % 201) - 100);
      pair(x, y)[1] = std::int8_t(int(rng() % 201) - 100);
    }
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) {
      const unsigned kind = rng() % 8;
      const unsigned top = kind == 0 ? 1 : kind == 1 ? 20 : kind == 2 ? 65536 : 1024;
      setrgb(x, y, {int(rng() % top), int(rng() % top), int(rng() % top)});
    }
  ASSERT_GT(fixedgesactingsites(), 20000);  // work for every band
  const auto start = recontest::Snapshot::take();
  referencesweep();
  const auto expected = recontest::Snapshot::take();
  std::vector<std::uint16_t> before(planecells * 3);
  std::memcpy(before.data(), start.rgb.data(), sizeof rgbplane);
  int clamped = 0;
  for (std::size_t i = 0; i < before.size(); ++i) clamped += (&rgbplane[0][0])[i] == 65535 && before[i] != 65535;
  ASSERT_GT(clamped, 0);  // some recoloured values were held at 65535
  sweepsonworkers(start, expected, {1, 3, 15});
}

TEST_F(FixEdges, CodesOfEveryByteValueEqualTheFullSweep) {
  // The pass finds the actions of many sites at once in byte lanes, reading
  // the sign of a product from the signs of its codes; a coral tool can leave
  // any byte in the cells, -128 and 127 included, where a product of two
  // codes would not fit a byte.
  std::mt19937 rng(14);
  for (int x = 2; x <= 2373; ++x)
    for (int y = 2; y <= 1726; ++y) {
      const int pick = int(rng() % 8);
      const int h = pick == 0 ? -128 : pick == 1 ? 127 : int(rng() % 256) - 128;
      pair(x, y)[0] = std::int8_t(h);
      pair(x, y)[1] = std::int8_t(int(rng() % 256) - 128);
    }
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) setrgb(x, y, {int(rng() % 1024), int(rng() % 1024), int(rng() % 1024)});
  const auto start = recontest::Snapshot::take();
  referencesweep();
  const auto expected = recontest::Snapshot::take();
  ASSERT_FALSE(start == expected);
  sweepsonworkers(start, expected, {1, 2, 3});
}

}  // namespace
}  // namespace orvik
