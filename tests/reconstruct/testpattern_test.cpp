/*
 * Runs the display-masking commands and the plane-filling command against a fake platform and
 * checks the resulting pixels, plane values and window events. The masking tests share one path:
 * reset the global state, fill displaybitmap with non-zero bytes, copy it, run a command, then let
 * mismatches compare the result with the copy. The last test does the same for ccdplane, starting
 * from one constant value. Since the commands work on process-wide images, resetall has to come
 * first in each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "commands/testpattern.h"
#include "image/planes.h"
#include "image/views.h"
#include "reconstruct/testpattern.h"
#include "tests/support/fakeplatform.h"

namespace orvik {
namespace {

// A display image with every byte different from its neighbours and non-zero.
void filldisplay() {
  // resetall leaves displaybitmap default-constructed, so it must be set up before the loop writes
  // through its rows.
  displayformcreate();
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) {
      // Each remainder is raised by 1, so no original byte is 0 and a zero afterwards can only
      // come from masking.
      std::uint8_t* px = displaybitmap.row(y) + 3 * x;
      px[0] = std::uint8_t(1 + (x * 7 + y) % 250);
      px[1] = std::uint8_t(1 + (x + y * 3) % 251);
      px[2] = std::uint8_t(1 + (x * 5 + y * 11) % 249);
    }
}

// Repeats a 2 x 2 tile: red at even x and y, blue at odd x and y, green elsewhere. For example (3,
// 2) is odd, even: green.
int keptchannel(int x, int y) {
  if ((x & 1) == 0 && (y & 1) == 0) return redidx;
  if ((x & 1) && (y & 1)) return blueidx;
  return greenidx;
}

// Counts pixels of the rows `masked` selects that are not the masked original,
// and pixels of the other rows that are not the original.
int mismatches(const Bitmap& original, bool (*masked)(int y)) {
  int wrong = 0;
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) {
      const std::uint8_t* px = displaybitmap.row(y) + 3 * x;
      const std::uint8_t* old = original.row(y) + 3 * x;
      for (int c = 0; c < 3; ++c) {
        const bool keep = !masked(y) || c == keptchannel(x, y);
        // Counts single bytes, so one wrong pixel can add up to 3.
        wrong += px[c] != (keep ? old[c] : 0);
      }
    }
  return wrong;
}

TEST(AddBayer, KeepsOnlyTheSensorsChannelAndIsIdempotent) {
  testing::resetall();
  filldisplay();
  // A deep copy is needed here, because the command masks displaybitmap in place.
  const Bitmap original = displaybitmap;
  testing::FakePlatform p;
  Button1Click(p);
  EXPECT_EQ(mismatches(original, [](int) { return true; }), 0);
  const std::uint8_t* row0 = displaybitmap.row(0);
  const std::uint8_t* row1 = displaybitmap.row(1);
  EXPECT_TRUE(row0[0] == 0 && row0[1] == 0 && row0[2] != 0);  // (0, 0) red
  EXPECT_TRUE(row0[3] == 0 && row0[4] != 0 && row0[5] == 0);  // (1, 0) green
  EXPECT_TRUE(row1[0] == 0 && row1[1] != 0 && row1[2] == 0);  // (0, 1) green
  EXPECT_TRUE(row1[3] != 0 && row1[4] == 0 && row1[5] == 0);  // (1, 1) blue
  // Brought to the front and repainted, but not shown.
  EXPECT_EQ(p.fronted[Window::display], 1);
  EXPECT_EQ(p.repaints[Window::display], 1);
  EXPECT_EQ(p.shown.count(Window::display), 0u);

  const Bitmap once = displaybitmap;
  Button1Click(p);
  EXPECT_EQ(displaybitmap.pixels, once.pixels);
}

TEST(AddBayer, StripeMasksBandsWithBitThreeClearAndBayerAfterItEqualsBayer) {
  testing::resetall();
  filldisplay();
  const Bitmap original = displaybitmap;
  testing::FakePlatform p;
  Button5Click(p);
  // Bit three is clear in rows 0 to 7 and 16 to 23, and set in rows 8 to 15.
  EXPECT_EQ(mismatches(original, [](int y) { return (y & 8) == 0; }), 0);
  for (int y = 8; y <= 15; ++y)  // a band kept whole
    EXPECT_EQ(std::vector<std::uint8_t>(displaybitmap.row(y), displaybitmap.row(y) + displaybitmap.stride()),
              std::vector<std::uint8_t>(original.row(y), original.row(y) + original.stride()));
  // Comparing the whole list fixes the order and rules out further events.
  EXPECT_EQ(p.events, (std::vector<std::string>{"repaint:display", "front:display"}));

  Button1Click(p);
  const Bitmap striped = displaybitmap;
  displaybitmap = original;
  Button1Click(p);
  EXPECT_EQ(striped.pixels, displaybitmap.pixels);
}

TEST(TestPattern, ValuesAtTheListedSitesAndNothingOutsideTheBands) {
  testing::resetall();
  // 4321 is none of the values the pattern is expected to write, so it marks untouched sites.
  std::fill(ccdplane, ccdplane + planecells, std::uint16_t(4321));
  testing::FakePlatform p;
  addpatClick(p);
  // Includes the edges: column 200 is written and 201 is not, row 350 is and 351 is not.
  struct Site { int x, y, want; } sites[] = {
      {1, 1, 1023}, {8, 1, 0}, {10, 100, 0}, {9, 100, 9000}, {1, 301, 1000}, {1, 300, 256},
      {2, 301, 256}, {8, 301, 30}, {0, 1, 4321}, {201, 1, 4321}, {200, 50, 0}, {7, 50, 1023},
      {16, 250, 512}, {15, 200, 256}, {3, 350, 256}, {3, 351, 4321}, {5, 99, 4321}, {1, 0, 4321},
  };
  for (const Site& s : sites) EXPECT_EQ(ccd(s.x, s.y), s.want) << s.x << "," << s.y;

  auto inband = [](int y) {
    return (y >= 1 && y <= 50) || (y >= 100 && y <= 150) || (y >= 200 && y <= 250) ||
           (y >= 300 && y <= 350);
  };
  int changedoutside = 0, leftinside = 0;
  for (int x = 0; x < planewidth; ++x)
    for (int y = 0; y < planeheight; ++y) {
      const bool inside = x >= 1 && x <= 200 && inband(y);
      if (!inside) changedoutside += ccd(x, y) != 4321;
      else leftinside += ccd(x, y) == 4321;
    }
  EXPECT_EQ(changedoutside, 0);
  EXPECT_EQ(leftinside, 0);
  EXPECT_TRUE(p.events.empty());  // nothing redrawn
}

}  // namespace
}  // namespace orvik
