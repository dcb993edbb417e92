// A 4-bit bitmap one to three pixels wide once gave a "successful" TIFF with
// ImageWidth 0 and no pixel bytes, which readers refuse ("zero scanline
// size"): the width is cut to a multiple of 4 and nothing was left. It is
// refused now and nothing is written; four pixels is the narrowest that is
// stored, and libtiff reads that back.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <sstream>

#include "output/tiffwriter.h"
#include "tests/output/testfiles.h"

namespace orvik {
namespace {

Dib fourbit(int width) {
  Dib d;
  d.width = width;
  d.height = 2;
  d.bitcount = 4;
  d.colours.assign(16 * 4, 0x40);
  d.pixels.assign(2 * 4, 0x12);  // rows of 4 bytes, 8 pixels each
  return d;
}

TEST(TiffNarrowPalette, UnderFourPixelsIsRefusedAndFourIsReadBack) {
  for (int width : {1, 2, 3}) {
    std::ostringstream out;
    const Status s = tifftostream(out, fourbit(width));
    EXPECT_FALSE(s.ok) << width;
    EXPECT_FALSE(s.message.empty()) << width;
    EXPECT_TRUE(out.str().empty()) << width;
  }
  const auto file = (testing::testdir("narrowpalette") / "four.tif").string();
  ASSERT_TRUE(tifftofile(file, fourbit(4)).ok);
  TIFF* tif = TIFFOpen(file.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  std::uint32_t width = 0;
  EXPECT_EQ(TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width), 1);
  EXPECT_EQ(width, 4u);
  TIFFClose(tif);
}

}  // namespace
}  // namespace orvik
