#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "commands/passes.h"
#include "image/parallel.h"
#include "image/planes.h"
#include "reconstruct/border.h"
#include "reconstruct/edgeprofile.h"
#include "reconstruct/greencopy.h"
#include "reconstruct/greenimprove.h"
#include "reconstruct/rbinterp.h"
#include "tests/reconstruct/mosaic.h"
#include "tests/support/fakeplatform.h"

namespace orvik {
namespace {

class RedBlue : public ::testing::Test {
 protected:
  void SetUp() override { testing::resetall(); }
};

void setccd(int x, int y, int v) { ccd(x, y) = std::uint16_t(v); }

// interph around the green site (11, 10): near samples left and right, the
// four far samples two rows away.
void horizontalpatch(int left, int right, int far) {
  setccd(10, 10, left), setccd(12, 10, right);
  setccd(12, 12, far), setccd(12, 8, far), setccd(10, 12, far), setccd(10, 8, far);
}

// interpv around the same site: near samples above and below.
void verticalpatch(int upper, int lower, int far) {
  setccd(11, 9, upper), setccd(11, 11, lower);
  setccd(13, 11, far), setccd(13, 9, far), setccd(9, 11, far), setccd(9, 9, far);
}

TEST_F(RedBlue, InterphWorkedCases) {
  horizontalpatch(100, 300, 200);
  EXPECT_EQ(interph(11, 10), 200);  // (25 + 75 + 100) / 1.0
  pair(11, 10)[0] = 100;
  EXPECT_EQ(interph(11, 10), 150);  // the right side gets weight 0
  pair(11, 10)[0] = -100;
  EXPECT_EQ(interph(11, 10), 250);
}

TEST_F(RedBlue, InterphAttenuation) {
  // Far sample s(x + 1, y - 2) bright; w4 depends on the vertical codes at
  // (x, y - 1) and (x + 1, y - 1), which also attenuate w6 through (x, y - 1).
  horizontalpatch(200, 200, 200);
  setccd(12, 8, 1000);
  EXPECT_EQ(interph(11, 10), 300);
  pair(11, 9)[1] = 80, pair(12, 9)[1] = 60;  // |140| > 100: w4 = 0, w6 x 0.2
  EXPECT_EQ(interph(11, 10), 200);           // 155 / 0.775
  pair(12, 9)[1] = -80;                      // |0|: w4 unchanged
  EXPECT_EQ(interph(11, 10), 311);           // 280 / 0.9
}

TEST_F(RedBlue, InterpvWorkedCases) {
  verticalpatch(100, 300, 200);
  EXPECT_EQ(interpv(11, 10), 200);
  pair(11, 10)[1] = 100;
  EXPECT_EQ(interpv(11, 10), 150);
  pair(11, 10)[1] = -100;
  EXPECT_EQ(interpv(11, 10), 250);
  pair(11, 10)[1] = 0;
  verticalpatch(200, 200, 200);
  setccd(13, 9, 1000);  // w3: horizontal codes at (x + 1, y) and (x + 1, y - 1)
  EXPECT_EQ(interpv(11, 10), 300);
  pair(12, 10)[0] = 80, pair(12, 9)[0] = 60;
  EXPECT_EQ(interpv(11, 10), 200);
}

TEST_F(RedBlue, DiagonalEstimate) {
  setccd(9, 9, 100), setccd(11, 11, 200), setccd(11, 9, 300), setccd(9, 11, 401);
  EXPECT_EQ(diagonalestimate(10, 10), 250);  // 1001 / 4
  pair(10, 10)[0] = 100;
  EXPECT_EQ(diagonalestimate(10, 10), 250);  // (200 + 802) / 4 = 250.5, to even
  pair(10, 10)[1] = 100;
  EXPECT_EQ(diagonalestimate(10, 10), 100);  // only the upper left, weight 4
}

// A side factor of 0.14 is not a multiple of 1/4, so the rules' rounding
// errors decide a value that is exactly a half: 9 x 1.86 + 9 x 0.14 comes
// to just above 18, the quarter just above 4.5, so 5 (exactly 4.5 would give
// 4). Every build must see that factor as inexact and agree.
TEST_F(RedBlue, InexactSideFactorDecidesAHalfInEveryBuild) {
  setccd(101, 99, 9), setccd(99, 101, 9);
  pair(100, 100)[0] = -86;
  ASSERT_EQ(diagonalestimate(100, 100), 5);
  std::vector<Isa> builds{Isa::plain, Isa::baseline};
  if (isaruns(Isa::avx2)) builds.push_back(Isa::avx2);
  for (Isa build : builds) {
    rgb(100, 100)[blueidx] = 0;
    rbinterp(build);
    EXPECT_EQ(rgb(100, 100)[blueidx], 5) << "build " << int(build);
  }
}

TEST(RedBlueRatios, WorkedCases) {
  double r = 0, b = 0;
  siteratios(300, 200, 100, r, b);
  EXPECT_EQ(r, 1.5);
  EXPECT_EQ(b, 0.5);
  siteratios(300, 0, 100, r, b);
  EXPECT_EQ(r, -1.0);
  EXPECT_EQ(b, -1.0);
}

TEST_F(RedBlue, BorderSitesReadMirroredSamples) {
  // Cells beyond the plane read the mirrored sample of the same colour; the
  // spare row above row 0 at x >= 1 reads 0 as stored.
  setccd(1, 1, 100), setccd(1, 3, 300);  // red (0, 2): diagonals (-1, 1), (-1, 3)
  setccd(3, 1727, 100), setccd(5, 1727, 100), setccd(3, 1725, 500), setccd(5, 1725, 500);
  setccd(2375, 9, 100), setccd(2375, 11, 100), setccd(2373, 9, 500), setccd(2373, 11, 500);
  setccd(2, 0, 100), setccd(4, 0, 100), setccd(2, 2, 500), setccd(4, 2, 500);
  EXPECT_EQ(diagonalestimate(0, 2), 200);
  EXPECT_EQ(interph(4, 1727), 300);   // row 1729 mirrored to 1725
  EXPECT_EQ(interpv(2375, 10), 300);  // column 2377 mirrored to 2373
  EXPECT_EQ(interph(3, 0), 300);      // row -2 mirrored to 2
  // interpv at (3, 0): s(3, -1), s(1, -1), s(5, -1) are spare cells (0).
  setccd(3, 1, 400), setccd(1, 1, 400), setccd(5, 1, 400);
  EXPECT_EQ(interpv(3, 0), 200);
}

TEST_F(RedBlue, PassFillsEverySiteAndTheRatios) {
  recontest::randommosaic(4);
  edgeprofile();
  greencopy();
  rbinterp();  // before the green improvement: red and blue sites have green 0
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) {
      const std::uint16_t* c = rgb(x, y);
      const double* q = ratio(x, y);
      if (x % 2 == 0 && y % 2 == 0) {
        ASSERT_EQ(c[redidx], ccd(x, y));
      }
      if (x % 2 == 1 && y % 2 == 1) {
        ASSERT_EQ(c[blueidx], ccd(x, y));
      }
      if ((x + y) % 2 == 0 || c[greenidx] == 0) {
        ASSERT_EQ(q[0], -1.0) << x << "," << y;
        ASSERT_EQ(q[1], -1.0);
      } else {
        ASSERT_EQ(q[0], double(c[redidx]) / c[greenidx]);
        ASSERT_EQ(q[1], double(c[blueidx]) / c[greenidx]);
      }
    }
  // Green sites in even rows: red from the left and right, blue from above and below.
  EXPECT_EQ(rgb(101, 100)[redidx], interph(101, 100));
  EXPECT_EQ(rgb(101, 100)[blueidx], interpv(101, 100));
  EXPECT_EQ(rgb(100, 101)[redidx], interpv(100, 101));
  EXPECT_EQ(rgb(100, 101)[blueidx], interph(100, 101));
  EXPECT_EQ(rgb(101, 101)[redidx], diagonalestimate(101, 101));
  EXPECT_EQ(rgb(100, 100)[blueidx], diagonalestimate(100, 100));
}

TEST_F(RedBlue, UniformPlaneGivesItsValueBack) {
  recontest::uniformmosaic(321);
  edgeprofile();
  greencopy();
  greenimprove();
  rbinterp();
  for (int x = 2; x <= 2373; ++x)
    for (int y = 2; y <= 1725; ++y) {
      const std::uint16_t* c = rgb(x, y);
      ASSERT_EQ(c[redidx], 321) << x << "," << y;
      ASSERT_EQ(c[greenidx], 321);
      ASSERT_EQ(c[blueidx], 321);
      ASSERT_EQ(ratio(x, y)[0], 1.0);
      ASSERT_EQ(ratio(x, y)[1], 1.0);
    }
  // Border sites still get both colours.
  for (int x = 0; x < imgwidth; ++x)
    for (int y : {0, 1, 1726, 1727}) {
      ASSERT_GT(rgb(x, y)[redidx], 0) << x << "," << y;
      ASSERT_GT(rgb(x, y)[blueidx], 0) << x << "," << y;
    }
}

TEST_F(RedBlue, AllZeroPlaneStaysZero) {
  std::memset(rgbplane, 0, sizeof rgbplane);
  edgeprofile();
  greencopy();
  greenimprove();
  rbinterp();
  for (int x = 0; x <= imgwidth; ++x)
    for (int y = 0; y <= imgheight; ++y) {
      const std::uint16_t* c = rgb(x, y);
      ASSERT_EQ(c[0] | c[1] | c[2], 0);
    }
}

// The estimates as the rules state them, division by division, with the
// shared border reads.
namespace reference {
int s(int x, int y) { return ccdsample(x, y); }
int c(int x, int y, int d) { return codesample(x, y, d); }
double left(int x, int y) { return (c(x, y, 0) + 100) / 100.0; }
double right(int x, int y) { return (100 - c(x, y, 0)) / 100.0; }
double upper(int x, int y) { return (c(x, y, 1) + 100) / 100.0; }
double lower(int x, int y) { return (100 - c(x, y, 1)) / 100.0; }
double farw(double along, double across, int c1, int c2) {
  const double w = ((along * 0.125) * across) * (1 - std::abs(c1 + c2) / 100.0);
  return w < 0 ? 0 : w;
}
int diagonal(int x, int y) {
  const double t1 = s(x - 1, y - 1) * left(x, y) * upper(x, y), t2 = s(x + 1, y + 1) * right(x, y) * lower(x, y);
  const double t3 = s(x + 1, y - 1) * right(x, y) * upper(x, y), t4 = s(x - 1, y + 1) * left(x, y) * lower(x, y);
  return int(std::nearbyint((((t1 + t2) + t3) + t4) / 4));
}
int h(int x, int y) {
  const double w1 = left(x, y) * 0.25, w2 = right(x, y) * 0.25;
  const double w3 = farw(right(x, y), lower(x, y), c(x, y + 1, 1), c(x + 1, y + 1, 1));
  const double w4 = farw(right(x, y), upper(x, y), c(x, y - 1, 1), c(x + 1, y - 1, 1));
  const double w5 = farw(left(x, y), lower(x, y), c(x, y + 1, 1), c(x - 1, y + 1, 1));
  const double w6 = farw(left(x, y), upper(x, y), c(x, y - 1, 1), c(x - 1, y - 1, 1));
  const double num = s(x - 1, y) * w1 + s(x + 1, y) * w2 + s(x + 1, y + 2) * w3 + s(x + 1, y - 2) * w4 +
                     s(x - 1, y + 2) * w5 + s(x - 1, y - 2) * w6;
  return int(std::nearbyint(num / (w6 + w4 + w1 + w2 + w5 + w3)));
}
int v(int x, int y) {
  const double w1 = upper(x, y) * 0.25, w2 = lower(x, y) * 0.25;
  const double w3 = farw(upper(x, y), right(x, y), c(x + 1, y, 0), c(x + 1, y - 1, 0));
  const double w4 = farw(upper(x, y), left(x, y), c(x - 1, y, 0), c(x - 1, y - 1, 0));
  const double w5 = farw(lower(x, y), right(x, y), c(x + 1, y, 0), c(x + 1, y + 1, 0));
  const double w6 = farw(lower(x, y), left(x, y), c(x - 1, y, 0), c(x - 1, y + 1, 0));
  const double num = s(x, y - 1) * w1 + s(x, y + 1) * w2 + s(x + 2, y + 1) * w5 + s(x + 2, y - 1) * w3 +
                     s(x - 2, y + 1) * w6 + s(x - 2, y - 1) * w4;
  return int(std::nearbyint(num / (w6 + w4 + w1 + w2 + w5 + w3)));
}
}  // namespace reference

// The pass against the rules, site by site, ratios included, on planes that
// drive the sweep's integer form of the weights to its edges: the plain
// build against the rules as stated, then the baseline and AVX2 builds of
// the vector sweep (each on planes scribbled over first) against the plain one.
TEST_F(RedBlue, EveryBuildEqualsTheRulesOnRandomCodesTiesAndWideValues) {
  // Codes beyond -100..100, which no writer of the pair plane stores, are
  // held to the plain build alone: there its near and far weights go
  // negative, where the rules' wording leaves that case open.
  struct Case {
    const char* what;
    void (*fill)(std::mt19937&);
    bool codesinrange = true;
  } cases[] = {
      {"random codes in -100..100, sums of two beyond 100 included, so far weights are cut to 0",
       [](std::mt19937& rng) {
         recontest::randommosaic(41);
         for (std::size_t i = 0; i < planecells; ++i) {
           pairplane[i][0] = std::int8_t(int(rng() % 201) - 100);
           pairplane[i][1] = std::int8_t(rng() % 5 == 0 ? (rng() % 2 ? 100 : -100) : int(rng() % 201) - 100);
         }
       }},
      {"exact halves with inexact weights: samples 0 and 1 in stripes two sites wide, one code 0 and "
       "the other 7, so that each estimate is 1/2 before rounding",
       [](std::mt19937&) {
         for (int x = 0; x <= imgwidth; ++x)
           for (int y = 0; y <= imgheight; ++y) {
             ccd(x, y) = std::uint16_t(((x >> 1) ^ (y >> 1)) & 1);
             pair(x, y)[0] = std::int8_t(x < imgwidth / 2 ? 0 : 7);
             pair(x, y)[1] = std::int8_t(x < imgwidth / 2 ? 7 : 0);
           }
       }},
      {"the same halves with the other code taking every value of -100..100 in bands of eight rows, so "
       "that the test of exact weights meets every side factor and attenuation",
       [](std::mt19937&) {
         for (int x = 0; x <= imgwidth; ++x)
           for (int y = 0; y <= imgheight; ++y) {
             const std::int8_t code = std::int8_t((y >> 3) % 201 - 100);
             ccd(x, y) = std::uint16_t(((x >> 1) ^ (y >> 1)) & 1);
             pair(x, y)[0] = std::int8_t(x < imgwidth / 2 ? 0 : code);
             pair(x, y)[1] = std::int8_t(x < imgwidth / 2 ? code : 0);
           }
       }},
      {"codes that are multiples of 25 (exact weights) on small samples, where halves are frequent",
       [](std::mt19937& rng) {
         for (int x = 0; x < imgwidth; ++x)
           for (int y = 0; y < imgheight; ++y) ccd(x, y) = std::uint16_t(rng() % 8);
         for (std::size_t i = 0; i < planecells; ++i) {
           pairplane[i][0] = std::int8_t(25 * int(rng() % 9) - 100);
           pairplane[i][1] = std::int8_t(rng() % 3 ? 0 : 25 * int(rng() % 9) - 100);
         }
       }},
      {"codes over the whole signed byte range, a third at -128, -101, 101 or 127 (the weights' integer "
       "form does not cover them), beside samples of 0 and 65535",
       [](std::mt19937& rng) {
         for (int x = 0; x < imgwidth; ++x)
           for (int y = 0; y < imgheight; ++y) ccd(x, y) = std::uint16_t(rng() % 2 ? 65535 : rng() % 3 ? 0 : rng());
         const int extremes[] = {-128, -101, 101, 127};
         for (std::size_t i = 0; i < planecells; ++i)
           for (int d = 0; d < 2; ++d)
             pairplane[i][d] = std::int8_t(rng() % 3 == 0 ? extremes[rng() % 4] : int(rng() % 256) - 128);
       },
       false},
      {"the largest weights and sums the integer form holds: codes of -100, 100 and other multiples of 25, "
       "samples of 65535 and 0",
       [](std::mt19937& rng) {
         for (int x = 0; x < imgwidth; ++x)
           for (int y = 0; y < imgheight; ++y) ccd(x, y) = std::uint16_t(rng() % 4 ? 65535 : 0);
         for (std::size_t i = 0; i < planecells; ++i)
           for (int d = 0; d < 2; ++d)
             pairplane[i][d] = std::int8_t(rng() % 2 ? (rng() % 2 ? 100 : -100) : 25 * int(rng() % 9) - 100);
       }},
      {"16-bit samples, as a test pattern may leave them",
       [](std::mt19937& rng) {
         for (int x = 0; x < imgwidth; ++x)
           for (int y = 0; y < imgheight; ++y) ccd(x, y) = std::uint16_t(rng());
         for (std::size_t i = 0; i < planecells; ++i) {
           pairplane[i][0] = std::int8_t(int(rng() % 201) - 100);
           pairplane[i][1] = std::int8_t(int(rng() % 201) - 100);
         }
       }},
  };
  for (const Case& c : cases) {
    testing::resetall();
    std::mt19937 rng(42);
    c.fill(rng);
    greencopy();
    for (int x = 0; x < imgwidth; ++x)  // greens of all sizes at red and blue sites
      for (int y = 0; y < imgheight; ++y)
        if ((x + y) % 2 == 0) rgb(x, y)[greenidx] = std::uint16_t(rng() % 5 == 0 ? 0 : rng() % 1100);
    rbinterp(Isa::plain);
    for (int x = 0; x < imgwidth && c.codesinrange; ++x)
      for (int y = 0; y < imgheight; ++y) {
        int red, blue;
        if ((x + y) % 2 == 0) {
          red = x % 2 ? reference::diagonal(x, y) : ccd(x, y);
          blue = x % 2 ? ccd(x, y) : reference::diagonal(x, y);
        } else {
          red = y % 2 ? reference::v(x, y) : reference::h(x, y);
          blue = y % 2 ? reference::h(x, y) : reference::v(x, y);
        }
        ASSERT_EQ(rgb(x, y)[redidx], std::uint16_t(red)) << c.what << " at " << x << "," << y;
        ASSERT_EQ(rgb(x, y)[blueidx], std::uint16_t(blue)) << c.what << " at " << x << "," << y;
        const int g = rgb(x, y)[greenidx];
        ASSERT_EQ(ratio(x, y)[0], g ? double(std::uint16_t(red)) / g : -1.0) << c.what << " at " << x << "," << y;
        ASSERT_EQ(ratio(x, y)[1], g ? double(std::uint16_t(blue)) / g : -1.0) << c.what << " at " << x << "," << y;
      }
    const auto plain = recontest::Snapshot::take();
    std::vector<Isa> builds{Isa::baseline};
    if (isaruns(Isa::avx2)) builds.push_back(Isa::avx2);
    for (Isa build : builds) {
      for (int x = 0; x < imgwidth; ++x)
        for (int y = 0; y < imgheight; ++y) {
          rgb(x, y)[redidx] = rgb(x, y)[blueidx] = 0xdead;
          ratio(x, y)[0] = ratio(x, y)[1] = -7.0;
        }
      rbinterp(build);
      EXPECT_TRUE(recontest::Snapshot::take() == plain)
          << c.what << ", " << isaname(build) << " build";
    }
  }
}

TEST_F(RedBlue, SameResultOnOneWorkerAndOnMany) {
  recontest::randommosaic(31);
  edgeprofile();
  greencopy();
  greenimprove();
  setworkerthreads(1);
  rbinterp();
  const auto one = recontest::Snapshot::take();
  std::memset(ratioplane, 0, sizeof ratioplane);
  setworkerthreads(13);
  rbinterp();
  setworkerthreads(0);
  EXPECT_TRUE(one == recontest::Snapshot::take());
}

}  // namespace
}  // namespace orvik
