#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "commands/transfers.h"
#include "image/arith.h"
#include "image/parallel.h"
#include "image/planes.h"
#include "image/views.h"
#include "output/transfers.h"
#include "tests/support/fakeplatform.h"

namespace orvik {
namespace {

using testing::FakePlatform;

// Remembers the order in which a command reads the spin edits.
class SpinRecorder : public FakePlatform {
 public:
  std::vector<Spin> reads;
  int spinvalue(Spin s) override {
    reads.push_back(s);
    return FakePlatform::spinvalue(s);
  }
};

const std::uint8_t* pixel(int x, int y) { return displaybitmap.row(y) + 3 * x; }

class Transfers : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::resetall();
    displayformcreate();
  }
  void TearDown() override { setworkerthreads(0); }
};

TEST_F(Transfers, GammabyteFollowsWhiteLevelAndGamma) {
  whitelevel = 700;
  gammaval = 1.5;
  const struct { double x; int byte; } cases[] = {
      {0, 0}, {1, 3}, {350, 161}, {700, 255}, {1023, 255}, {1e300, 255}};
  for (const auto& c : cases) EXPECT_EQ(gammabyte(c.x), c.byte) << c.x;
  gammaval = 0.01;  // exp overflows to infinity: clipped like any sample above white
  EXPECT_EQ(gammabyte(1e300), 255);
  EXPECT_EQ(gammabyte(600), 0);
}

TEST_F(Transfers, GammabyteFaultsAsThePlatformWould) {
  const struct { int white; double gamma; double x; const char* text; } cases[] = {
      {0, 1.5, 10, divbyzerotext},    // x / 0
      {700, 0, 10, divbyzerotext},    // ln(t) / 0
      {700, 0, 700, invalidoptext},   // ln(1) = 0, so 0 / 0
      {-5, 1.5, 10, invalidoptext},   // ln of a negative ratio
  };
  for (const auto& c : cases) {
    whitelevel = c.white;
    gammaval = c.gamma;
    try {
      gammabyte(c.x);
      ADD_FAILURE() << "no fault for white " << c.white << " gamma " << c.gamma;
    } catch (const ArithmeticError& e) {
      EXPECT_STREQ(e.what(), c.text) << c.white << " " << c.gamma;
    }
    EXPECT_EQ(gammabyte(0), 0);  // a zero sample never reaches the division
  }
}

TEST_F(Transfers, RgbUsesGainsStoresSharedValuesAndReadsSpinsInOrder) {
  SpinRecorder p;
  for (auto [x, y] : {std::pair{0, 0}, {1000, 800}, {2375, 1727}, {2375, 0}}) {
    std::uint16_t* c = rgb(x, y);
    c[blueidx] = c[greenidx] = c[redidx] = 500;
  }
  rgbtodisplay(p);
  EXPECT_EQ(p.reads, (std::vector<Spin>{Spin::red, Spin::green, Spin::blue, Spin::gamma, Spin::white}));
  EXPECT_EQ(whitelevel, 700);
  EXPECT_EQ(gammaval, 1.5);
  EXPECT_EQ(p.events, (std::vector<std::string>{"show:display", "front:display", "repaint:display"}));
  for (auto [x, y] : {std::pair{0, 0}, {1000, 800}, {2375, 1727}, {2375, 0}}) {
    const std::uint8_t* px = pixel(x, y);
    EXPECT_EQ(px[0], 204) << x << "," << y;
    EXPECT_EQ(px[1], 190) << x << "," << y;
    EXPECT_EQ(px[2], 243) << x << "," << y;
  }
  // The rest of the plane is zero, so the green start fill and the black
  // outline are gone everywhere, the last column included.
  for (int y = 0; y < imgheight; ++y)
    for (int x : {1, 2374}) ASSERT_EQ(pixel(x, y)[1], 0) << x << "," << y;
}

TEST_F(Transfers, ZeroGainsNeverFaultWhateverTheWhiteLevel) {
  FakePlatform p;
  rgb(3, 4)[redidx] = rgb(3, 4)[greenidx] = rgb(3, 4)[blueidx] = 900;
  p.setspin(Spin::red, 0);
  rgbtodisplay(p);
  EXPECT_EQ(pixel(3, 4)[2], 0);
  EXPECT_EQ(pixel(3, 4)[0], 255);
  for (Spin s : {Spin::green, Spin::blue, Spin::white}) p.setspin(s, 0);
  EXPECT_NO_THROW(rgbtodisplay(p));
  EXPECT_EQ(std::vector<std::uint8_t>(pixel(3, 4), pixel(3, 4) + 3), std::vector<std::uint8_t>(3, 0));
  EXPECT_EQ(p.repaints[Window::display], 2);
}

// Every byte equals gammabyte applied to the site's own elements, on a plane
// holding every 16-bit value somewhere, for one worker and for many.
TEST_F(Transfers, WholeImageMatchesPerSiteArithmeticForAnyThreadCount) {
  FakePlatform p;
  p.setspin(Spin::gamma, 220);
  p.setspin(Spin::white, 1000);
  std::uint32_t v = 1;
  for (std::size_t i = 0; i < planecells; ++i)
    for (int c = 0; c < 3; ++c) {
      v = v * 1103515245u + 12345u;
      rgbplane[i][c] = std::uint16_t(i % 7 == 0 ? (i * 3 + c) & 0xFFFF : (v >> 16) % 1400);
    }
  setworkerthreads(1);
  rgbtodisplay(p);
  const std::vector<std::uint8_t> single = displaybitmap.pixels;
  setworkerthreads(8);
  rgbtodisplay(p);
  ASSERT_EQ(displaybitmap.pixels, single);
  const double gains[3] = {1.0, 0.9, 1.3};  // blue, green, red
  for (int y = 0; y < imgheight; y += 5)
    for (int x = 0; x < imgwidth; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(pixel(x, y)[c], gammabyte(rgb(x, y)[c] * gains[c])) << x << "," << y << " " << c;

  greentodisplay(p);
  for (int y = 0; y < imgheight; y += 7)
    for (int x = 0; x < imgwidth; ++x) {
      ASSERT_EQ(pixel(x, y)[0], 0);
      ASSERT_EQ(pixel(x, y)[1], gammabyte(rgb(x, y)[greenidx] * 0.9));
      ASSERT_EQ(pixel(x, y)[2], 0);
    }
}

// A fault stops the transfer at the first non-zero sample: the pixels before
// it stay written, the faulting byte and everything after keep the old
// contents, and the display is not repainted.
TEST_F(Transfers, FaultLeavesThePixelsBeforeItAndNoRepaint) {
  const struct { int white, gamma; const char* text; } cases[] = {
      {0, 150, divbyzerotext}, {700, 0, divbyzerotext}, {-3, 150, invalidoptext}};
  for (const auto& c : cases) {
    for (bool green : {false, true}) {
      FakePlatform p;
      p.setspin(Spin::white, c.white);
      p.setspin(Spin::gamma, c.gamma);
      std::memset(displaybitmap.pixels.data(), 77, displaybitmap.pixels.size());
      rgb(5, 3)[greenidx] = 10;
      rgb(9, 3)[blueidx] = 10;
      try {
        green ? greentodisplay(p) : rgbtodisplay(p);
        ADD_FAILURE() << "no fault";
      } catch (const ArithmeticError& e) {
        EXPECT_STREQ(e.what(), c.text);
      }
      EXPECT_EQ(p.repaints[Window::display], 0);
      EXPECT_EQ(p.shown[Window::display], 1);
      EXPECT_EQ(whitelevel, c.white);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < imgwidth; ++x) ASSERT_EQ(pixel(x, y)[1], 0) << x << "," << y;
      EXPECT_EQ(pixel(4, 3)[2], 0);
      EXPECT_EQ(pixel(5, 3)[0], 0);   // blue comes before the faulting green
      EXPECT_EQ(pixel(5, 3)[1], 77);
      EXPECT_EQ(pixel(5, 3)[2], 77);
      EXPECT_EQ(pixel(6, 3)[0], 77);
      EXPECT_EQ(pixel(0, 4)[0], 77);
    }
  }
}

TEST_F(Transfers, SensorGreyShiftsAndWrapsAndReadsNoSpin) {
  SpinRecorder p;
  const struct { int x, y; std::uint16_t ccd; int grey; } cases[] = {
      {0, 0, 1023, 255}, {1, 0, 4, 1}, {2, 0, 3, 0}, {2375, 5, 1024, 0},
      {2375, 1727, 1027, 0}, {2375, 6, 2047, 255}, {100, 1727, 512, 128}};
  for (const auto& c : cases) ccd(c.x, c.y) = c.ccd;
  ccdtodisplay(p);
  EXPECT_TRUE(p.reads.empty());
  EXPECT_EQ(p.events, (std::vector<std::string>{"show:display", "front:display", "repaint:display"}));
  for (const auto& c : cases)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pixel(c.x, c.y)[i], c.grey) << c.x << "," << c.y;
  for (int y = 0; y < imgheight; ++y) {
    if (y != 5 && y != 6 && y != 1727) {
      ASSERT_EQ(pixel(2375, y)[1], 0) << y;
    }
  }
}

}  // namespace
}  // namespace orvik
