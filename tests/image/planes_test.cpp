#include <gtest/gtest.h>

#include "image/bitmap.h"
#include "image/planes.h"
#include "tests/support/fakeplatform.h"

namespace orvik {
namespace {

TEST(Planes, CellLayoutIsColumnMajorWithSpareColumnAndRow) {
  EXPECT_EQ(sizeof ccdplane, 8219666u);
  EXPECT_EQ(sizeof rgbplane, 24658998u);
  EXPECT_EQ(sizeof ratioplane, 65757328u);
  EXPECT_EQ(sizeof pairplane, 8219666u);
  EXPECT_EQ(cellindex(1, 0), 1729);
  // A read above row 0 lands on the previous column's spare row.
  EXPECT_EQ(cellindex(5, -1), cellindex(4, 1728));
  // Element 0 of an rgbplane cell is blue.
  EXPECT_EQ(&rgb(3, 4)[blueidx], &rgbplane[0][0] + (3 * 1729 + 4) * 3);
  EXPECT_EQ(redidx, 2);
}

TEST(Planes, StartValues) {
  testing::resetall();
  EXPECT_EQ(testint, 3);
  EXPECT_EQ(testint64, 2492765332);
  EXPECT_EQ(zoomfactor, 2);
  EXPECT_EQ(gammaval, 1.5);
  EXPECT_NEAR(gamlin, 1.4703502772770352, 1e-15);
  EXPECT_NEAR(gamlinfor(1.0), 0.4395460330929148, 1e-15);
  EXPECT_NEAR(gamlinfor(2.2), 7.972670723786696, 1e-13);
  EXPECT_EQ(whitelevel, 0);
  EXPECT_EQ(blacklevel, 0.0);
  EXPECT_EQ(knee, 0.03928);
  EXPECT_EQ(ccd(2375, 1727), 0);
}

TEST(Bitmap, FillrectOutlinesInBlack) {
  Bitmap b;
  b.resize(4, 3);
  b.fillrect({0, 128, 0});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const std::uint8_t* p = b.row(y) + 3 * x;
      const bool inside = x == 1 || x == 2 ? y == 1 : false;
      EXPECT_EQ(p[1], inside ? 128 : 0) << x << "," << y;
      EXPECT_EQ(p[0], 0);
      EXPECT_EQ(p[2], 0);
    }
}

}  // namespace
}  // namespace orvik
