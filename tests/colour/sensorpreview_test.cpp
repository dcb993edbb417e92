/*
 * Checks the preview of the raw sensor plane: first the sizes, placement and window events for
 * several steps, then the grey pixels made from a plane of known values. Both tests reset the
 * shared state before they start and read the picture from the global previewbitmap.
 */
#include "colour/sensorpreview.h"

#include <gtest/gtest.h>

#include "commands/preview.h"
#include "image/planes.h"
#include "image/views.h"
#include "tests/support/fakeplatform.h"

namespace orvik {
namespace {

using testing::FakePlatform;

TEST(PreviewWindow, SizesWindowImageAndBitmapForEachStep) {
  struct Case { int step, cols, rows; };
  // The step divides 2376 x 1728 and the result rounds down: step 7 gives 339 (from 339.4) by 246
  // (from 246.9).
  for (Case c : {Case{8, 297, 216}, Case{4, 594, 432}, Case{1, 2376, 1728}, Case{7, 339, 246}}) {
    testing::resetall();
    FakePlatform p;
    int cols = -1, rows = -1;
    preparepreview(p, c.step, cols, rows);
    EXPECT_EQ(cols, c.cols);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(p.outersizes[Window::preview], std::make_pair(c.cols + 34, c.rows + 34));
    const auto& pl = p.placements[Window::preview];
    EXPECT_EQ(pl.left, 5);
    EXPECT_EQ(pl.top, 5);
    EXPECT_EQ(pl.width, c.cols);
    EXPECT_EQ(pl.height, c.rows);
    EXPECT_EQ(previewbitmap.width, c.cols);
    EXPECT_EQ(previewbitmap.height, c.rows);
    // The whole list is compared, so an extra event, such as a repaint, or another order fails.
    EXPECT_EQ(p.events, (std::vector<std::string>{"show:preview", "front:preview"}));
  }
}

TEST(SensorPreview, GreyOfEveryStepthSiteOnly) {
  testing::resetall();
  // Values at shown sites; everything else is 1023 so a wrong site shows 255.
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) ccd(x, y) = 1023;
  // Sites at multiples of 8 get varied values: c = 100, r = 50 holds 850 and must show as 850 >> 2
  // = 212.
  for (int r = 0; r < 216; ++r)
    for (int c = 0; c < 297; ++c) ccd(c * 8, r * 8) = std::uint16_t((c * 7 + r * 3) % 1024);
  ccd(0, 0) = 1;
  ccd(8, 0) = 4;
  ccd(16, 0) = 1023;
  ccd(24, 0) = 0x0FFF;  // beyond ten bits: only the low eight bits of v div 4 show

  FakePlatform p;
  previewccd(p, 8);
  ASSERT_EQ(previewbitmap.width, 297);
  ASSERT_EQ(previewbitmap.height, 216);
  EXPECT_EQ(p.outersizes[Window::preview], std::make_pair(331, 250));
  EXPECT_EQ(p.events.back(), "repaint:preview");

  const std::uint8_t* row0 = previewbitmap.row(0);
  // A pixel takes three bytes, so indexes 0, 3, 6 and 9 start the first four pixels.
  EXPECT_EQ(row0[0], 0);
  EXPECT_EQ(row0[3], 1);
  EXPECT_EQ(row0[6], 255);
  EXPECT_EQ(row0[9], 0xFF);  // 0x0FFF >> 2 = 0x3FF, low byte 0xFF
  int wrong = 0;
  for (int r = 0; r < 216; ++r) {
    const std::uint8_t* px = previewbitmap.row(r);
    for (int c = 0; c < 297; ++c, px += 3) {
      if (r == 0 && c < 4) continue;
      const int want = ((c * 7 + r * 3) % 1024) >> 2;
      if (px[0] != want || px[1] != want || px[2] != want) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace orvik
