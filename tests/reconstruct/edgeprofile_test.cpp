#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "commands/passes.h"
#include "image/parallel.h"
#include "image/planes.h"
#include "reconstruct/edgeprofile.h"
#include "reconstruct/roundeven.h"
#include "tests/reconstruct/mosaic.h"
#include "tests/support/fakeplatform.h"

namespace orvik {
namespace {

class EdgeProfile : public ::testing::Test {
 protected:
  void SetUp() override { testing::resetall(); }
};

TEST(EdgeKernels, RoundevenIsNearbyint) {
  const double values[] = {0.0, 0.5, 1.5, 2.5, 3.5, -0.5, -1.5, -2.5, 2.4999999999999996, 0.49999999999999994,
                           65535.5, 65534.5, 91.43, -64.6, 1e15 + 0.5, -100.0, 1023.4999, 131070.5};
  for (double v : values) EXPECT_EQ(roundeven(v), std::nearbyint(v)) << v;
}

TEST(EdgeKernels, CrossedgeWorkedCases) {
  struct Case { int l, r, u, d, code; } cases[] = {
      {100, 300, 100, 100, 100},  // d = 200, f = 0.5
      {0, 1000, 0, 0, 100},       // 1000 clamped
      {1000, 0, 0, 0, -100},
      {100, 200, 150, 150, 0},    // f = 0
      {1, 3, 1, 2, 0},            // 0.5 rounds to even
      {1, 3, 0, 1, 2},            // 1.5 rounds to even
      {0, 0, 700, 900, 0},        // s = 0
      {100, 200, 400, 500, -100}, // f = -2, raw -200 clamped
      {300, 100, 100, 100, -100},
      {10, 0, 0, 30, 20},         // f = -2 and d = -10: the pair across wins
  };
  for (const auto& c : cases) EXPECT_EQ(crossedgecode(c.l, c.r, c.u, c.d), c.code) << c.l << " " << c.r << " " << c.u << " " << c.d;
}

TEST(EdgeKernels, LineedgeWorkedCases) {
  struct Case { int v[5]; int code; double strength; } cases[] = {
      {{100, 100, 100, 300, 300}, 91, 150},
      {{300, 300, 100, 100, 100}, -65, 150},  // SR, since the code is not positive
      {{200, 200, 200, 200, 200}, 0, 300},
      {{40, 40, 40, 40, 40}, 0, 60},
      {{50, 60, 70, 80, 90}, -3, 100},
      {{500, 0, 300, 0, 900}, 0, 0},          // v(-1) = v(1) = 0
      {{0, 100, 0, 100, 0}, 0, 0},            // SL = SR = 0: both terms 0, code 0, strength min(M, 0)
  };
  for (const auto& c : cases) {
    const EdgeResult e = lineedgeline(c.v[0], c.v[1], c.v[2], c.v[3], c.v[4]);
    EXPECT_EQ(e.code, c.code) << c.v[0] << " " << c.v[1] << " " << c.v[2] << " " << c.v[3] << " " << c.v[4];
    EXPECT_EQ(e.strength, c.strength) << c.v[0] << " " << c.v[1] << " " << c.v[2];
  }
}

TEST_F(EdgeProfile, PlaneFormsReadTheSensorPlane) {
  // A horizontal line 100 100 100 300 300 through (10, 20) and a vertical one
  // 300 300 100 100 100 through it.
  const int h[5] = {100, 100, 100, 300, 300}, v[5] = {300, 300, 100, 100, 100};
  for (int k = -2; k <= 2; ++k) {
    ccd(10 + k, 20) = std::uint16_t(h[k + 2]);
    ccd(10, 20 + k) = std::uint16_t(v[k + 2]);
  }
  EXPECT_EQ(lineedge(10, 20, 0).code, 91);
  EXPECT_EQ(lineedge(10, 20, 1).code, -65);
  // (10, 20) is a red site: L = R = 100 and 300, U = 300, D = 100.
  EXPECT_EQ(crossedge(10, 20, 0), crossedgecode(100, 300, 300, 100));
  EXPECT_EQ(crossedge(10, 20, 1), crossedgecode(300, 100, 100, 300));
}

// The profile as its three steps state it, one after the other over the plane.
void referenceprofile() {
  for (int y = 2; y <= 1726; ++y)
    for (int x = 2; x <= 2373; ++x)
      if ((x + y) % 2 == 0) {
        pair(x, y)[0] = std::int8_t(crossedge(x, y, 0));
        pair(x, y)[1] = std::int8_t(crossedge(x, y, 1));
      }
  for (int y = 2; y <= 1726; ++y)
    for (int x = 2; x <= 2373; ++x)
      if ((x + y) % 2 == 1) {
        pair(x, y)[0] = std::int8_t((pair(x, y - 1)[0] + pair(x, y + 1)[0]) / 2);
        pair(x, y)[1] = std::int8_t((pair(x - 1, y)[1] + pair(x + 1, y)[1]) / 2);
      }
  for (int y = 3; y <= 1725; ++y)
    for (int x = 3; x <= 2373; ++x)
      for (int d = 0; d < 2; ++d) {
        const EdgeResult e = lineedge(x, y, d);
        if (e.strength > 100) pair(x, y)[d] = std::int8_t(e.code);
      }
}

// The sweep built for each instruction set this processor runs.
std::vector<Isa> kernelshere() {
  std::vector<Isa> k;
  for (Isa e : {Isa::baseline, Isa::avx2})
    if (isaruns(e)) k.push_back(e);
  return k;
}

// edgeprofile under each kernel into the plane, compared with expected.
void expectkernelsgive(const std::vector<std::int8_t>& expected, const char* what) {
  for (Isa k : kernelshere()) {
    std::memset(pairplane, 0, sizeof pairplane);
    useedgekernel(k);
    edgeprofile();
    useedgekernel(Isa::automatic);
    EXPECT_EQ(std::memcmp(expected.data(), pairplane, sizeof pairplane), 0)
        << what << ", kernel " << isaname(k);
  }
}

TEST_F(EdgeProfile, EqualsTheThreeStepsOneAfterTheOther) {
  recontest::randommosaic(7);
  referenceprofile();
  std::vector<std::int8_t> expected(&pairplane[0][0], &pairplane[0][0] + sizeof pairplane);
  expectkernelsgive(expected, "random mosaic");
  // The mosaic has both strong and weak lines, so both sources of codes occur.
  int refined = 0, kept = 0;
  for (int x = 3; x <= 2373; ++x)
    for (int y = 3; y <= 1725; ++y) (lineedge(x, y, 0).strength > 100 ? refined : kept)++;
  EXPECT_GT(refined, 100000);
  EXPECT_GT(kept, 100000);
}

// The one-division forms must round like the rules wherever the rules' value
// lies at or next to a half, and hold for 16-bit samples, alone or beside
// ten-bit ones (which take the float lanes).
TEST_F(EdgeProfile, EqualsTheStepsOnHalvesZerosAndWideValues) {
  struct Case {
    const char* what;
    int (*sample)(std::mt19937&, int x, int y);
  } cases[] = {
      {"levels 100 and 300 in small random patterns: many codes land exactly on halves, and SL or SR "
       "is 0 where a zero sits two sites out",
       [](std::mt19937& rng, int, int) { return int(rng() % 8 == 0 ? 0 : rng() % 2 ? 300 : 100); }},
      {"ten-bit levels 0, 1, 2, 3 and 1023: small sums, many ties and divisions by zero",
       [](std::mt19937& rng, int, int) { const int l[5] = {0, 1, 2, 3, 1023}; return l[rng() % 5]; }},
      {"16-bit samples", [](std::mt19937& rng, int, int) { return int(rng() % 65536); }},
      {"16-bit edges: bright stripes across a dark field",
       [](std::mt19937& rng, int x, int y) { return int((x / 3 + y / 5) % 4 == 0 ? 65535 - rng() % 64 : rng() % 300); }},
      {"ten-bit columns with a few columns holding one 1024",
       [](std::mt19937& rng, int x, int y) { return x % 97 == 5 && y == 800 ? 1024 : int(rng() % 1024); }},
  };
  for (const Case& c : cases) {
    testing::resetall();
    std::mt19937 rng(5);
    for (int x = 0; x < imgwidth; ++x)
      for (int y = 0; y < imgheight; ++y) ccd(x, y) = std::uint16_t(c.sample(rng, x, y));
    referenceprofile();
    std::vector<std::int8_t> expected(&pairplane[0][0], &pairplane[0][0] + sizeof pairplane);
    expectkernelsgive(expected, c.what);
  }
}

// The value lineedge rounds, exactly: 800 (v1 - v(-1)) ((v(-2) - v0) sr2 -
// (v0 - v2) sl2) / (m2 sl2 sr2) with the doubled sums, as numerator and
// denominator (sign in the numerator). Lines where SL or SR is 0 give den 0.
struct ExactLine {
  std::int64_t num, den;
};
ExactLine exactline(const int v[5]) {
  const std::int64_t m2 = v[3] + 2 * v[1], sl2 = v[2] + 2 * v[0], sr2 = v[2] + 2 * v[4];
  return {800 * std::int64_t(v[3] - v[1]) * ((v[0] - v[2]) * sr2 - (v[2] - v[4]) * sl2), m2 * sl2 * sr2};
}

// Ten-bit lines at the float lanes' limits, planted along rows and columns of
// a noisy plane: values exactly on a half, within the lanes' margin of one
// (which the sweep recomputes by the rule) and just outside it, at the edge
// of the clamp (99 to 102 in size), and beyond it up to the form's largest
// size (1600), where an unclamped code no longer fits a byte.
TEST_F(EdgeProfile, EqualsTheStepsAtRoundingBoundariesOfTheFloatLanes) {
  enum { half, withinmargin, justoutside, clampedge, beyondbyte, kinds };
  const char* names[kinds] = {"exact half", "within 2^-14 of a half", "2^-14 to 2^-12 from a half", "99 to 102 in size",
                              "beyond +-127.5"};
  std::vector<std::array<int, 5>> found[kinds];
  std::mt19937 rng(23);
  auto consider = [&](const std::array<int, 5>& v) {
    const ExactLine e = exactline(v.data());
    // Only strong lines reach the float lanes' codes.
    if (e.den == 0 || v[3] + 2 * v[1] <= 200) return;
    // 2 X - (2k + 1) over the denominator: the distance to the nearest half,
    // doubled.
    const std::int64_t twice = 2 * e.num;
    const std::int64_t k = twice >= 0 ? twice / (2 * e.den) : -((-twice) / (2 * e.den)) - 1;
    const std::int64_t off = twice - (2 * k + 1) * e.den;  // 2 den (X - (k + 1/2))
    const double distance = std::abs(double(off)) / (2.0 * double(e.den));
    const double x = double(e.num) / double(e.den);
    int kind = -1;
    if (off == 0 && std::abs(x) < 100)
      kind = half;
    else if (std::abs(x) > 99 && std::abs(x) < 102)
      kind = clampedge;
    else if (std::abs(x) > 127.5)
      kind = beyondbyte;
    else if (std::abs(x) < 100 && distance < 1.0 / (1 << 14))
      kind = withinmargin;
    else if (std::abs(x) < 100 && distance < 1.0 / (1 << 12))
      kind = justoutside;
    if (kind >= 0 && found[kind].size() < 400) found[kind].push_back(v);
  };
  // Halves come from few levels; the rest from random ten-bit samples.
  const int levels[] = {0, 1, 2, 100, 150, 200, 300, 400, 500, 600, 800, 1000, 1023};
  for (int a : levels)
    for (int b : levels)
      for (int c : levels)
        for (int d : levels)
          for (int e : levels) consider({a, b, c, d, e});
  for (int i = 0; i < 4000000; ++i)
    consider({int(rng() % 1024), int(rng() % 1024), int(rng() % 1024), int(rng() % 1024), int(rng() % 1024)});
  for (int kind = 0; kind < kinds; ++kind) ASSERT_GE(found[kind].size(), 20u) << names[kind];

  for (int kind = 0; kind < kinds; ++kind) {
    testing::resetall();
    for (int x = 0; x < imgwidth; ++x)
      for (int y = 0; y < imgheight; ++y) ccd(x, y) = std::uint16_t(rng() % 1024);
    // Each line planted once along a row and once along a column, in cells
    // five sites apart so that no two overlap.
    std::size_t next = 0;
    for (int x = 5; x + 5 < imgwidth && next < 2 * found[kind].size(); x += 5)
      for (int y = 5; y + 5 < imgheight && next < 2 * found[kind].size(); y += 5, ++next) {
        const std::array<int, 5>& v = found[kind][next / 2];
        for (int k = -2; k <= 2; ++k) (next % 2 ? ccd(x, y + k) : ccd(x + k, y)) = std::uint16_t(v[k + 2]);
      }
    referenceprofile();
    std::vector<std::int8_t> expected(&pairplane[0][0], &pairplane[0][0] + sizeof pairplane);
    expectkernelsgive(expected, names[kind]);
  }
}

TEST_F(EdgeProfile, CodesOnlyInsideTheRectangle) {
  recontest::randommosaic(3);
  std::memset(pairplane, 77, sizeof pairplane);
  edgeprofile();
  int fresh = 0;
  for (int x = 0; x <= imgwidth; ++x)
    for (int y = 0; y <= imgheight; ++y) {
      const bool inside = x >= 2 && x <= 2373 && y >= 2 && y <= 1726;
      if (!inside) {
        ASSERT_EQ(pair(x, y)[0], 77) << x << "," << y;
        ASSERT_EQ(pair(x, y)[1], 77) << x << "," << y;
      } else {
        fresh += pair(x, y)[0] != 77 || pair(x, y)[1] != 77;
        ASSERT_LE(std::abs(pair(x, y)[0]), 100);
        ASSERT_LE(std::abs(pair(x, y)[1]), 100);
      }
    }
  EXPECT_GT(fresh, 4000000);
}

TEST_F(EdgeProfile, GreenMeansAtTheRectanglesEdge) {
  // Green sites on the rectangle's unrefined edges keep the mean of step 2,
  // the neighbour beyond the rectangle counting 0, truncated toward zero.
  struct Case {
    int cx, cy;         // the red or blue site whose cross code is set up
    int dir;            // which code
    int a, b;           // the pair along dir (left/right or upper/lower)
    int gx, gy;         // the green site on the edge
    int expected;
  } cases[] = {
      {3, 3, 0, 100, 300, 3, 2, 0 + 100 / 2},  // (3, 1) outside
      {3, 3, 0, 0, 7, 3, 2, 3},                // 7 / 2
      {3, 3, 0, 7, 0, 3, 2, -3},               // -7 / 2 toward zero, not -4
      {3, 3, 1, 0, 7, 2, 3, 3},                // column 2: (1, 3) outside
      {2001, 1725, 0, 7, 0, 2001, 1726, -3},   // row 1726: (2001, 1727) outside
      {2372, 1726, 1, 0, 9, 2373, 1726, 4},    // column 2373: (2374, 1726) outside
  };
  for (const auto& c : cases) {
    testing::resetall();
    if (c.dir == 0) {
      ccd(c.cx - 1, c.cy) = std::uint16_t(c.a);
      ccd(c.cx + 1, c.cy) = std::uint16_t(c.b);
    } else {
      ccd(c.cx, c.cy - 1) = std::uint16_t(c.a);
      ccd(c.cx, c.cy + 1) = std::uint16_t(c.b);
    }
    ASSERT_EQ(crossedge(c.cx, c.cy, c.dir), c.a == 100 ? 100 : c.b - c.a);
    edgeprofile();
    EXPECT_EQ(pair(c.gx, c.gy)[c.dir], c.expected) << c.gx << "," << c.gy;
  }
}

TEST_F(EdgeProfile, AllZeroAndUniformPlanesGiveZeroCodes) {
  std::memset(pairplane, 0, sizeof pairplane);
  edgeprofile();
  for (std::size_t i = 0; i < planecells; ++i) ASSERT_EQ(pairplane[i][0] | pairplane[i][1], 0);
  recontest::uniformmosaic(500);
  edgeprofile();
  for (std::size_t i = 0; i < planecells; ++i) ASSERT_EQ(pairplane[i][0] | pairplane[i][1], 0);
}

TEST_F(EdgeProfile, SameCodesOnOneWorkerAndOnMany) {
  recontest::randommosaic(11);
  setworkerthreads(1);
  edgeprofile();
  std::vector<std::int8_t> one(&pairplane[0][0], &pairplane[0][0] + sizeof pairplane);
  std::memset(pairplane, 0, sizeof pairplane);
  setworkerthreads(9);
  edgeprofile();
  setworkerthreads(0);
  EXPECT_EQ(std::memcmp(one.data(), pairplane, sizeof pairplane), 0);
}

}  // namespace
}  // namespace orvik
