/*
 * Checks the coral line measure, the sweeps that fill pairplane with it or with the line edge
 * code, and the commands that turn those pairs into pictures. Samples go into ccdplane, a sweep
 * stores two signed bytes per site in pairplane, and the display commands carry values through
 * rgbplane into displaybitmap, where the tests read the bytes back. The planes are globals shared
 * by the whole program, so a test that touches them starts with resetall, and one that reads the
 * display calls displayformcreate before its command. FakePlatform records the window calls as
 * events and counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "colour/coral.h"
#include "commands/coral.h"
#include "image/parallel.h"
#include "image/planes.h"
#include "image/views.h"
#include "tests/support/fakeplatform.h"

namespace orvik {
namespace {

TEST(Coral, LineMeasureWorkedCases) {
  struct Case { double s[5]; int want; } cases[] = {
      {{200, 200, 200, 200, 200}, 0},
      {{100, 100, 200, 300, 300}, -1},
      {{300, 300, 200, 100, 100}, 1},
      {{100, 100, 400, 400, 350}, 5},    // q <= p: -(p / q * d / 2) = -(-5.4)
      {{100, 200, 100, 100, 50}, 100},   // p = 0 replaced, huge quotient limited
      {{100, 100, 200, 300, 200}, -100}, // q = 0 replaced, limited the other way
      {{0, 700, 0, 20, 900}, 0},         // s0 = s2 = 0
      {{5, 0, 9, 0, 9}, 0},              // a = 0
      {{0, 0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(coralline(c.s[0], c.s[1], c.s[2], c.s[3], c.s[4]), c.want)
        << c.s[0] << " " << c.s[1] << " " << c.s[2] << " " << c.s[3] << " " << c.s[4];
}

// Direction 0 reads along x and direction 1 along y, each taking the site and two neighbours on
// either side. The same five samples run backwards down the column, so the measure must come out
// as -5 instead of 5; reading a line in the wrong order would show up as a flipped sign.
TEST(Coral, ValueReadsTheRowOrTheColumnThroughTheSite) {
  testing::resetall();
  const int line[5] = {100, 100, 400, 400, 350};
  for (int k = 0; k < 5; ++k) {
    ccd(40 + k - 2, 30) = std::uint16_t(line[k]);      // along row 30 through (40, 30)
    ccd(90, 60 + k - 2) = std::uint16_t(line[4 - k]);  // down column 90 through (90, 60)
  }
  EXPECT_EQ(coralvalue(40, 30, 0), 5);
  EXPECT_EQ(coralvalue(40, 30, 1), 0);  // the column through (40, 30) holds 0, 400, 0
  EXPECT_EQ(coralvalue(90, 60, 1), -5);  // 350, 400, 400, 100, 100: q > p, -5.4
  EXPECT_EQ(coralvalue(90, 60, 0), 0);
}

// Every pair cell starts at a marker; the tool must replace exactly the cells
// inside its rectangle (with zeros, since the sensor plane is flat).
void expectwrittenrect(int first, int xlast, int ylast) {
  // Mismatches are counted and asserted once, so a wrong sweep gives one failure and not millions.
  // The limits are inclusive, and the loops cover the whole plane, so a write beyond the image
  // counts too.
  int wrong = 0;
  for (int x = 0; x < planewidth; ++x)
    for (int y = 0; y < planeheight; ++y) {
      const bool inside = x >= first && x <= xlast && y >= first && y <= ylast;
      const std::int8_t want = inside ? 0 : 77;
      wrong += pair(x, y)[0] != want || pair(x, y)[1] != want;
    }
  EXPECT_EQ(wrong, 0);
}

// The measure reaches two sites either way, so 2 is the first usable coordinate, and 2373 + 2 =
// 2375 and 1725 + 2 = 1727 are the last column and row of the image. The marker 77 must not be 0,
// because a flat plane yields 0 and a written cell would otherwise look untouched.
TEST(Coral, OffsetsLeaveTheTwoOutermostRowsAndColumnsAlone) {
  testing::resetall();
  std::memset(pairplane, 77, sizeof pairplane);
  std::fill(ccdplane, ccdplane + planecells, std::uint16_t(40));
  coraloffsets();
  expectwrittenrect(2, 2373, 1725);
}

TEST(Coral, ColorcoralClearsTheColourPlaneAndShowsItBlack) {
  testing::resetall();
  displayformcreate();
  // Fills every sample with 0x3535, so any value the command fails to clear is counted in left.
  std::memset(rgbplane, 0x35, sizeof rgbplane);
  const int line[5] = {100, 100, 400, 400, 350};
  for (int k = 0; k < 5; ++k) ccd(40 + k - 2, 30) = std::uint16_t(line[k]);
  testing::FakePlatform p;
  colorcoralClick(p);
  // The first byte of a pair holds the measure along the row, the second the one down the column.
  EXPECT_EQ(pair(40, 30)[0], 5);
  EXPECT_EQ(pair(40, 30)[1], 0);
  // A newly created display bitmap is not black (its green byte is 128), so zero lit bytes prove
  // that the command really drew the cleared plane.
  int lit = 0, left = 0;
  for (std::uint8_t b : displaybitmap.pixels) lit += b != 0;
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y)
      for (int c = 0; c < 3; ++c) left += rgb(x, y)[c] != 0;
  EXPECT_EQ(lit, 0);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(p.shown[Window::display], 1);
  EXPECT_EQ(p.repaints[Window::display], 1);
}

TEST(Coral, Colorcor2StoresTheLineEdgeCodeWhateverItsStrength) {
  testing::resetall();
  std::memset(pairplane, 77, sizeof pairplane);
  // A flat 40 has strength 60, too weak for the edge profile: still stored.
  std::fill(ccdplane, ccdplane + planecells, std::uint16_t(40));
  testing::FakePlatform p;
  Colorcor2Click(p);
  // This rectangle starts at 3, one site further in than that of coraloffsets, but ends at the
  // same column and row.
  expectwrittenrect(3, 2373, 1725);
  // Calling back() on an empty vector is undefined, so the test has to stop here if nothing was
  // recorded.
  ASSERT_FALSE(p.events.empty());
  EXPECT_EQ(p.events.back(), "repaint:preview");

  // 50, 60, 70, 80, 90 along the row: code -3 at strength exactly 100.
  testing::resetall();
  // Puts 50, 60, 70, 80, 90 at x = 498..502, with the site under test in the middle. The column
  // through it holds 70 between zeros and must give code 0.
  for (int k = 0; k < 5; ++k) ccd(500 + k - 2, 600) = std::uint16_t(50 + 10 * k);
  Colorcor2Click(p);
  EXPECT_EQ(pair(500, 600)[0], -3);
  EXPECT_EQ(pair(500, 600)[1], 0);
  EXPECT_EQ(rgb(500, 600)[greenidx], 0);
}

TEST(Coral, OffsetsSameOnOneThreadAndOnMany) {
  testing::resetall();
  // A fixed seed makes the noise the same on every run. The product wraps modulo 2^32, and the
  // sample is taken from bit 16 upwards because the low bits of such a generator repeat after
  // short periods.
  std::uint32_t s = 99;
  for (std::size_t i = 0; i < planecells; ++i) {
    s = s * 1664525u + 1013904223u;
    ccdplane[i] = std::uint16_t((s >> 16) % 1024);
  }
  std::vector<std::int8_t> results[2];
  for (int i = 0; i < 2; ++i) {
    setworkerthreads(i == 0 ? 1 : 7);
    std::memset(pairplane, 0, sizeof pairplane);
    coraloffsets();
    results[i].assign(&pairplane[0][0], &pairplane[0][0] + planecells * 2);
    // Both sweeps leave a margin unwritten, so the plane is zeroed again; otherwise bytes left by
    // coraloffsets would end up in the second half of the result.
    std::memset(pairplane, 0, sizeof pairplane);
    lineedgeoffsets();
    results[i].insert(results[i].end(), &pairplane[0][0], &pairplane[0][0] + planecells * 2);
  }
  setworkerthreads(0);
  EXPECT_TRUE(results[0] == results[1]);
  // Two sweeps that wrote nothing would also compare equal; requiring over a million nonzero bytes
  // rules that out.
  EXPECT_GT(std::count_if(results[0].begin(), results[0].end(), [](std::int8_t v) { return v != 0; }), 1000000);
}

// A signed byte v is stored as 4 * v + 512 and shown as a quarter of that, so 0 becomes mid grey:
// 100 gives 912 and then 228, -100 gives 112 and then 28. The first byte of the pair drives blue,
// the second red, and green stays at 512. The cases include the first and the last pixel of the
// image.
TEST(Coral, FalseColourPicture) {
  testing::resetall();
  displayformcreate();
  struct Case { int x, y, b0, b1; std::uint8_t blue, green, red; } cases[] = {
      {0, 0, 0, 0, 128, 128, 128},
      {5, 9, 100, 0, 228, 128, 128},
      {2375, 1727, 0, -100, 128, 128, 28},
      {6, 9, -100, 100, 28, 128, 228},
      {7, 9, 127, -128, 255, 128, 0},  // widest bytes: 1020 and 0
  };
  for (const Case& c : cases) {
    pair(c.x, c.y)[0] = std::int8_t(c.b0);
    pair(c.x, c.y)[1] = std::int8_t(c.b1);
    rgb(c.x, c.y)[redidx] = 9999;
  }
  testing::FakePlatform p;
  showcoralClick(p);
  for (const Case& c : cases) {
    const std::uint8_t* px = displaybitmap.row(c.y) + 3 * c.x;
    EXPECT_EQ(px[0], c.blue) << c.x << "," << c.y;
    EXPECT_EQ(px[1], c.green) << c.x << "," << c.y;
    EXPECT_EQ(px[2], c.red) << c.x << "," << c.y;
    EXPECT_EQ(rgb(c.x, c.y)[greenidx], 512);
    EXPECT_EQ(rgb(c.x, c.y)[blueidx], 4 * c.b0 + 512);
    EXPECT_EQ(rgb(c.x, c.y)[redidx], 4 * c.b1 + 512);
  }
  EXPECT_EQ(p.events, (std::vector<std::string>{"show:display", "front:display", "repaint:display"}));
}

// Each channel gets its own ramp, so swapped channels or coordinates would show. Wrapping is
// common here: at (10, 1100) green is 1100 / 4 = 275, stored as 19.
TEST(Coral, PlainTransferWritesEveryPixelKeepingLowEightBitsOfTheQuotient) {
  testing::resetall();
  displayformcreate();
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) {
      rgb(x, y)[blueidx] = std::uint16_t(x);
      rgb(x, y)[greenidx] = std::uint16_t(y);
      rgb(x, y)[redidx] = std::uint16_t(x + y);
    }
  rgb(3, 3)[blueidx] = 1200;  // 300 wraps to 44
  rgb(3, 3)[redidx] = 65535;  // 16383 -> 255
  testing::FakePlatform p;
  plaintodisplay(p);
  int wrong = 0;
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) {
      if (x == 3 && y == 3) continue;
      const std::uint8_t* px = displaybitmap.row(y) + 3 * x;
      wrong += px[0] != std::uint8_t(x / 4) || px[1] != std::uint8_t(y / 4) ||
               px[2] != std::uint8_t((x + y) / 4);
    }
  EXPECT_EQ(wrong, 0);
  // Pixel (3, 3) starts at byte 9 of its row, blue first, so byte 11 is its red.
  EXPECT_EQ(displaybitmap.row(3)[9], 44);
  EXPECT_EQ(displaybitmap.row(3)[11], 255);
  EXPECT_EQ(p.shown[Window::display], 1);
  EXPECT_EQ(p.repaints[Window::display], 1);
}

// Rows with bit 3 of y set (8..15, 24..31, ...) are redrawn and the others keep their old bytes.
// The old picture has red 7 everywhere, a value the new one does not contain, so a row handled the
// wrong way cannot pass unnoticed.
TEST(Coral, StripKeepsTheBandsOfThePreviousDisplay) {
  testing::resetall();
  displayformcreate();
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) {
      std::uint8_t* px = displaybitmap.row(y) + 3 * x;
      px[0] = std::uint8_t(x), px[1] = std::uint8_t(y), px[2] = 7;
    }
  const Bitmap before = displaybitmap;
  // Rows 9 and 1720 both lie in redrawn bands (1720 = 107 * 16 + 8), so the two coloured lines
  // must appear on the display.
  for (int x = 0; x < imgwidth; ++x) pair(x, 9)[0] = pair(x, 1720)[1] = 100;
  testing::FakePlatform p;
  CoralstripClick(p);
  int kept = 0, drawn = 0, wrong = 0;
  for (int y = 0; y < imgheight; ++y) {
    const bool band = (y & 8) != 0;
    for (int x = 0; x < imgwidth; ++x) {
      const std::uint8_t* px = displaybitmap.row(y) + 3 * x;
      const std::uint8_t* old = before.row(y) + 3 * x;
      if (!band) {
        kept += 1;
        wrong += std::memcmp(px, old, 3) != 0;
      } else {
        drawn += 1;
        const std::uint8_t blue = y == 9 ? 228 : 128, red = y == 1720 ? 228 : 128;
        wrong += px[0] != blue || px[1] != 128 || px[2] != red;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  // The image has 1728 rows, 108 periods of sixteen, half of them in each kind of band.
  EXPECT_EQ(kept, 864 * imgwidth);
  EXPECT_EQ(drawn, 864 * imgwidth);
  EXPECT_EQ(rgb(0, 0)[greenidx], 512);  // the colour plane holds the whole picture
  EXPECT_EQ(p.events, (std::vector<std::string>{"show:display", "front:display", "repaint:display"}));
}

}  // namespace
}  // namespace orvik
