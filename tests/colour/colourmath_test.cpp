#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "colour/colourmath.h"
#include "image/arith.h"
#include "image/planes.h"

namespace orvik {
namespace {

void expectrel(double got, double want) {
  EXPECT_NEAR(got, want, std::fabs(want) * 1e-12) << "want " << want;
}

void expectfault(const std::function<void()>& fn, const std::string& message) {
  try {
    fn();
    ADD_FAILURE() << "no arithmetic error, expected " << message;
  } catch (const ArithmeticError& e) {
    EXPECT_EQ(e.what(), message);
  }
}

TEST(ColourMath, PowerAndGamlin) {
  expectrel(Power(0.5, 2.0), 0.25);
  expectrel(Power(0.08936492890995261, 1.5), 0.02671472274806739);
  expectrel(Root(8.0, 3.0), 2.0);
  expectrel(gamlinfor(1.5), 1.4703502772770352);
  expectrel(gamlinfor(1.0), 0.4395460330929148);
  expectrel(gamlinfor(2.2), 7.972670723786696);
  // gamlin is knee over Power of the fixed base, to the last bit.
  EXPECT_EQ(gamlinfor(2.2), knee / Power(0.08936492890995261, 2.2));
}

TEST(ColourMath, WhiteRoundTrip) {
  ColourRegisters c;
  c.redval = c.greenval = c.blueval = 690;
  rgbtoxyz(c, 690);
  expectrel(c.xval, 95.05);
  expectrel(c.yval, 100);
  expectrel(c.zval, 108.9);
  xyztolab(c, 0);
  expectrel(c.lstar, 100);
  EXPECT_TRUE(c.astar >= 0.00526 && c.astar < 0.00527) << c.astar;
  EXPECT_NEAR(c.bstar, -0.01041, 5e-6);
  labtoxyz(c);
  EXPECT_NEAR(c.xval, 95.05, 1e-9);
  EXPECT_NEAR(c.yval, 100, 1e-9);
  EXPECT_NEAR(c.zval, 108.9, 1e-9);
  xyztorgb(c, 1.5, gamlinfor(1.5));
  EXPECT_EQ(c.redval, 255);
  EXPECT_EQ(c.greenval, 255);
  EXPECT_EQ(c.blueval, 255);
}

TEST(ColourMath, BlackWithBlackLevel) {
  ColourRegisters c;
  rgbtoxyz(c, 690);
  EXPECT_EQ(c.xval, 0);
  EXPECT_EQ(c.yval, 0);
  EXPECT_EQ(c.zval, 0);
  xyztolab(c, 10 / 10.24);
  expectrel(c.lstar, -0.9765625);
  EXPECT_EQ(c.astar, 0);
  EXPECT_EQ(c.bstar, 0);
  labtoxyz(c);
  EXPECT_NEAR(c.xval, -0.1028, 5e-5);
  EXPECT_NEAR(c.yval, -0.1081, 5e-5);
  EXPECT_NEAR(c.zval, -0.1177, 5e-5);
  xyztorgb(c, 1.5, gamlinfor(1.5));
  EXPECT_EQ(c.redval + c.greenval + c.blueval, 0);
}

TEST(ColourMath, InputCurveSegments) {
  // 3928 / 100000 is the double 0.03928 itself: the lower segment.
  EXPECT_EQ(inputstage(3928, 100000), 0.03928 / 0.43955 * 100);
  expectrel(inputstage(3929, 100000), (0.03929 + 0.055) / 1.055 * 100);
  // The two lines meet near the knee: 0.0893641 below, 0.0893649 above.
  EXPECT_NEAR(0.03928 / 0.43955, 0.0893641, 1e-7);
  EXPECT_NEAR((0.03928 + 0.055) / 1.055, 0.0893649, 1e-7);
  // No upper limit; a negative white level gives 0.
  expectrel(inputstage(1380, 690), (2 + 0.055) / 1.055 * 100);
  EXPECT_EQ(inputstage(500, -690), 0);
}

TEST(ColourMath, LabBackEdges) {
  ColourRegisters c;
  c.lstar = c.astar = c.bstar = 0;  // cube of 16/116 is below 0.008856
  labtoxyz(c);
  EXPECT_EQ(c.xval, 0);
  EXPECT_EQ(c.yval, 0);
  EXPECT_EQ(c.zval, 0);
  c.lstar = -20;  // fy negative: replaced by 0.0001
  labtoxyz(c);
  expectrel(c.yval, (0.0001 - 0.13793103448275862) / 7.787 * 100);
  EXPECT_NEAR(c.yval, -1.770, 5e-4);
}

TEST(ColourMath, OutputCurveAtTheKnee) {
  struct Case { double gamma, linear; int shown; } cases[] = {
      {1.0, 0.03928, 4}, {1.0, 0.04, 0}, {1.5, 0.03928, 15}, {1.5, 0.04, 17}};
  for (const Case& k : cases)
    EXPECT_EQ(displayvalue(encodechannel(k.linear, k.gamma, gamlinfor(k.gamma))), k.shown)
        << k.gamma << " " << k.linear;
  // Limits: never above 255 or below 0, whatever the XYZ.
  ColourRegisters c;
  c.xval = 1e6;
  c.yval = c.zval = 0;
  xyztorgb(c, 1.5, gamlinfor(1.5));
  EXPECT_EQ(c.redval, 255);
  EXPECT_EQ(c.greenval, 0);
  c.xval = c.yval = c.zval = -50;
  xyztorgb(c, 0.01, gamlinfor(0.01));
  EXPECT_EQ(c.redval + c.greenval + c.blueval, 0);
  c.xval = c.yval = c.zval = 1e5;  // a huge power overflows to infinity: limited to 1
  xyztorgb(c, 0.01, gamlinfor(0.01));
  EXPECT_EQ(c.redval + c.greenval + c.blueval, 3 * 255);
}

TEST(ColourMath, GlobalRegistersUseSharedValues) {
  whitelevel = 690;
  blacklevel = 0;
  gamlin = gamlinfor(1.5);
  colourregisters = {};
  colourregisters.redval = colourregisters.greenval = colourregisters.blueval = 690;
  rgbtoxyz();
  xyztolab();
  labtoxyz();
  xyztorgb(1.5);
  EXPECT_EQ(colourregisters.redval, 255);
  EXPECT_EQ(colourregisters.blueval, 255);
}

TEST(ColourMath, ArithmeticFaults) {
  // White level 0: red is divided first; 0 / 0 is invalid, 5 / 0 divides by zero.
  ColourRegisters c;
  c.xval = 7;
  c.redval = 0;
  c.greenval = 5;
  expectfault([&] { rgbtoxyz(c, 0); }, invalidoptext);
  c.redval = 5;
  c.greenval = 0;
  expectfault([&] { rgbtoxyz(c, 0); }, divbyzerotext);
  EXPECT_EQ(c.xval, 7);  // registers keep their values
  // Gamma 0 faults only for a channel above the knee, before any output register.
  c = {};
  c.redval = 9;
  xyztorgb(c, 0, gamlinfor(0));  // black: every channel at or below the knee
  EXPECT_EQ(c.redval, 0);
  c.redval = 9;
  c.xval = c.yval = c.zval = 50;
  expectfault([&] { xyztorgb(c, 0, gamlinfor(0)); }, divbyzerotext);
  EXPECT_EQ(c.redval, 9);
}

}  // namespace
}  // namespace orvik
