#include "commands/zoom.h"
#include "output/zoom.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "image/planes.h"
#include "image/views.h"
#include "tests/support/fakeplatform.h"

namespace orvik {
namespace {

using testing::FakePlatform;

// A zoom window's outer size: client 553 x 383 plus a frame and a menu bar.
constexpr int outerw = 561, outerh = 430;

// Every display pixel carries its own coordinates, so a view pixel tells
// which display pixel it was copied from (and a read past a row's end, which
// lands in the next row, shows up as a wrong coordinate).
void codedisplay() {
  for (int y = 0; y < imgheight; ++y) {
    std::uint8_t* p = displaybitmap.row(y);
    for (int x = 0; x < imgwidth; ++x, p += 3) {
      p[0] = std::uint8_t(x & 0xFF);
      p[1] = std::uint8_t(y & 0xFF);
      p[2] = std::uint8_t((x >> 8) | ((y >> 8) << 4));
    }
  }
}

std::pair<int, int> source(int c, int r) {
  const std::uint8_t* p = zoombitmap.row(r) + 3 * c;
  return {p[0] | ((p[2] & 0x0F) << 8), p[1] | ((p[2] >> 4) << 8)};
}

class Zoom : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::resetall();
    zoomx = zoomy = zoomleft = zoomtop = 0;
    displayformcreate();
    zoomformcreate(outerw, outerh);
  }
  FakePlatform p;
};

TEST_F(Zoom, FirstClickMagnifiesTwofoldAndShowsTheGreenImage) {
  Image1MouseUp(p, 1000, 800);
  EXPECT_EQ(zoomfactor, 2);
  const std::vector<std::string> expected{"show:zoom", "front:zoom", "repaint:zoom"};
  EXPECT_EQ(p.events, expected);
  const std::uint8_t* px = zoombitmap.row(100) + 3 * 100;
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[1], 128);
  EXPECT_EQ(px[2], 0);
}

TEST_F(Zoom, PlacesTheCornerAsTheCasesSay) {
  struct Case { int f, x, y, left, top; };
  const Case cases[] = {
      {2, 0, 0, 0, 0},            // raw -138, -95 raised to 0
      {2, 1000, 800, 862, 705},
      {1, 2375, 1727, 1823, 1345},  // the bottom-right 553 x 383 unmagnified
      {1, 0, 0, 0, 0},
      {99, 1000, 800, 998, 799},
      // Far edges with a partial block: the correction counts it (277 and
      // 192 display pixels at factor 2, 6 and 4 at factor 99).
      {2, 2375, 1727, 2376 - 277, 1728 - 192},
      {99, 2375, 1727, 2376 - 6, 1728 - 4},
      {99, 0, 1727, 0, 1728 - 4},
  };
  for (const Case& c : cases) {
    zoomfactor = c.f;
    zoomx = c.x;
    zoomy = c.y;
    placezoom();
    EXPECT_EQ(zoomleft, c.left) << "factor " << c.f << " at " << c.x << "," << c.y;
    EXPECT_EQ(zoomtop, c.top) << "factor " << c.f << " at " << c.x << "," << c.y;
  }
}

TEST_F(Zoom, ClickedPixelFillsItsBlockAtTheCentre) {
  codedisplay();
  Image1MouseUp(p, 1000, 800);
  for (int r = 189; r <= 192; ++r)
    for (int c = 275; c <= 278; ++c) {
      const bool inblock = (c == 276 || c == 277) && (r == 190 || r == 191);
      EXPECT_EQ(source(c, r) == std::make_pair(1000, 800), inblock) << c << "," << r;
    }
}

TEST_F(Zoom, TopLeftCornerShowsColumns0To276AndRows0To191) {
  codedisplay();
  Image1MouseUp(p, 0, 0);
  EXPECT_EQ(source(0, 0), std::make_pair(0, 0));
  EXPECT_EQ(source(1, 1), std::make_pair(0, 0));
  EXPECT_EQ(source(551, 381), std::make_pair(275, 190));
  EXPECT_EQ(source(552, 382), std::make_pair(276, 191));  // the one partial column and row
}

TEST_F(Zoom, Factor99ShowsSixColumnsAndFourRowsOf99Blocks) {
  codedisplay();
  zoomfactor = 99;
  Image1MouseUp(p, 1000, 800);
  std::set<int> cols, rows;
  for (int r = 0; r < zoomviewheight; ++r)
    for (int c = 0; c < zoomviewwidth; ++c) {
      auto [x, y] = source(c, r);
      cols.insert(x);
      rows.insert(y);
      EXPECT_EQ(x, 998 + c / 99);
      EXPECT_EQ(y, 799 + r / 99);
      if (x != 998 + c / 99 || y != 799 + r / 99) return;
    }
  EXPECT_EQ(cols.size(), 6u);
  EXPECT_EQ(rows.size(), 4u);
}

// Every factor at every corner and the centre: each view pixel is the display
// pixel the block rule names, inside the image, and at the far corner the view
// reaches the image's last column and row.
TEST_F(Zoom, NeverReadsOutsideTheDisplayForAnyFactor) {
  codedisplay();
  const std::pair<int, int> points[] = {{0, 0}, {2375, 0}, {0, 1727}, {2375, 1727}, {1188, 864}};
  for (int f = 1; f <= 99; ++f)
    for (auto [px, py] : points) {
      zoomfactor = f;
      Image1MouseUp(p, px, py);
      ASSERT_GE(zoomleft, 0);
      ASSERT_GE(zoomtop, 0);
      bool ok = true;
      for (int r = 0; r < zoomviewheight && ok; ++r)
        for (int c = 0; c < zoomviewwidth && ok; ++c) {
          auto [x, y] = source(c, r);
          ok = x == zoomleft + c / f && y == zoomtop + r / f && x < imgwidth && y < imgheight;
          EXPECT_TRUE(ok) << "factor " << f << " click " << px << "," << py << " view " << c
                          << "," << r << " shows " << x << "," << y;
        }
      if (px == 2375 && py == 1727) {
        EXPECT_EQ(source(zoomviewwidth - 1, zoomviewheight - 1), std::make_pair(2375, 1727))
            << "factor " << f;
      }
    }
}

TEST_F(Zoom, MarginBeyondTheViewKeepsItsRedFillAndOutline) {
  codedisplay();
  Image1MouseUp(p, 1000, 800);
  SpinEdit1Change(p, 7);
  auto colour = [](int x, int y) {
    const std::uint8_t* q = zoombitmap.row(y) + 3 * x;
    return std::array<int, 3>{q[0], q[1], q[2]};
  };
  const std::array<int, 3> red{0, 0, 255}, black{0, 0, 0};
  EXPECT_EQ(colour(zoomviewwidth, 10), red);
  EXPECT_EQ(colour(outerw - 2, 200), red);
  EXPECT_EQ(colour(outerw - 1, 200), black);
  EXPECT_EQ(colour(10, zoomviewheight), red);
  EXPECT_EQ(colour(300, outerh - 1), black);
}

TEST_F(Zoom, SpinChangeRecentresOnTheLastClickWithTheNewFactor) {
  Image1MouseUp(p, 1000, 800);
  SpinEdit1Change(p, 4);
  EXPECT_EQ(zoomfactor, 4);
  EXPECT_EQ(zoomleft, 1000 - 276 / 4);
  EXPECT_EQ(zoomtop, 800 - 191 / 4);
  EXPECT_EQ(p.repaints[Window::zoom], 2);
}

// A typed 0 or negative factor must never divide by zero or reach left of or
// above the image; it counts as the spin edit's minimum, and beyond the
// maximum as the maximum.
TEST_F(Zoom, FactorOutsideTheRangeIsLimited) {
  codedisplay();
  Image1MouseUp(p, 0, 0);
  const std::pair<int, int> cases[] = {{0, 1}, {-5, 1}, {1, 1}, {99, 99}, {100, 99}, {1000, 99}};
  for (auto [typed, used] : cases) {
    SpinEdit1Change(p, typed);
    EXPECT_EQ(zoomfactor, used) << typed;
    EXPECT_EQ(source(zoomviewwidth - 1, 0).first, (zoomviewwidth - 1) / used) << typed;
  }
  zoomfactor = 0;  // never set: the core still treats it as 1
  zoomx = 5;
  placezoom();
  EXPECT_EQ(zoomleft, 0);
  EXPECT_EQ(zoomfactorused(), 1);
}

TEST_F(Zoom, DrawsNothingBeforeTheDisplayBitmapExists) {
  displaybitmap = Bitmap{};
  Image1MouseUp(p, 1000, 800);
  const std::uint8_t* px = zoombitmap.row(100) + 300;
  EXPECT_EQ(px[2], 255);  // still the red fill
  EXPECT_EQ(p.repaints[Window::zoom], 0);
}

}  // namespace
}  // namespace orvik
