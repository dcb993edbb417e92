#include "tools/lib/chart.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "colour/render.h"
#include "commands/rendersettings.h"
#include "image/planes.h"
#include "tests/support/fakeplatform.h"

namespace orvik::tools {
namespace {

const std::vector<std::uint16_t>& chart() {
  static const std::vector<std::uint16_t> c = makechart();
  return c;
}
int at(int x, int y) { return chart()[std::size_t(y) * 2376 + x]; }

TEST(Chart, LooksLikeSensorDataWithItsBlackLevel) {
  ASSERT_EQ(chart().size(), 2376u * 1728u);
  EXPECT_LE(*std::max_element(chart().begin(), chart().end()), 1023);
  // Every site carries the black level (less at most the noise).
  EXPECT_GE(*std::min_element(chart().begin(), chart().end()), chartblack - 1);
  // The covered top rows hold the black level alone; row 2 is what the
  // offset correction measures.
  long sum = 0;
  for (int x = 1; x <= 2375; ++x) sum += at(x, 2);
  EXPECT_NEAR(sum / 2375, chartblack, 1);
  for (int y = 0; y < chartdarkrows; ++y)
    for (int x = 0; x < 2376; x += 97) EXPECT_NEAR(at(x, y), chartblack, 1);
  // Not flat: a sensor never reads exactly the same value twice in a row.
  int same = 0;
  for (int x = 0; x + 2 < 2376; x += 2) same += at(x, 2) == at(x + 2, 2);
  EXPECT_LT(same, 1188 * 2 / 3);
}

TEST(Chart, MosaicFollowsTheSiteColours) {
  // Patch 14 is red: its red sites (x, y even) read far above its blue sites
  // (x, y odd), its green sites in between.
  const ChartPatch& red = chartpatches()[14];
  ASSERT_GT(red.red, 150);
  const int x = red.left + 40, y = red.top + 40;  // even, even
  ASSERT_EQ(x % 2 + y % 2, 0);
  EXPECT_GT(at(x, y), at(x + 1, y + 1) + 100);
  EXPECT_GT(at(x, y), at(x + 1, y) + 100);
  // The white patch: each channel divided by its default gain.
  const ChartPatch& white = chartpatches()[18];
  const int wx = white.left + 60, wy = white.top + 60;
  const double r = at(wx, wy) - chartblack, g = at(wx + 1, wy) - chartblack, b = at(wx + 1, wy + 1) - chartblack;
  EXPECT_NEAR(r * 1.3 / b, 1.0, 0.02);
  EXPECT_NEAR(g * 0.9 / b, 1.0, 0.02);
}

TEST(Chart, DefaultRenderingShowsThePatchesNearTheirColours) {
  testing::resetall();
  testing::FakePlatform p;  // the spin edits at their defaults
  const Renderer r(readrendersettings(p, SettingsRead::preview));
  for (const ChartPatch& c : chartpatches()) {
    // The sensor values less the black level, as the offset correction leaves them.
    const SensorColour s = sensorfor(c.red, c.green, c.blue);
    ColourRegisters regs;
    const Colour shown = renderpixel(r, regs, int(std::lround(s.red)) - chartblack,
                                     int(std::lround(s.green)) - chartblack, int(std::lround(s.blue)) - chartblack);
    EXPECT_NEAR(shown.red, c.red, 3) << int(c.red) << "," << int(c.green) << "," << int(c.blue);
    EXPECT_NEAR(shown.green, c.green, 3) << int(c.red) << "," << int(c.green) << "," << int(c.blue);
    EXPECT_NEAR(shown.blue, c.blue, 3) << int(c.red) << "," << int(c.green) << "," << int(c.blue);
  }
}

}  // namespace
}  // namespace orvik::tools
