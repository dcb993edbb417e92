/*
 * Checks how reals are turned into text and how the colour conversion is reported, both as a trace
 * in the platform's log and as message boxes. The trace tests set the spins, run a command and
 * split the log into lines, comparing them as text or parsing them back into numbers. One grey
 * makes a block of seven lines, the last of them empty, and the indices below rely on that. The
 * conversion also leaves its results in shared globals, so the tests that run it call resetall
 * first.
 */
#include "colour/diagnostics.h"
#include "commands/diagnostics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "colour/colourmath.h"
#include "commands/preview.h"
#include "image/arith.h"
#include "image/planes.h"
#include "tests/support/fakeplatform.h"

namespace orvik {
namespace {

using testing::FakePlatform;

// Numbers carry at most 15 significant digits without trailing zeros: 7.972670723786696 rounds to
// 7.97267072378670 and prints as 7.9726707237867. Plain notation covers magnitudes from 0.0001 to
// below 1E15, and the choice is made after rounding, which is why 999999999999999.9 prints as
// 1E15. Negative zero loses its sign.
TEST(RealText, SignificantDigitsNotationAndSeparator) {
  struct Case { double v; const char* text; } cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {0.03928, "0.03928"},
      {-0.9765625, "-0.9765625"},
      {1.5e-5, "1.5E-5"},
      {-1.5e-20, "-1.5E-20"},
      {0.0001, "0.0001"},
      {0.00009999, "9.999E-5"},
      {0.00009999999999999999, "0.0001"},  // rounds up into plain notation
      {1e15, "1E15"},
      {999999999999999, "999999999999999"},
      {999999999999999.9, "1E15"},
      {123456789012345678.0, "1.23456789012346E17"},
      {2e20, "2E20"},
      {1.4703502772770352, "1.47035027727704"},
      {7.972670723786696, "7.9726707237867"},
      {0.1 + 0.2, "0.3"},
      {100, "100"},
      {1234.5, "1234.5"},
      {-0.001234, "-0.001234"},
  };
  for (const Case& c : cases) EXPECT_EQ(realtext(c.v, "."), c.text) << c.text;
  EXPECT_EQ(realtext(2.5, ","), "2,5");
  EXPECT_EQ(realtext(1.25e-7, ","), "1,25E-7");
  EXPECT_EQ(realtext(-0.5), "-0.5");  // the C locale of the tests
}

// The log must already hold its first entry, since the copy starts one past the beginning.
std::vector<std::string> tracelines(FakePlatform& p) {
  return std::vector<std::string>(p.log.begin() + 1, p.log.end());  // after "Memo1"
}

// Parses the reals that follow the label, so "lab -0.9765625 0 0" gives three values. The line
// must contain a space. strtod skips leading blanks and leaves end equal to s when nothing more
// can be read, which ends the loop.
std::vector<double> numbers(const std::string& line) {
  std::vector<double> out;
  const char* s = line.c_str() + line.find(' ');
  char* end = nullptr;
  for (double v = std::strtod(s, &end); end != s; v = std::strtod(s, &end)) {
    out.push_back(v);
    s = end;
  }
  return out;
}

// Six greys of seven lines make the 42. The gains here are 1.3, 0.9 and 1, rounded to integers:
// 500 becomes 650, 450, 500, and 1000 becomes 1300 in red, so gained values are not held to ten
// bits.
TEST(TestColor, FortyTwoLinesWithTheStagesOfEachGrey) {
  testing::resetall();
  FakePlatform p;
  testcolor1Click(p);
  const std::vector<std::string> lines = tracelines(p);
  ASSERT_EQ(lines.size(), 42u);
  const char* prefixes[] = {"orgin ", "gained ", "xyz ", "lab ", "xyz ", "done "};
  struct Case { int v; const char* gained; const char* done; } cases[] = {
      {0, "gained 0 0 0", "done 0 0 0"},
      {1, "gained 1 1 1", "done 1 1 1"},
      {10, "gained 13 9 10", "done 11 9 23"},
      {40, "gained 52 36 40", "done 45 40 57"},
      {500, "gained 650 450 500", "done 203 174 255"},
      {1000, "gained 1300 900 1000", "done 255 255 255"},
  };
  for (int i = 0; i < 6; ++i) {
    const std::string v = std::to_string(cases[i].v);
    EXPECT_EQ(lines[7 * i], "orgin " + v + " " + v + " " + v);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(lines[7 * i + k].rfind(prefixes[k], 0), 0u) << lines[7 * i + k];
    EXPECT_EQ(lines[7 * i + 1], cases[i].gained);
    EXPECT_EQ(lines[7 * i + 5], cases[i].done);
    EXPECT_EQ(lines[7 * i + 6], "");
    EXPECT_EQ(numbers(lines[7 * i + 2]).size(), 3u);
  }
  EXPECT_EQ(lines[2], "xyz 0 0 0");
  // Black ends up below zero because the black level 10 is taken off as 10 / 10.24 = 0.9765625.
  // The way back to XYZ therefore gives slightly negative values, which the output stage limits to
  // 0.
  EXPECT_EQ(lines[3], "lab -0.9765625 0 0");
  const std::vector<double> back = numbers(lines[4]);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_NEAR(back[0], -0.1028, 5e-5);
  EXPECT_NEAR(back[1], -0.1081, 5e-5);
  EXPECT_NEAR(back[2], -0.1177, 5e-5);
  // The shared values as read, the registers as the value 1000 left them.
  EXPECT_EQ(whitelevel, 690);
  EXPECT_EQ(gammaval, 1.5);
  EXPECT_EQ(colourregisters.redval, 255);
  EXPECT_EQ(colourregisters.blueval, 255);
}

TEST(TestColor, TraceOfTheWhiteLevelPrintsTheWorkedNumbers) {
  testing::resetall();
  FakePlatform p;
  // In order: gains for red, green and blue, gamma, two saturation values, white and black. Gains
  // of 100 leave the input unchanged, and 690 - 0 makes the white level equal to the input, so the
  // trace is that of pure white.
  p.spins = {100, 100, 100, 150, 100, 100, 690, 0};
  tracecolor(p, 690, 690, 690);
  const std::vector<std::string> lines = tracelines(p);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[2], "xyz 95.05 100 108.9");
  const std::vector<double> lab = numbers(lines[3]);
  ASSERT_EQ(lab.size(), 3u);
  EXPECT_EQ(lab[0], 100);
  EXPECT_TRUE(lab[1] >= 0.00526 && lab[1] < 0.00527) << lines[3];
  EXPECT_NEAR(lab[2], -0.01041, 5e-6);
  EXPECT_EQ(lines[5], "done 255 255 255");
  // Each real is written from the register with 15 significant digits.
  EXPECT_EQ(lines[4], "xyz " + realtext(colourregisters.xval) + " " + realtext(colourregisters.yval) +
                          " " + realtext(colourregisters.zval));
}

// The message testcolor ends with, or "" when it runs to its end.
std::string faultof(FakePlatform& p) {
  try {
    testcolor1Click(p);
  } catch (const ArithmeticError& e) {
    return e.what();
  }
  return "";
}

// A stage writes its line only once it has finished, so the log shows how far the conversion got.
// With black equal to the white of 700 the white level is 0, and the first grey fails on 0 / 0, an
// invalid operation and not a division by zero, before any xyz line.
TEST(TestColor, ArithmeticFaultsKeepTheLinesSoFar) {
  {
    testing::resetall();
    FakePlatform p;
    p.setspin(Spin::black, 700);
    EXPECT_EQ(faultof(p), invalidoptext);
    EXPECT_EQ(tracelines(p), (std::vector<std::string>{"orgin 0 0 0", "gained 0 0 0"}));
  }
  {
    testing::resetall();
    FakePlatform p;
    p.setspin(Spin::gamma, 0);
    EXPECT_EQ(faultof(p), divbyzerotext);
    // Dark greys stay on the straight segment; the first brighter one stops
    // in xyztorgb, after its second xyz line.
    const std::vector<std::string> lines = tracelines(p);
    ASSERT_GE(lines.size(), 5u);
    // Complete blocks have seven lines; the one that stops has five: orgin, gained, xyz, lab and
    // the second xyz.
    EXPECT_EQ(lines.size() % 7, 5u);
    EXPECT_EQ(lines[lines.size() - 1].rfind("xyz ", 0), 0u);
    EXPECT_EQ(lines[0], "orgin 0 0 0");
    EXPECT_EQ(lines[5], "done 0 0 0");
  }
}

// gamlin starts at its value for gamma 1.5 and follows the spin only when previewrgb recomputes
// it, so the preview has to come before the second showgamlin1Click. The knee stays the same
// whatever the gamma.
TEST(ShowValues, GamlinAndKneeInMessageBoxes) {
  testing::resetall();
  FakePlatform p;
  showgamlin1Click(p);
  showknee1Click(p);
  p.setspin(Spin::gamma, 220);
  previewrgb(p, 8);
  showgamlin1Click(p);
  p.setspin(Spin::gamma, 100);
  showknee1Click(p);
  EXPECT_EQ(p.messages, (std::vector<std::string>{"1.47035027727704", "0.03928",
                                                  "7.9726707237867", "0.03928"}));
}

}  // namespace
}  // namespace orvik
