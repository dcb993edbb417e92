/*
 * Writes synthetic pictures through writejpeg and checks the files with libjpeg's decoder. The
 * main test reads one file twice: as raw bytes for its frame markers, then through libjpeg for the
 * header, quantisation tables and pixels, which are held against the source bitmap. The error test
 * covers failures on creating, encoding and writing, then drives a JpegWriter directly on a memory
 * stream.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <jpeglib.h>

#include "image/planes.h"
#include "output/jpegwriter.h"
#include "tests/output/testfiles.h"

namespace orvik {
namespace {

// One folder per test: ctest runs the tests as parallel processes.
std::filesystem::path tmpdir() {
  return testing::testdir(std::string("jpeg/") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// A smooth picture whose three channels differ, so swapped channels show.
Bitmap smooth(int w, int h) {
  Bitmap b;
  b.resize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = b.row(y) + 3 * x;
      // At display size the divisors keep every channel inside a byte: x 2375 and y 1727 give 237,
      // 246 and 14. Nothing wraps, so there are no sharp edges for JPEG to smear.
      p[0] = std::uint8_t(x / 10);
      p[1] = std::uint8_t(y / 7);
      p[2] = std::uint8_t(255 - (x + y) / 17);
    }
  return b;
}

// The example tables of the JPEG standard, which libjpeg scales by quality.
constexpr unsigned luminance[64] = {
    16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56,
    14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr unsigned chrominance[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99, 99, 99,
    47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

TEST(Jpeg, DisplaySizedFileReadsBackAsBaselineColourAtQuality99) {
  const Bitmap bmp = smooth(imgwidth, imgheight);
  const auto file = tmpdir() / "display.jpg";
  const Status st = writejpeg(file.string(), bmp, 99);
  ASSERT_TRUE(st.ok) << st.message;

  const std::string text = testing::readall(file);
  // Plain char may be signed, where 0xFF would read as -1 and match no marker, hence the unsigned
  // copy.
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bool baseline = false, other = false;  // start-of-frame markers
  for (std::size_t i = 2; i + 1 < bytes.size(); ++i) {
    if (bytes[i] != 0xFF) continue;
    baseline |= bytes[i + 1] == 0xC0;
    // 0xC4, 0xC8 and 0xCC lie in the range but start no frame: they are Huffman tables, a reserved
    // code and arithmetic conditioning.
    other |= bytes[i + 1] >= 0xC1 && bytes[i + 1] <= 0xCF && bytes[i + 1] != 0xC4 && bytes[i + 1] != 0xC8 &&
             bytes[i + 1] != 0xCC;
    if (bytes[i + 1] == 0xDA) break;  // entropy-coded data follows
  }
  EXPECT_TRUE(baseline);
  EXPECT_FALSE(other);

  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  std::FILE* f = std::fopen(file.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  jpeg_stdio_src(&d, f);
  ASSERT_EQ(jpeg_read_header(&d, TRUE), JPEG_HEADER_OK);
  EXPECT_EQ(d.image_width, JDIMENSION(imgwidth));
  EXPECT_EQ(d.image_height, JDIMENSION(imgheight));
  EXPECT_EQ(d.num_components, 3);
  EXPECT_EQ(d.jpeg_color_space, JCS_YCbCr);
  EXPECT_FALSE(d.progressive_mode);
  for (int t = 0; t < 2; ++t) {
    ASSERT_NE(d.quant_tbl_ptrs[t], nullptr);
    for (int i = 0; i < 64; ++i) {
      const unsigned base = (t == 0 ? luminance : chrominance)[i];
      // Base 16 gives 82 / 100 = 0, raised to 1 because a quantiser step cannot be 0; base 99
      // gives 248 / 100 = 2.
      const unsigned want = std::max(1u, (base * 2 + 50) / 100);  // quality 99 scales by 2%
      // The tables are stored in zigzag order but held here in natural order.
      ASSERT_EQ(d.quant_tbl_ptrs[t]->quantval[i], want) << t << " " << i;
    }
  }
  // Has to come after jpeg_read_header, which sets the default, and before jpeg_start_decompress,
  // which acts on it. Rows then arrive in Bitmap's blue, green, red order.
  d.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&d);
  std::vector<std::uint8_t> row(3 * std::size_t(imgwidth));
  double error[3] = {0, 0, 0};
  for (int y = 0; y < imgheight; ++y) {
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&d, &r, 1);
    for (int x = 0; x < imgwidth; ++x)
      for (int c = 0; c < 3; ++c) error[c] += std::abs(int(row[3 * x + c]) - int(bmp.row(y)[3 * x + c]));
  }
  // libjpeg accepts this call only once every scanline has been read.
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  std::fclose(f);
  // The limit is on the mean difference per channel, since a lossy file may miss single pixels by
  // more.
  for (double e : error) EXPECT_LT(e / (double(imgwidth) * imgheight), 1.0);
}

// libjpeg's fatal errors come back as failures; the process goes on.
TEST(Jpeg, LibjpegErrorsReturnWithAMessageNamingTheFile) {
  // /dev/full opens but refuses every write with ENOSPC, so this failure comes after creation,
  // unlike the missing folder below.
  const Status full = writejpeg("/dev/full", smooth(300, 200), 99);
  EXPECT_EQ(full.message, "Cannot write /dev/full: No space left on device");
  const auto file = tmpdir() / "empty.jpg";
  const Status empty = writejpeg(file.string(), Bitmap{}, 99);
  EXPECT_FALSE(empty.ok);
  EXPECT_NE(empty.message.find(file.string() + ": Empty JPEG image"), std::string::npos) << empty.message;
  const Status missing = writejpeg((tmpdir() / "missing" / "x.jpg").string(), smooth(8, 8), 99);
  EXPECT_EQ(missing.message, "Cannot create " + (tmpdir() / "missing" / "x.jpg").string() +
                                 ": No such file or directory");

  JpegWriter w;
  std::ostringstream f;
  EXPECT_FALSE(w.start(f, 0, 0, 99).ok);
  const std::uint8_t* rows[1] = {nullptr};
  EXPECT_FALSE(w.rows(rows, 0).ok);  // a failed writer stays failed
  EXPECT_FALSE(w.finish().ok);
}

}  // namespace
}  // namespace orvik
