/*
 * Holds the 16-bit renderings against the 8-bit ones and reads 16-bit TIFFs back to compare their
 * samples. In the rendering tests fillplanes supplies the shared planes, an 8-bit command draws
 * into displaybitmap, and within1 narrows the wide result to compare the two. Planes, display and
 * settings are global state, so the tests that render begin with resetall and fill the planes
 * again; the other two use only a local image.
 */
#include "output/tiff16.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "commands/colorman.h"
#include "commands/rendersettings.h"
#include "commands/sixteen.h"
#include "commands/transfers.h"
#include "colour/render.h"
#include "colour/render16.h"
#include "image/arith.h"
#include "image/planes.h"
#include "image/views.h"
#include "output/transfers.h"
#include "output/transfers16.h"
#include "tests/output/testfiles.h"
#include "tests/output/tiffread.h"
#include "tests/support/fakeplatform.h"

namespace orvik {
namespace {

using testing::FakePlatform;

// Ramps with noise, some values beyond ten bits, a few zeros: every branch
// of the curves and of the transfers.
void fillplanes() {
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) {
      // Unsigned arithmetic wraps, so the noise is the same in every run. The shift folds high
      // bits into the low ones, from which each channel takes its own field: bits 0 to 4, 5 to 10
      // and 11 to 17.
      std::uint32_t h = std::uint32_t(x) * 2654435761u ^ std::uint32_t(y) * 40503u;
      h ^= h >> 15;
      std::uint16_t* c = rgb(x, y);
      // Each channel can pass 1023: red reaches up to 1099 + 31, green 999 + 63 and blue 899 +
      // 127. Green is 0 in every 97th column.
      c[redidx] = std::uint16_t(x * 1100 / imgwidth + (h & 31));
      c[greenidx] = std::uint16_t((y * 1000 / imgheight + (h >> 5 & 63)) * (x % 97 != 0));
      c[blueidx] = std::uint16_t((x + 2 * y) % 900 + (h >> 11 & 127));
      ccd(x, y) = std::uint16_t((x * 7 + y) % 1030);  // 1024 and above wrap in the byte
    }
}

// Every 16-bit value, brought to 8 bits (rounded v / 257), within one of the
// byte at the same place; 8-bit pixels are blue, green, red.
void within1(const Bitmap16& wide, const Bitmap& bytes, const char* what) {
  // A size mismatch ends this helper before any row is indexed, but the calling test goes on.
  ASSERT_EQ(wide.width, bytes.width);
  ASSERT_EQ(wide.height, bytes.height);
  int worst = 0;
  for (int y = 0; y < wide.height; ++y)
    for (int x = 0; x < wide.width; ++x)
      for (int c = 0; c < 3; ++c) {
        // A byte b widens to b * 257, as 255 * 257 = 65535; so 33000 narrows to 128.
        const int narrowed = int(std::lround(wide.row(y)[3 * x + c] / 257.0));
        worst = std::max(worst, std::abs(narrowed - bytes.row(y)[3 * x + 2 - c]));
      }
  EXPECT_LE(worst, 1) << what;
}

TEST(Render16, SharesColormansPipelineUpToTheRounding) {
  testing::resetall();
  formcreate(150);
  displayformcreate();
  fillplanes();
  FakePlatform p;
  p.setspin(Spin::sata, 150);
  p.setspin(Spin::black, 30);
  // The scalar sweep is the plain path the 16-bit rendering runs beside.
  usevectorpath(false);
  ColormanClick(p);
  // Switched back on so that the scalar path does not carry over into what runs next.
  usevectorpath(true);
  const Renderer r(readrendersettings(p, SettingsRead::colorman));
  Bitmap16 wide;
  Bitmap bytes;
  renderview16(r, wide, &bytes);
  EXPECT_EQ(bytes.pixels, displaybitmap.pixels) << "bytes of the same encoded values differ from Colorman's";
  within1(wide, displaybitmap, "Colorman");
}

TEST(Render16, TransfersAtSixteenBitsRoundBackToTheirBytes) {
  testing::resetall();
  displayformcreate();
  fillplanes();
  FakePlatform p;
  p.setspin(Spin::gamma, 220);
  Bitmap16 wide;
  // Each 8-bit transfer overwrites displaybitmap, so its 16-bit counterpart must be compared
  // before the next one runs.
  rgbtodisplay(p);
  rgbtodisplay16(p, wide);
  within1(wide, displaybitmap, "RGB>display");
  greentodisplay(p);
  greentodisplay16(p, wide);
  within1(wide, displaybitmap, "Green>disp");
  ccdtodisplay(p);
  ccdtodisplay16(wide);
  within1(wide, displaybitmap, "BW>disp;");
  displayto16(wide);
  // Exact this time, as the bytes themselves are widened. The index mirrors each pixel's channels:
  // value 3, a red, is byte 5, and value 5, a blue, is byte 3.
  for (std::size_t i = 0; i < wide.values.size(); ++i)
    ASSERT_EQ(wide.values[i], displaybitmap.pixels[i / 3 * 3 + 2 - i % 3] * 257) << i;
}

TEST(Render16, FaultsWhereTheEightBitRenderingFaults) {
  testing::resetall();
  fillplanes();
  FakePlatform p;
  Bitmap16 wide;
  p.setspin(Spin::gamma, 0);
  EXPECT_THROW(rgbtodisplay16(p, wide), ArithmeticError);
  formcreate(0);
  EXPECT_THROW(colorman16(p, wide), ArithmeticError);
  // Gamma leaves 0 first, so that the spin's zero cannot cause the next throw; white equal to
  // black leaves a span of 0.
  p.setspin(Spin::gamma, 150);
  p.setspin(Spin::white, 10);
  p.setspin(Spin::black, 10);
  EXPECT_THROW(colorman16(p, wide), ArithmeticError);
}

TEST(Tiff16, LibtiffReadsTheValuesBackWithoutAComplaint) {
  Bitmap16 image;
  image.resize(5, 3);
  // The 45 values climb to 65534 at i = 14, then the cast wraps them, 15 giving 4679. High and low
  // bytes differ, so swapped byte order would show.
  for (std::size_t i = 0; i < image.values.size(); ++i) image.values[i] = std::uint16_t(i * 4681);  // 0 .. 65535
  const std::string file = (testing::testdir("tiff16") / "small-16.tif").string();
  ASSERT_TRUE(savetiff16(file, image));
  const testing::ReadTiff t = testing::readtiff(file);
  ASSERT_TRUE(t.opened);
  EXPECT_TRUE(t.complaints.empty()) << t.complaints.front();
  EXPECT_EQ(t.width, 5u);
  EXPECT_EQ(t.height, 3u);
  EXPECT_EQ(t.bits, 16);
  EXPECT_EQ(t.samples, 3);
  EXPECT_EQ(t.photometric, PHOTOMETRIC_RGB);
  EXPECT_EQ(t.planar, PLANARCONFIG_CONTIG);
  EXPECT_EQ(t.values, image.values);
}

TEST(Tiff16, AFileThatCannotBeWrittenIsReportedByName) {
  Bitmap16 image;
  image.resize(2, 2);
  const std::string file = (testing::testdir("tiff16") / "missing" / "x-16.tif").string();
  const Status s = savetiff16(file, image);
  EXPECT_FALSE(s);
  // Only the start is compared, which leaves the system's reason after the name open.
  EXPECT_EQ(s.message.rfind("Cannot create " + file, 0), 0u) << s.message;
}

TEST(Tiff16, TheCommandSavesColormansRenderingAsNameDash16) {
  testing::resetall();
  formcreate(150);
  fillplanes();
  FakePlatform p;
  const auto dir = testing::testdir("tiff16command");
  // The folder outlives a run, and a leftover file could pass for this click's output.
  std::filesystem::remove(dir / "photo-16.tif");
  p.saveanswers.push_back((dir / "photo.TIF").string());
  savetiff161Click(p);
  EXPECT_TRUE(p.messages.empty()) << p.messages.front();
  EXPECT_FALSE(std::filesystem::exists(dir / "photo.TIF"));
  const testing::ReadTiff t = testing::readtiff((dir / "photo-16.tif").string());
  ASSERT_TRUE(t.opened);
  EXPECT_EQ(t.width, 2376u);
  EXPECT_EQ(t.height, 1728u);
  // Rendered again from the same planes and settings, so the file must match it value for value.
  Bitmap16 wide;
  colorman16(p, wide);
  EXPECT_EQ(t.values, wide.values);
}

}  // namespace
}  // namespace orvik
