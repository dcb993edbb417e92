#include "colour/whitebalance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "commands/balance.h"
#include "image/planes.h"
#include "image/views.h"
#include "tests/support/fakeplatform.h"

namespace orvik {
namespace {

using testing::FakePlatform;

void fill(const SiteRect& r, int red, int green, int blue) {
  for (int x = r.x; x < r.x + r.width; ++x)
    for (int y = r.y; y < r.y + r.height; ++y) {
      rgb(x, y)[redidx] = std::uint16_t(red);
      rgb(x, y)[greenidx] = std::uint16_t(green);
      rgb(x, y)[blueidx] = std::uint16_t(blue);
    }
}

TEST(WhiteBalance, MeansOfAnAreaGiveTheGainsThatRenderItNeutral) {
  struct Case {
    const char* what;
    double red, green, blue;
    int greenspin;
    int wantred, wantblue;
  };
  const Case cases[] = {
      {"a warm light", 200, 400, 100, 90, 180, 360},
      {"green kept at another value", 500, 500, 250, 120, 120, 240},
      {"halves go to the even neighbour", 80, 100, 400, 90, 112, 22},    // 112.5 and 22.5
      {"odd halves go up", 40, 100, 200, 45, 112, 22},                    // 112.5 and 22.5 again
      {"limited to the spin range", 1, 1000, 2000, 90, 1000, 45},
      {"Spingreen at 0 gives 0", 300, 300, 300, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ChannelMeans m{c.red, c.green, c.blue, 81};
    BalanceGains g;
    ASSERT_TRUE(gainsformeans(m, c.greenspin, g)) << c.what;
    EXPECT_EQ(g.red, c.wantred) << c.what;
    EXPECT_EQ(g.blue, c.wantblue) << c.what;
  }
}

TEST(WhiteBalance, AZeroMeanOrAnEmptyAreaIsRefusedWithAMessage) {
  struct Case {
    ChannelMeans means;
    const char* says;
  };
  const Case cases[] = {
      {{0, 100, 100, 81}, "the area's red mean is 0"},
      {{100, 0, 100, 81}, "the area's green mean is 0"},
      {{100, 100, 0, 81}, "the area's blue mean is 0"},
      {{0, 0, 0, 0}, "the area holds no site of the image"},
  };
  for (const Case& c : cases) {
    BalanceGains g{7, 8};
    const Status s = gainsformeans(c.means, 90, g);
    EXPECT_FALSE(s);
    EXPECT_NE(s.message.find(c.says), std::string::npos) << s.message;
    EXPECT_EQ(g.red, 7);
    EXPECT_EQ(g.blue, 8);
  }
}

TEST(WhiteBalance, AreaMeansAreExactAndTheAreaIsClippedToTheImage) {
  testing::resetall();
  // Two columns of different values inside a 4 x 3 area: the mean is exact,
  // not an integer mean.
  fill({10, 20, 2, 3}, 100, 200, 300);
  fill({12, 20, 2, 3}, 101, 201, 302);
  const ChannelMeans m = areameans({10, 20, 4, 3});
  EXPECT_EQ(m.sites, 12);
  EXPECT_DOUBLE_EQ(m.red, 100.5);
  EXPECT_DOUBLE_EQ(m.green, 200.5);
  EXPECT_DOUBLE_EQ(m.blue, 301.0);

  EXPECT_EQ(clipped({-5, -5, 10, 10}), (SiteRect{0, 0, 5, 5}));
  EXPECT_EQ(clipped({2370, 1720, 100, 100}), (SiteRect{2370, 1720, 6, 8}));
  EXPECT_EQ(clipped({3000, 10, 5, 5}).width, 0);
  EXPECT_EQ(clickarea(100, 200), (SiteRect{96, 196, 9, 9}));
  EXPECT_EQ(clickarea(0, 1727), (SiteRect{0, 1723, 5, 5}));
}

TEST(WhiteBalance, TheAreaCommandSetsRedAndBlueNotesItAndRerenders) {
  testing::resetall();
  FakePlatform p;
  fill({0, 0, imgwidth, imgheight}, 300, 300, 300);
  fill({40, 50, 20, 10}, 250, 500, 125);
  whitebalanceareaClick(p, {40, 50, 20, 10});
  EXPECT_EQ(p.spins[int(Spin::red)], 180);
  EXPECT_EQ(p.spins[int(Spin::green)], 90);
  EXPECT_EQ(p.spins[int(Spin::blue)], 360);
  ASSERT_FALSE(p.log.empty());
  EXPECT_EQ(p.log.back(),
            "white balance from sites 40,50 20x10 (means red 250.0, green 500.0, blue 125.0): red 180, blue 360");
  EXPECT_EQ(p.repaints[Window::preview], 1);
  EXPECT_TRUE(p.messages.empty());
  // The preview shows the area neutral: equal gained values render grey.
  const std::uint8_t* px = previewbitmap.row(56 / 8) + 3 * (48 / 8);  // site 48, 56
  EXPECT_NEAR(px[0], px[2], 1);
  EXPECT_NEAR(px[1], px[2], 1);

  // A black area changes nothing and says why.
  fill({0, 0, 9, 9}, 0, 0, 0);
  whitebalanceareaClick(p, clickarea(4, 4));
  EXPECT_EQ(p.spins[int(Spin::red)], 180);
  EXPECT_EQ(p.spins[int(Spin::blue)], 360);
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_EQ(p.messages[0].rfind("white balance: sites 0,0 9x9: the area's red mean is 0", 0), 0u) << p.messages[0];
  EXPECT_EQ(p.repaints[Window::preview], 1);
}

// A scene of patches of random colours whose reflectances average neutral,
// under a light of the given channel responses, plus a little noise.
void mondrian(double red, double green, double blue, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> reflectance(0.05, 0.95), texture(0.97, 1.03);
  for (int px = 0; px < imgwidth; px += 48)
    for (int py = 0; py < imgheight; py += 48) {
      const double r = reflectance(rng), g = reflectance(rng), b = reflectance(rng);
      for (int x = px; x < std::min(px + 48, imgwidth); ++x)
        for (int y = py; y < std::min(py + 48, imgheight); ++y) {
          rgb(x, y)[redidx] = std::uint16_t(std::lround(800 * r * red * texture(rng)));
          rgb(x, y)[greenidx] = std::uint16_t(std::lround(800 * g * green * texture(rng)));
          rgb(x, y)[blueidx] = std::uint16_t(std::lround(800 * b * blue * texture(rng)));
        }
    }
}

TEST(AutoWhiteBalance, UndoesTheCastOfAVariedScene) {
  testing::resetall();
  mondrian(0.5, 1.0, 0.8, 7);
  AutoBalance b;
  ASSERT_TRUE(autowhitebalance(100, 90, 100, b));
  EXPECT_GT(b.confidence, 0.9) << "spread " << b.spread << ", expected error " << b.expectederror;
  // The light's own gains: 90 / 0.5 and 90 / 0.8 (ln 0.69 and 0.22 from the
  // start). The p-norms lean on the brightest few patches, so a random scene
  // leaves an error of a few hundredths.
  EXPECT_NEAR(std::log(b.gains.red / 180.0), 0, 0.08) << b.gains.red;
  EXPECT_NEAR(std::log(b.gains.blue / 112.5), 0, 0.08) << b.gains.blue;

  // The command sets those gains and says what the estimate asked for.
  FakePlatform p;
  p.setspin(Spin::red, 100);
  p.setspin(Spin::green, 90);
  autowhitebalance1Click(p);
  EXPECT_EQ(p.spins[int(Spin::red)], b.gains.red);
  EXPECT_EQ(p.spins[int(Spin::blue)], b.gains.blue);
  ASSERT_FALSE(p.log.empty());
  EXPECT_NE(p.log.back().find("the estimate's red " + std::to_string(b.estimated.red) + ", blue " +
                              std::to_string(b.estimated.blue)),
            std::string::npos)
      << p.log.back();
  EXPECT_NE(p.log.back().find(" % of it applied"), std::string::npos) << p.log.back();
  EXPECT_EQ(p.repaints[Window::preview], 1);
}

TEST(AutoWhiteBalance, TheCorrectionGrowsSmoothlyWithTheCastAndNoCastIsLeftAlone) {
  // The same scene under casts of growing size (ln of red's loss against
  // green; blue loses half as much), balanced from gains that render no cast
  // at all. Without a cast the estimate's own error is below what is to be
  // expected of it, and nothing changes; beyond, the share of the correction
  // applied grows with the cast, up to all of it. (This scene's estimate is
  // off by about 0.05, so casts of that size are where it is least sure.)
  const double sizes[] = {0, 0.02, 0.05, 0.1, 0.15, 0.3, 0.7};
  double last = -1;
  for (double s : sizes) {
    testing::resetall();
    mondrian(std::exp(-s), 1.0, std::exp(-s / 2), 11);
    AutoBalance b;
    ASSERT_TRUE(autowhitebalance(100, 100, 100, b)) << s;
    EXPECT_GE(b.confidence, last) << "cast " << s << ": confidence fell from " << last;
    last = b.confidence;
    const double left = std::max(std::abs(std::log(b.gains.red / 100.0) - s),
                                 std::abs(std::log(b.gains.blue / 100.0) - s / 2));
    if (s == 0) {
      EXPECT_EQ(b.confidence, 0) << "expected error " << b.expectederror;
      EXPECT_EQ(b.gains.red, 100);
      EXPECT_EQ(b.gains.blue, 100);
    }
    if (s >= 0.1) {
      EXPECT_LT(left, s) << "cast " << s << " made worse";
    }
    if (s > 0.5) {
      EXPECT_GT(b.confidence, 0.95);
      EXPECT_LT(left, 0.08) << "cast " << s;
    }
  }
}

TEST(AutoWhiteBalance, ALightNoSensorSeesIsProjectedAndTrustedLess) {
  // Blue answering 15 % more than green: no light does that to a raw sensor.
  // The estimate is taken onto the plausible box (blue at most 0.951 of
  // green), and only part of the correction is applied.
  testing::resetall();
  mondrian(0.5, 1.0, 1.15, 5);
  AutoBalance b;
  ASSERT_TRUE(autowhitebalance(100, 100, 100, b));
  const AutoBalanceTuning t;
  EXPECT_NEAR(b.outside, std::log(1.15 / t.plausiblehigh), 0.07);  // the estimate is off by some hundredths
  EXPECT_NEAR(b.estimate.blue / b.estimate.green, t.plausiblehigh, 1e-12);
  EXPECT_GT(b.confidence, 0.1);
  EXPECT_LT(b.confidence, 0.6);
  // Part of the way towards red 200 (the light's own); blue no further than
  // the projected light's 105.
  EXPECT_GT(b.gains.red, 110);
  EXPECT_LT(b.gains.red, 170);
  EXPECT_GE(b.gains.blue, 100);
  EXPECT_LE(b.gains.blue, 105);
}

TEST(AutoWhiteBalance, TheOptInLocusTakesOnlyNearbyEstimatesOntoItsLine) {
  // A light a little off the line (towards magenta) is taken onto it; the
  // mild cast, 0.62 off, keeps the estimate it has without the locus.
  struct Case {
    double red, blue;
    bool projected;
  };
  for (const Case& c : {Case{0.52 * 1.04, 0.72 * 1.04, true}, Case{0.92, 0.95, false}}) {
    testing::resetall();
    mondrian(c.red, 1.0, c.blue, 7);
    AutoBalanceTuning t;
    AutoBalance plain, onlocus;
    ASSERT_TRUE(autowhitebalance(100, 100, 100, plain, t));
    t.locus = true;
    t.locuswidth = 0.2;
    ASSERT_TRUE(autowhitebalance(100, 100, 100, onlocus, t));
    const double u = std::log(onlocus.estimate.red / onlocus.estimate.green);
    const double v = std::log(onlocus.estimate.blue / onlocus.estimate.green);
    const double unit = std::hypot(t.locusnormal[0], t.locusnormal[1]);
    const double offline = (t.locusnormal[0] * u + t.locusnormal[1] * v - t.locusoffset) / unit;
    if (c.projected) {
      EXPECT_NEAR(offline, 0, 1e-9) << c.red;
      EXPECT_NE(onlocus.estimated.red, plain.estimated.red);
    } else {
      EXPECT_GT(offline, 0.4);
      EXPECT_EQ(onlocus.gains.red, plain.gains.red);
      EXPECT_EQ(onlocus.gains.blue, plain.gains.blue);
    }
  }
}

TEST(AutoWhiteBalance, ASceneOfOneColourKeepsTheGainsAsTheyAre) {
  // A yellow filling the frame: every estimator takes it for the light.
  testing::resetall();
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> texture(0.6, 1.0);
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) {
      const double t = texture(rng);
      rgb(x, y)[redidx] = std::uint16_t(std::lround(900 * t));
      rgb(x, y)[greenidx] = std::uint16_t(std::lround(700 * t));
      rgb(x, y)[blueidx] = std::uint16_t(std::lround(90 * t));
    }
  AutoBalance b;
  ASSERT_TRUE(autowhitebalance(130, 90, 100, b));
  EXPECT_LT(b.confidence, 0.05) << "outside " << b.outside << ", spread " << b.spread;
  EXPECT_NEAR(b.gains.red, 130, 3);
  EXPECT_NEAR(b.gains.blue, 100, 10);
}

TEST(AutoWhiteBalance, ANarrowGamutOfOneHueInsideTheLightsBoxIsDamped) {
  // Bare wood under a slight cast: one brown hue whose red and blue (0.8 and
  // 0.5 of green) a light could give, so the plausible box does not catch
  // it, and with only brightness varying every estimator agrees on it. Its
  // colours span a few hundredths in log-chromaticity: the gains stay.
  // The same frame with a second, blue-grey surface is wide, and corrected.
  for (const bool second : {false, true}) {
    testing::resetall();
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> texture(0.3, 1.0), tint(0.97, 1.03);
    for (int x = 0; x < imgwidth; ++x)
      for (int y = 0; y < imgheight; ++y) {
        const double t = texture(rng);
        const bool blue = second && (x / 200 + y / 200) % 2;
        rgb(x, y)[redidx] = std::uint16_t(std::lround(900 * t * (blue ? 0.45 : 0.8) * tint(rng)));
        rgb(x, y)[greenidx] = std::uint16_t(std::lround(900 * t));
        rgb(x, y)[blueidx] = std::uint16_t(std::lround(900 * t * (blue ? 0.9 : 0.5) * tint(rng)));
      }
    AutoBalance b;
    ASSERT_TRUE(autowhitebalance(100, 100, 100, b));
    const AutoBalanceTuning t;
    EXPECT_EQ(b.outside, 0) << second;
    if (!second) {
      EXPECT_LT(b.gamut, t.narrowgamut);
      EXPECT_EQ(b.confidence, 0) << "spread " << b.spread;
      EXPECT_EQ(b.gains.red, 100);
      EXPECT_EQ(b.gains.blue, 100);
    } else {
      EXPECT_GT(b.gamut, t.widegamut);
      EXPECT_GT(b.confidence, 0.5) << "spread " << b.spread;
      EXPECT_GT(b.gains.red, 110);
    }
  }
}

TEST(AutoWhiteBalance, TheGreyIndexFindsTheLightOnTheGreySurfacesOfAColouredScene) {
  // Patches of 96 x 96 sites made of 16 x 16 tiles: one patch in three grey
  // (tiles of one random brightness in all channels), the rest green and
  // varied (each channel of each tile random, green strongest). Over a grey
  // patch the logs' contrast is the same in every channel whatever the
  // light; over a coloured one it is not. The grey world takes the green for
  // the light; the grey index must find the light itself.
  struct Case {
    double red, blue;
  };
  for (const Case& c : {Case{0.52, 0.72}, Case{0.85, 0.38}}) {
    testing::resetall();
    std::mt19937 rng(13);
    std::uniform_real_distribution<double> bright(0.25, 0.95), weak(0.1, 0.5);
    for (int px = 0; px < imgwidth; px += 96)
      for (int py = 0; py < imgheight; py += 96) {
        const bool grey = (px / 96 + 2 * (py / 96)) % 3 == 0;
        for (int tx = px; tx < std::min(px + 96, imgwidth); tx += 16)
          for (int ty = py; ty < std::min(py + 96, imgheight); ty += 16) {
            const double g = bright(rng);
            const double r = grey ? g : weak(rng) * g, b = grey ? g : weak(rng) * g;
            for (int x = tx; x < std::min(tx + 16, imgwidth); ++x)
              for (int y = ty; y < std::min(ty + 16, imgheight); ++y) {
                rgb(x, y)[redidx] = std::uint16_t(std::lround(900 * r * c.red));
                rgb(x, y)[greenidx] = std::uint16_t(std::lround(900 * g));
                rgb(x, y)[blueidx] = std::uint16_t(std::lround(900 * b * c.blue));
              }
          }
      }
    AutoBalance a;
    ASSERT_TRUE(autowhitebalance(100, 100, 100, a));
    auto off = [&](const LightEstimate& e) {
      return std::max(std::abs(std::log(e.red / e.green / c.red)), std::abs(std::log(e.blue / e.green / c.blue)));
    };
    EXPECT_LT(off(a.greyindex), 0.02) << c.red;
    EXPECT_GT(off(a.greyworld), 0.3) << c.red;
  }
}

TEST(AutoWhiteBalance, AnImplausibleLightIsTrustedTheLessTheMoreTheEstimatorsDisagree) {
  // The light outside the box of the test above: the same distance outside
  // weighs more against the estimate with the disagreement counted, and
  // enough of it keeps the gains as they are.
  testing::resetall();
  mondrian(0.5, 1.0, 1.15, 5);
  AutoBalanceTuning t;
  t.implausibleperspread = 0;
  AutoBalance agreeing, counted, kept;
  ASSERT_TRUE(autowhitebalance(100, 100, 100, agreeing, t));
  ASSERT_TRUE(autowhitebalance(100, 100, 100, counted));
  ASSERT_GT(counted.spread, 0);
  EXPECT_GT(agreeing.confidence, 0);
  EXPECT_LT(counted.confidence, agreeing.confidence);
  t.implausibleperspread = (t.implausible / counted.outside - 1) / counted.spread * 1.01;
  ASSERT_TRUE(autowhitebalance(100, 100, 100, kept, t));
  EXPECT_EQ(kept.confidence, 0);
  EXPECT_EQ(kept.gains.red, 100);
  EXPECT_EQ(kept.gains.blue, 100);
}

TEST(AutoWhiteBalance, ABlackPlaneIsRefused) {
  testing::resetall();
  AutoBalance b;
  const Status s = autowhitebalance(130, 90, 100, b);
  EXPECT_FALSE(s);
  EXPECT_NE(s.message.find("too few sites"), std::string::npos) << s.message;

  FakePlatform p;
  autowhitebalance1Click(p);
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_EQ(p.messages[0].rfind("auto white balance: too few sites", 0), 0u);
  EXPECT_EQ(p.spins[int(Spin::red)], 130);
}

// The largest gained channel of `share` of the sites is `low`, of another
// `share` it is `high`, and `middle` everywhere else.
void threelevels(double share, int low, int middle, int high) {
  const auto n = std::int64_t(std::llround(share * imgwidth * imgheight));
  std::int64_t k = 0;
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y, ++k) {
      const int v = k < n ? low : k >= std::int64_t(imgwidth) * imgheight - n ? high : middle;
      rgb(x, y)[redidx] = std::uint16_t(v / 2);
      rgb(x, y)[greenidx] = std::uint16_t(v);
      rgb(x, y)[blueidx] = std::uint16_t(v / 3);
    }
}

TEST(AutoLevels, TheLowPointRendersBlackAndTheHighPointWhite) {
  struct Case {
    const char* what;
    int green;  // Spingreen; red and blue at 100
    int low, middle, high;
    int black, white;
  };
  // black = round(10.24 * L*) of a grey at low / high through the input
  // curve: 5 / 800 = 0.00625, / 0.43955 = 0.014219, L* = 12.104 -> 124.
  const Case cases[] = {
      {"a share below the knee", 100, 5, 400, 800, 124, 924},
      {"gains count: green at 50 halves every value", 50, 10, 800, 1600, 124, 924},
      {"no dark sites: black 0", 100, 0, 400, 700, 0, 700},
      // 100 / 1000 is above the knee: (0.1 + 0.055) / 1.055 = 0.146919,
      // L* = 45.21 -> 463; white would be 1463, so white is 1024 and the
      // black level gives way to keep the high point: black 24.
      {"white limited to 1024", 100, 100, 500, 1000, 24, 1024},
  };
  for (const Case& c : cases) {
    testing::resetall();
    threelevels(0.002, c.low, c.middle, c.high);
    LevelValues l;
    ASSERT_TRUE(autolevels(100, c.green, 100, l)) << c.what;
    EXPECT_EQ(l.low, c.low * c.green / 100) << c.what;
    EXPECT_EQ(l.high, c.high * c.green / 100) << c.what;
    EXPECT_EQ(l.black, c.black) << c.what;
    EXPECT_EQ(l.white, c.white) << c.what;
  }
}

TEST(AutoLevels, TheCommandSetsBlackAndWhiteOrRefusesABlackPlane) {
  testing::resetall();
  FakePlatform p;
  autolevels1Click(p);
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_EQ(p.messages[0], "auto levels: the colour plane is black: every gained value is 0");
  EXPECT_EQ(p.spins[int(Spin::white)], 700);

  threelevels(0.002, 5, 400, 800);
  p.setspin(Spin::green, 100);
  autolevels1Click(p);
  EXPECT_EQ(p.spins[int(Spin::black)], 124);
  EXPECT_EQ(p.spins[int(Spin::white)], 924);
  EXPECT_EQ(p.log.back(), "auto levels: black 124, white 924 (0.1 % at 5, 99.9 % at 800)");
  EXPECT_EQ(p.repaints[Window::preview], 1);

  // Highlights beyond the highest white level: the note says what helps.
  threelevels(0.002, 5, 400, 1200);
  autolevels1Click(p);
  EXPECT_EQ(p.spins[int(Spin::white)], 1024);
  EXPECT_NE(p.log.back().find("99.9 % at 1200; the 99.9 % point is beyond the highest white level, 1024: lower the gains"),
            std::string::npos)
      << p.log.back();
}

}  // namespace
}  // namespace orvik
