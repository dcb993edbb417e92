/*
 * Checks the ratio tools on the colour plane: calcrb stores red/green and blue/green for each
 * site, fixrb rebuilds red and blue from those ratios and the present green, and showrbmatrix
 * draws the ratios as levels. Plane and ratios are process-wide, so each test calls resetall
 * before it fills them. The order of calls matters, as the last two tools work from what calcrb,
 * or the test itself, stored before. A site stored with green 0 carries noratio and is passed over
 * by both.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "colour/ratiomatrix.h"
#include "commands/ratiomatrix.h"
#include "image/parallel.h"
#include "image/planes.h"
#include "image/views.h"
#include "tests/support/fakeplatform.h"

namespace orvik {
namespace {

void setrgb(int x, int y, int red, int green, int blue) {
  rgb(x, y)[redidx] = std::uint16_t(red);
  rgb(x, y)[greenidx] = std::uint16_t(green);
  rgb(x, y)[blueidx] = std::uint16_t(blue);
}

TEST(RatioMatrix, StoresRatiosAndRebuildsRedBlueFromNewGreen) {
  testing::resetall();
  setrgb(7, 11, 600, 300, 150);
  setrgb(2375, 1727, 10, 0, 20);  // green 0: the marker
  calcrb();
  EXPECT_EQ(ratio(7, 11)[0], 2.0);
  EXPECT_EQ(ratio(7, 11)[1], 0.5);
  EXPECT_EQ(ratio(2375, 1727)[0], noratio);
  EXPECT_EQ(ratio(2375, 1727)[1], noratio);
  EXPECT_EQ(ratio(0, 0)[0], noratio);  // an all-zero site has green 0 too

  // Red is 400 * 2.0 = 800, then 600 * 2.0 = 1200 held at 1023. The last case gets 600 and 150
  // back, so fixrb must work from the stored ratios and not from the red it clamped the time
  // before.
  struct Case { int green, red, blue; } cases[] = {{400, 800, 200}, {600, 1023, 300}, {300, 600, 150}};
  for (const Case& c : cases) {
    rgb(7, 11)[greenidx] = std::uint16_t(c.green);
    fixrb();
    EXPECT_EQ(rgb(7, 11)[redidx], c.red) << c.green;
    EXPECT_EQ(rgb(7, 11)[blueidx], c.blue) << c.green;
    EXPECT_EQ(rgb(7, 11)[greenidx], c.green);
  }
  // The site stored with green 0 keeps red and blue through both tools.
  rgb(2375, 1727)[greenidx] = 500;
  fixrb();
  showrbmatrix();
  EXPECT_EQ(rgb(2375, 1727)[redidx], 10);
  EXPECT_EQ(rgb(2375, 1727)[blueidx], 20);
  EXPECT_EQ(rgb(2375, 1727)[greenidx], 500);
}

TEST(RatioMatrix, NearestIntegerTiesGoToEven) {
  testing::resetall();
  // 0.5 is exact in binary, so 5 * 0.5 and 3 * 0.5 are true ties. Both giving 2 rules out rounding
  // halves up, which would make 3 of 2.5, and truncation, which would make 1 of 1.5.
  ratio(3, 4)[0] = 0.5;
  ratio(3, 4)[1] = 0.5;
  ratio(5, 4)[0] = 0.5;
  ratio(5, 4)[1] = 0.7;
  setrgb(3, 4, 99, 5, 99);
  setrgb(5, 4, 99, 3, 99);
  fixrb();
  EXPECT_EQ(rgb(3, 4)[redidx], 2);   // 2.5
  EXPECT_EQ(rgb(3, 4)[blueidx], 2);
  EXPECT_EQ(rgb(5, 4)[redidx], 2);   // 1.5
  EXPECT_EQ(rgb(5, 4)[blueidx], 2);  // 2.1: the second ratio is its own
  EXPECT_EQ(ratiolevel(7, 0.5), 4);  // 3.5
  EXPECT_EQ(ratiolevel(1, 65535.0), 1023);
}

TEST(RatioMatrix, RatioDisplayMapsRatiosToLevels) {
  testing::resetall();
  const double ratios[] = {0.5, 1.0, 1.5, 2.0, 0.0};
  const int levels[] = {256, 512, 768, 1023, 0};
  // A level is 512 times the ratio: 1.5 gives 768, and 2.0 gives 1024, held at 1023. Blue takes
  // the ratios in reverse to tell the channels apart. The ratio 0.0 is drawn as 0, unlike the
  // marker, which would leave the site as it was.
  for (int i = 0; i < 5; ++i) {
    ratio(100 + i, 9)[0] = ratios[i];
    ratio(100 + i, 9)[1] = ratios[4 - i];
    setrgb(100 + i, 9, 1, 2, 3);
  }
  showrbmatrix();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(rgb(100 + i, 9)[redidx], levels[i]) << ratios[i];
    EXPECT_EQ(rgb(100 + i, 9)[blueidx], levels[4 - i]) << ratios[4 - i];
    EXPECT_EQ(rgb(100 + i, 9)[greenidx], 512);
  }
}

TEST(RatioMatrix, FixBeforeAnyRatiosClearsRedAndBlueEverywhere) {
  testing::resetall();
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) setrgb(x, y, 700, (x + y) % 1000, 300);
  // After resetall the ratios are 0, not noratio, so red and blue become green * 0 instead of
  // being kept.
  fixrb();
  int wrong = 0;
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) {
      const std::uint16_t* c = rgb(x, y);
      wrong += c[redidx] != 0 || c[blueidx] != 0 || c[greenidx] != (x + y) % 1000;
    }
  EXPECT_EQ(wrong, 0);
}

TEST(RatioMatrix, CalcChangesNothingVisible) {
  testing::resetall();
  for (int x = 0; x < imgwidth; x += 5)
    for (int y = 0; y < imgheight; y += 3) setrgb(x, y, x % 1024, y % 1024, (x * y) % 1024);
  std::vector<std::uint16_t> before(&rgbplane[0][0], &rgbplane[0][0] + planecells * 3);
  testing::FakePlatform p;
  calcRBClick(p);
  EXPECT_EQ(std::memcmp(before.data(), rgbplane, sizeof rgbplane), 0);
  EXPECT_TRUE(p.events.empty());
  EXPECT_EQ(ratio(5, 3)[0], double(5) / 3);
  EXPECT_EQ(ratio(5, 3)[1], double(15) / 3);
}

TEST(RatioMatrix, FixAndShowEndWithThePreview) {
  struct Command { void (*run)(Platform&); int red, green; } commands[] = {
      {FIXRBClick, 800, 400}, {shwrbmtrClick, 1023, 512}};
  for (const Command& c : commands) {
    testing::resetall();
    setrgb(7, 11, 600, 300, 150);
    calcrb();
    rgb(7, 11)[greenidx] = 400;
    testing::FakePlatform p;
    // With the ratio 2.0 the new green 400 gives red 800 in the first command; the second draws
    // 2.0 as 1023 whatever the green.
    c.run(p);
    EXPECT_EQ(rgb(7, 11)[redidx], c.red);
    EXPECT_EQ(rgb(7, 11)[greenidx], c.green);
    EXPECT_EQ(previewbitmap.width, 297);  // step 8
    ASSERT_FALSE(p.events.empty());
    EXPECT_EQ(p.events.back(), "repaint:preview");
  }
}

TEST(RatioMatrix, SameResultOnOneThreadAndOnMany) {
  std::vector<std::uint16_t> results[2];
  for (int i = 0; i < 2; ++i) {
    testing::resetall();
    setworkerthreads(i == 0 ? 1 : 7);
    std::uint32_t s = 5;
    for (std::size_t c = 0; c < planecells; ++c)
      for (int ch = 0; ch < 3; ++ch) {
        s = s * 1664525u + 1013904223u;
        rgbplane[c][ch] = std::uint16_t((s >> 16) % 1024);
      }
    calcrb();
    for (std::size_t c = 0; c < planecells; ++c) rgbplane[c][greenidx] = std::uint16_t((c * 31) % 1024);
    fixrb();
    // Saved before showrbmatrix overwrites the plane, so the comparison covers both tools.
    results[i].assign(&rgbplane[0][0], &rgbplane[0][0] + planecells * 3);
    showrbmatrix();
    results[i].insert(results[i].end(), &rgbplane[0][0], &rgbplane[0][0] + planecells * 3);
  }
  setworkerthreads(0);
  EXPECT_TRUE(results[0] == results[1]);
}

}  // namespace
}  // namespace orvik
