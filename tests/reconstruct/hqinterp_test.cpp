#include "commands/hqinterp.h"
#include "reconstruct/hqinterp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "image/planes.h"
#include "image/views.h"
#include "tests/support/fakeplatform.h"

namespace orvik {
namespace {

struct Rgb {
  double red, green, blue;
};

int sensorchannel(int x, int y) {
  if ((x & 1) == 0 && (y & 1) == 0) return redidx;
  if ((x & 1) && (y & 1)) return blueidx;
  return greenidx;
}

double channelof(const Rgb& c, int channel) {
  return channel == redidx ? c.red : channel == greenidx ? c.green : c.blue;
}

// Samples a colour image through the mosaic into ccdplane.
void mosaic(const std::function<Rgb(int, int)>& image) {
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y)
      ccd(x, y) = std::uint16_t(std::nearbyint(channelof(image(x, y), sensorchannel(x, y))));
}

// The largest difference between rgbplane and the image over the sites at
// least `border` sites from the image edge.
double maxerror(const std::function<Rgb(int, int)>& image, int border) {
  double worst = 0;
  for (int x = border; x < imgwidth - border; ++x)
    for (int y = border; y < imgheight - border; ++y) {
      const Rgb c = image(x, y);
      for (int ch : {redidx, greenidx, blueidx})
        worst = std::max(worst, std::abs(rgb(x, y)[ch] - channelof(c, ch)));
    }
  return worst;
}

// A mosaic with every kind of local structure: noise, hard steps and extremes.
void roughmosaic() {
  std::uint32_t state = 12345;
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) {
      state = state * 1664525u + 1013904223u;
      const int noise = int(state >> 22);  // 0..1023
      ccd(x, y) = std::uint16_t((x / 37 + y / 23) % 3 == 0 ? noise
                                : (x % 64 < 32)            ? 1023
                                                           : noise / 8);
    }
}

// Sensor noise for every site, in row order: uniform over whole steps
// centred on 0, (2^(32 - shift) - 1) / 2 at most either way.
std::vector<double> noisefield(std::uint32_t state, int shift) {
  std::vector<double> noise(std::size_t(imgwidth) * imgheight);
  const double centre = double((1u << (32 - shift)) - 1) / 2;
  for (double& n : noise) {
    state = state * 1664525u + 1013904223u;
    n = double(state >> shift) - centre;
  }
  return noise;
}

TEST(Hqinterp, FlatColourFieldsComeBackExactly) {
  testing::resetall();
  for (const Rgb c : {Rgb{0, 0, 0}, Rgb{512, 512, 512}, Rgb{700, 300, 100}, Rgb{1023, 0, 1023},
                      Rgb{0, 1023, 0}, Rgb{1023, 1023, 1023}}) {
    auto image = [&](int, int) { return c; };
    mosaic(image);
    hqinterp();
    EXPECT_EQ(maxerror(image, 0), 0) << c.red << " " << c.green << " " << c.blue;
  }
}

TEST(Hqinterp, SmoothColourFieldsComeBackClosely) {
  testing::resetall();
  // Linear ramps in every channel with different slopes, and slow waves.
  auto ramp = [](int x, int y) {
    return Rgb{100 + 0.3 * x + 0.1 * y, 900 - 0.2 * x - 0.05 * y, 50 + 0.1 * x + 0.4 * y};
  };
  auto waves = [](int x, int y) {
    return Rgb{500 + 300 * std::sin(x / 90.0) * std::cos(y / 70.0),
               500 + 250 * std::sin((x + y) / 120.0), 400 + 200 * std::cos(x / 60.0 - y / 110.0)};
  };
  mosaic(ramp);
  hqinterp();
  // The samples are whole numbers, so even a perfect reconstruction of the ramp
  // is off by up to about one.
  EXPECT_LE(maxerror(ramp, 8), 1.25);
  // The mirror at the border bends the fields there; a site left unset or
  // darkened would be off by hundreds.
  EXPECT_LE(maxerror(ramp, 0), 2.0);
  mosaic(waves);
  hqinterp();
  EXPECT_LE(maxerror(waves, 8), 2.0);
  EXPECT_LE(maxerror(waves, 0), 8.0);
}

TEST(Hqinterp, GreyStepEdgesAlongEitherAxisComeBackWithoutFringes) {
  // Across a grey step the colour differences are zero on both sides, so the
  // decision must take green along the edge; taken across it, green would
  // overshoot and the edge would get coloured fringes.
  testing::resetall();
  for (bool vertical : {true, false}) {
    auto image = [&](int x, int y) {
      const int along = vertical ? x : y;
      const double v = along % 200 < 101 ? 150 : 850;
      return Rgb{v, v, v};
    };
    mosaic(image);
    hqinterp();
    EXPECT_EQ(maxerror(image, 0), 0) << (vertical ? "vertical" : "horizontal");
  }
}

TEST(Hqinterp, FineGreyStripesWithNoiseGetNoColouredDots) {
  // Grey stripes three and four sites wide, with a little sensor noise: now
  // and then the directions' estimates go wrong at one site, and its colour
  // difference, unlike its neighbours', shows as a red or blue dot (without
  // the median of the colour differences about one site in twenty is more
  // than 60 off grey). Every site must stay within 60 of its own green, but
  // for an 8-site border where the mirror breaks the stripes' pattern.
  testing::resetall();
  for (const int period : {3, 4})
    for (bool vertical : {true, false}) {
      const std::vector<double> noise = noisefield(77u + unsigned(period), 28);  // -7.5..7.5
      auto image = [&](int x, int y) {
        const int along = vertical ? x : y;
        const double v = (along % period) * 2 < period ? 800 : 200;
        const double n = noise[std::size_t(y) * imgwidth + x];
        return Rgb{v + n, v + n, v + n};
      };
      mosaic(image);
      hqinterp();
      long dots = 0;
      for (int x = 8; x < imgwidth - 8; ++x)
        for (int y = 8; y < imgheight - 8; ++y) {
          const std::uint16_t* c = rgb(x, y);
          const int g = c[greenidx];
          dots += std::max(std::abs(c[redidx] - g), std::abs(c[blueidx] - g)) > 60;
        }
      EXPECT_EQ(dots, 0) << "period " << period << (vertical ? ", vertical" : ", horizontal");
    }
}

TEST(Hqinterp, GreyStripesBetweenGreyBandsGetNoFringes) {
  // A grey reaches the sensor with its channels in fixed proportions, not
  // equal (the channels' gains differ), so its red or blue minus green is
  // larger where it is brighter. Grey stripes six sites wide between bands
  // of mid grey, with a little noise: a site next to a step of brightness
  // that takes the mean of its neighbours' colour differences across the
  // step gets a fringe along it (red or blue about 70 too low beside the
  // bands). Every site must keep its grey's proportions within 30, but for
  // an 8-site border where the mirror breaks the pattern.
  testing::resetall();
  for (bool vertical : {true, false}) {
    const std::vector<double> noise = noisefield(99u, 30);  // -1.5..1.5
    auto image = [&](int x, int y) {
      const int along = vertical ? x : y;
      const int band = along % 90;
      const double v = band < 30 ? 250 : (band % 6) < 3 ? 700 : 30;
      const double n = noise[std::size_t(y) * imgwidth + x];
      return Rgb{0.7 * v + n, v + n, 0.9 * v + n};
    };
    mosaic(image);
    hqinterp();
    EXPECT_LE(maxerror(image, 8), 30) << (vertical ? "vertical" : "horizontal");
  }
}

TEST(Hqinterp, GreyStripesEndingAgainstAGreyBandGetNoChecker) {
  // The same greys, with the stripes running into a band of mid grey
  // instead of alongside it. In the stripes' last rows neither direction's
  // estimate is right: along the stripes the filter reaches into the band,
  // across them it is off at every site. They came back as a red and yellow
  // checker (red or blue off by up to about 400). The worst error over the
  // sites within 3 rows (columns) of an end must stay below 200.
  testing::resetall();
  for (bool vertical : {true, false}) {
    const std::vector<double> noise = noisefield(55u, 30);  // -1.5..1.5
    auto image = [&](int x, int y) {
      const int along = vertical ? y : x, across = vertical ? x : y;
      const double v = along % 90 < 30 ? 250 : (across % 6) < 3 ? 700 : 30;
      const double n = noise[std::size_t(y) * imgwidth + x];
      return Rgb{0.7 * v + n, v + n, 0.9 * v + n};
    };
    mosaic(image);
    hqinterp();
    double worst = 0;
    for (int x = 8; x < imgwidth - 8; ++x)
      for (int y = 8; y < imgheight - 8; ++y) {
        const int end = (vertical ? y : x) % 90;
        if (std::min(std::abs(end - 30), std::min(end, 90 - end)) > 3) continue;
        const Rgb c = image(x, y);
        for (int ch : {redidx, greenidx, blueidx})
          worst = std::max(worst, std::abs(rgb(x, y)[ch] - channelof(c, ch)));
      }
    EXPECT_LT(worst, 200) << (vertical ? "vertical" : "horizontal");
  }
}

TEST(Hqinterp, GreenAtRedAndBlueSitesOfFineColouredTextureKeepsItsOwnDifference) {
  // Fine texture whose red and blue vary apart from green, from site to
  // site: the colour difference at a red or blue site is then no better
  // guessed from its same-colour neighbours' than from its own estimate, and
  // pulling it towards their mean puts their difference into the site's
  // green. With the pull weighed only by the site's departure from that mean
  // the green error at red and blue sites was 26.2 (independent waves) and
  // 11.7 (waves in red and blue along green's) root mean square; held back
  // where the neighbours themselves differ, 21.2 and 10.4.
  testing::resetall();
  struct Case {
    const char* name;
    std::function<Rgb(int, int)> image;
    double most;
  };
  const auto green = [](int x, int y) { return 500 + 150 * std::sin(x / 3.1) * std::sin(y / 2.7); };
  const Case cases[] = {
      {"independent waves",
       [&](int x, int y) {
         return Rgb{500 + 200 * std::sin(x / 2.3 + 1) * std::cos(y / 3.3), green(x, y),
                    400 + 150 * std::cos(x / 2.9) * std::sin(y / 2.1 + 0.5)};
       },
       23.0},
      {"waves along green's",
       [&](int x, int y) {
         const double g = green(x, y);
         return Rgb{g + 150 * std::sin(x / 5.0 + y / 7.0) * std::sin(y / 1.7), g,
                    g + 100 * std::cos(x / 1.9)};
       },
       11.0},
  };
  for (const Case& c : cases) {
    mosaic(c.image);
    hqinterp();
    double squares = 0;
    long sites = 0;
    for (int x = 8; x < imgwidth - 8; ++x)
      for (int y = 8; y < imgheight - 8; ++y)
        if (sensorchannel(x, y) != greenidx) {
          const double d = rgb(x, y)[greenidx] - c.image(x, y).green;
          squares += d * d;
          ++sites;
        }
    EXPECT_LE(std::sqrt(squares / double(sites)), c.most) << c.name;
  }
}

TEST(Hqinterp, KeepsTheSensorValueOfEverySiteInItsOwnChannel) {
  testing::resetall();
  roughmosaic();
  hqinterp();
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) {
      ASSERT_EQ(rgb(x, y)[sensorchannel(x, y)], ccd(x, y)) << x << " " << y;
      for (int ch : {redidx, greenidx, blueidx}) ASSERT_LE(rgb(x, y)[ch], 1023) << x << " " << y;
    }
}

TEST(Hqinterp, SameResultForAnyNumberOfWorkers) {
  testing::resetall();
  roughmosaic();
  hqinterp(1);
  std::vector<std::uint16_t> single(&rgbplane[0][0], &rgbplane[0][0] + planecells * 3);
  for (int threads : {2, 7, 16}) {
    std::memset(rgbplane, 0, sizeof rgbplane);
    hqinterp(threads);
    EXPECT_EQ(std::memcmp(single.data(), rgbplane, sizeof rgbplane), 0) << threads;
  }
}

// The steps are built for the baseline processor and for AVX2; the machine
// picks one, so the two must agree to the bit (a contracted multiply-add or
// an approximate reciprocal in one of them would not).
TEST(Hqinterp, BaselineAndAvx2BuildsGiveTheSameBytes) {
  if (!isaruns(Isa::avx2)) GTEST_SKIP() << "this processor has no AVX2";
  testing::resetall();
  for (int pattern : {0, 1}) {
    if (pattern == 0)
      roughmosaic();
    else
      mosaic([](int x, int y) {
        return Rgb{500 + 400 * std::sin(x * x / 3000.0 + y / 9.0),
                   480 + 420 * std::sin((x * x + y * y) / 2500.0), 300 + 250 * std::cos(x / 2.7)};
      });
    // One worker takes the image as one tile, three take narrow ones.
    hqinterp(pattern == 0 ? 1 : 3, Isa::baseline);
    std::vector<std::uint16_t> baseline(&rgbplane[0][0], &rgbplane[0][0] + planecells * 3);
    std::memset(rgbplane, 0, sizeof rgbplane);
    hqinterp(5, Isa::avx2);
    EXPECT_EQ(std::memcmp(baseline.data(), rgbplane, sizeof rgbplane), 0) << pattern;
  }
}

// The pass works tile by tile with a margin, in buffers that are rings of
// columns: moving the mosaic by one mosaic period moves tile edges and the
// rings' ends across the picture, which must leave no trace away from the
// image border (a margin too thin for its steps reads unset cells; a column
// missing from its second copy at a ring's end, a column overwritten). One
// worker takes the image as one tile, three take narrow ones.
TEST(Hqinterp, TileEdgesLeaveNoTrace) {
  for (int threads : {1, 3}) {
    testing::resetall();
    roughmosaic();
    hqinterp(threads);
    std::vector<std::uint16_t> first(&rgbplane[0][0], &rgbplane[0][0] + planecells * 3);
    for (int x = 0; x + 2 < imgwidth; ++x)
      for (int y = 0; y + 2 < imgheight; ++y) ccd(x, y) = ccd(x + 2, y + 2);
    hqinterp(threads);
    constexpr int edge = 16;  // beyond the reach of the mirrored border
    for (int x = edge; x < imgwidth - edge; ++x)
      for (int y = edge; y < imgheight - edge; ++y)
        for (int ch : {redidx, greenidx, blueidx})
          ASSERT_EQ(rgb(x, y)[ch], first[std::size_t(cellindex(x + 2, y + 2)) * 3 + ch])
              << threads << ": " << x << " " << y << " " << ch;
  }
}

TEST(Hqinterp, WritesEveryImageSiteAndNothingElse) {
  testing::resetall();
  roughmosaic();
  for (std::size_t i = 0; i < planecells; ++i) {
    rgbplane[i][0] = rgbplane[i][1] = rgbplane[i][2] = 0xffff;
    ratioplane[i][0] = double(i) * 0.5;
    ratioplane[i][1] = -double(i);
    pairplane[i][0] = std::int8_t(i % 201 - 100);
    pairplane[i][1] = std::int8_t(i % 7);
  }
  std::vector<std::uint16_t> sensor(ccdplane, ccdplane + planecells);
  hqinterp();
  EXPECT_EQ(std::memcmp(sensor.data(), ccdplane, sizeof ccdplane), 0);
  for (std::size_t i = 0; i < planecells; ++i) {
    ASSERT_EQ(ratioplane[i][0], double(i) * 0.5);
    ASSERT_EQ(ratioplane[i][1], -double(i));
    ASSERT_EQ(pairplane[i][0], std::int8_t(i % 201 - 100));
    ASSERT_EQ(pairplane[i][1], std::int8_t(i % 7));
  }
  for (int x = 0; x <= imgwidth; ++x)
    for (int y = 0; y <= imgheight; ++y) {
      const bool spare = x == imgwidth || y == imgheight;
      for (int ch : {redidx, greenidx, blueidx}) {
        if (spare)
          ASSERT_EQ(rgb(x, y)[ch], 0xffff) << x << " " << y;
        else
          ASSERT_LE(rgb(x, y)[ch], 1023) << x << " " << y;
      }
    }
}

// The caption once stayed "HQ interpolation" for good, as if still running.
TEST(Hqinterp, CommandShowsItsCaptionThenTheReconstructionInThePreview) {
  testing::resetall();
  auto grey = [](int, int) { return Rgb{400, 400, 400}; };
  mosaic(grey);
  testing::FakePlatform p;
  hqinterpClick(p);
  ASSERT_FALSE(p.events.empty());
  EXPECT_EQ(p.events.front(), "caption:preview:HQ interpolation");
  ASSERT_GE(p.events.size(), 2u);
  EXPECT_EQ(p.events[p.events.size() - 2], "repaint:preview");
  EXPECT_EQ(p.events.back(), "caption:preview:Preview");
  EXPECT_EQ(maxerror(grey, 0), 0);
  // The preview shows the developed grey, not the empty plane.
  ASSERT_EQ(previewbitmap.width, 297);
  ASSERT_EQ(previewbitmap.height, 216);
  const std::uint8_t* centre = previewbitmap.row(108) + 3 * 148;
  EXPECT_GT(centre[0] + centre[1] + centre[2], 0);
}

}  // namespace
}  // namespace orvik
