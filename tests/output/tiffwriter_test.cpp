/*
 * Checks saved TIFF files twice: byte by byte against a fixed layout, and through libtiff as an
 * independent reader. A test builds a Dib or Bitmap, sends it through tifftostream for the raw
 * bytes or tifftofile for a real file, then hands the bytes to shared helpers that compare the
 * directory, the values outside it and the pixels. Expected offsets are worked out by hand from
 * the image size, so a change of layout in the writer must be matched here. The last tests cover
 * refused images and failed writes, where the returned Status carries the message.
 */
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image/planes.h"
#include "image/views.h"
#include "output/tiffwriter.h"
#include "tests/output/testfiles.h"

namespace orvik {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One folder per test: ctest runs the tests as parallel processes.
std::filesystem::path tmpdir() {
  // current_test_info() is null outside a running test, so the folder can only be asked for from
  // within one.
  return testing::testdir(std::string("tiff/") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// Takes the Dib by value and moves that copy into the writer, so a caller can still compare its
// own Dib with the result.
Bytes tostream(Dib dib, Status* status = nullptr) {
  std::stringstream s;
  Status st = tifftostream(s, std::move(dib));
  if (status) *status = st;
  const std::string text = s.str();
  return Bytes(text.begin(), text.end());
}

Bytes readfile(const std::filesystem::path& p) {
  const std::string text = testing::readall(p);
  return Bytes(text.begin(), text.end());
}

// Reads little-endian, low byte first. at() throws past the end, so a file that is too short fails
// the test instead of reading stray memory.
std::uint32_t u16(const Bytes& b, std::size_t at) { return b.at(at) | b.at(at + 1) << 8; }
std::uint32_t u32(const Bytes& b, std::size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

// One 12-byte directory entry: tag and type take two bytes each, count and value four each. The
// value field holds the data itself when it fits in four bytes, otherwise its file offset: {305,
// 2, 10, 30} is ten characters stored at offset 30.
struct Entry { std::uint32_t tag, type, count, value; };

// The directory at its offset: entry count, each entry, next offset 0, and
// the file ends right after it.
void expectdirectory(const Bytes& b, std::uint32_t ifd, const std::vector<Entry>& want) {
  // A failed ASSERT returns from this helper only; the calling test carries on with its next
  // statement.
  ASSERT_EQ(b[0], 'I');
  ASSERT_EQ(b[1], 'I');
  EXPECT_EQ(u16(b, 2), 42u);
  ASSERT_EQ(u32(b, 4), ifd);
  ASSERT_EQ(u16(b, ifd), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const std::size_t at = ifd + 2 + 12 * i;
    EXPECT_EQ(u16(b, at), want[i].tag) << i;
    EXPECT_EQ(u16(b, at + 2), want[i].type) << want[i].tag;
    EXPECT_EQ(u32(b, at + 4), want[i].count) << want[i].tag;
    // All four bytes are compared, so a 16-bit value must sit in the first two with the other two
    // zero.
    EXPECT_EQ(u32(b, at + 8), want[i].value) << want[i].tag;
  }
  EXPECT_EQ(u32(b, ifd + 2 + 12 * want.size()), 0u);
  EXPECT_EQ(b.size(), ifd + 2 + 12 * want.size() + 4);
}

// Resolutions 877/10 and the ten bytes of the Software text at their offsets.
void expectvalues(const Bytes& b, std::uint32_t xres, std::uint32_t yres, std::uint32_t text) {
  EXPECT_EQ(u32(b, xres), 877u);
  EXPECT_EQ(u32(b, xres + 4), 10u);
  EXPECT_EQ(u32(b, yres), 877u);
  EXPECT_EQ(u32(b, yres + 4), 10u);
  EXPECT_EQ(std::string(b.begin() + text, b.begin() + text + 10), "Tarno soft");
}

// The values before the pixels have a fixed size: 8 bytes of header, the resolutions at 8 and 16,
// three 16-bit sample depths at 24 and the text at 30. That is why the strip starts at 40 for any
// image size.
std::vector<Entry> rgbentries(std::uint32_t w, std::uint32_t h) {
  return {{254, 4, 1, 0},  {256, 3, 1, w},  {257, 3, 1, h},  {258, 3, 3, 24}, {259, 3, 1, 1},
          {262, 3, 1, 2},  {273, 4, 1, 40}, {277, 3, 1, 3},  {278, 4, 1, h},  {279, 4, 1, 3 * w * h},
          {282, 5, 1, 8},  {283, 5, 1, 16}, {284, 3, 1, 1},  {296, 3, 1, 2},  {305, 2, 10, 30}};
}

// A bitmap whose pixel (x, y) has distinct bytes, so any misplaced row,
// column or channel shows.
Bitmap pattern(int w, int h) {
  Bitmap b;
  b.resize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = b.row(y) + 3 * x;
      p[0] = std::uint8_t(x * 7 + y);      // blue
      p[1] = std::uint8_t(x + y * 13);     // green
      p[2] = std::uint8_t(x * 3 ^ y * 5);  // red
    }
  return b;
}

// libtiff reads a written RGB file back to the bitmap's pixels.
void expectlibtiffreads(const std::filesystem::path& file, const Bitmap& bmp) {
  TIFFSetWarningHandler(nullptr);  // the Software text has no terminating zero
  TIFF* tif = TIFFOpen(file.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  std::uint32_t w = 0, h = 0;
  std::uint16_t spp = 0, bps = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  EXPECT_EQ(int(w), bmp.width);
  EXPECT_EQ(int(h), bmp.height);
  EXPECT_EQ(spp, 3);
  EXPECT_EQ(bps, 8);
  std::vector<std::uint8_t> line(TIFFScanlineSize(tif));
  // Holds because a Bitmap row is exactly 3 * width bytes, without the padding a DIB row has.
  ASSERT_EQ(line.size(), bmp.stride());
  for (int y = 0; y < bmp.height; ++y) {
    ASSERT_EQ(TIFFReadScanline(tif, line.data(), y), 1);
    for (int x = 0; x < bmp.width; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(line[3 * x + c], bmp.row(y)[3 * x + 2 - c]) << x << "," << y << " " << c;
  }
  TIFFClose(tif);
}

TEST(TiffRgb, OnePixelFileIs229BytesWithItsDirectoryAtOddOffset43) {
  const Bitmap bmp = pattern(1, 1);
  const Bytes b = tostream(dibfrombitmap(bmp));
  // The pixels end at 40 + 3 = 43, where the directory starts with no pad byte. Its 15 entries
  // take 2 + 15 * 12 + 4 = 186 bytes, which gives 229.
  ASSERT_EQ(b.size(), 229u);
  expectdirectory(b, 43, rgbentries(1, 1));
  expectvalues(b, 8, 16, 30);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(u16(b, 24 + 2 * i), 8u);
  EXPECT_EQ(b[40], bmp.row(0)[2]);
  EXPECT_EQ(b[41], bmp.row(0)[1]);
  EXPECT_EQ(b[42], bmp.row(0)[0]);
}

TEST(TiffRgb, DisplayFileHasItsSizeOffsetsAndPixelsAndLibtiffReadsIt) {
  displayformcreate();
  displaybitmap = pattern(imgwidth, imgheight);
  const auto file = tmpdir() / "display.TIF";
  ASSERT_TRUE(tifftofile(file.string(), displaybitmap).ok);
  const Bytes b = readfile(file);
  // 2376 * 1728 * 3 = 12317184 pixel bytes after the first 40 put the directory at 12317224, and
  // its 186 bytes complete the size.
  ASSERT_EQ(b.size(), 12317410u);
  expectdirectory(b, 12317224, rgbentries(imgwidth, imgheight));
  expectvalues(b, 8, 16, 30);
  for (int y : {0, 1, 1727})
    for (int x : {0, 1, 2375})
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(b[40 + (y * std::size_t(imgwidth) + x) * 3 + c], displaybitmap.row(y)[3 * x + 2 - c]);
  expectlibtiffreads(file, displaybitmap);
}

TEST(TiffRgb, ThirtyTwoBitsAndTopDownRowsGiveTheSameFileAsTwentyFourBits) {
  const Bitmap bmp = pattern(5, 3);  // odd width: 24-bit rows are padded, 32-bit rows are not
  const Bytes want = tostream(dibfrombitmap(bmp));
  ASSERT_EQ(want.size(), 226u + 45);
  // The unnamed ofstream is destroyed at the end of its statement, so the file is flushed and
  // closed before libtiff opens it.
  expectlibtiffreads([&] {
    const auto f = tmpdir() / "small.TIF";
    std::ofstream(f, std::ios::binary).write(reinterpret_cast<const char*>(want.data()), want.size());
    return f;
  }(), bmp);

  // Rows are stored bottom-up, 20 bytes each. The fourth byte of each pixel is set to 0xEE so that
  // it would show if it reached the file.
  Dib wide{5, 3, 32, {}, Bytes(5 * 4 * 3)};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      for (int c = 0; c < 4; ++c)
        wide.pixels[(2 - y) * 20 + x * 4 + c] = c < 3 ? bmp.row(y)[3 * x + c] : 0xEE;
  EXPECT_EQ(tostream(wide), want);

  Dib topdown = dibfrombitmap(bmp);
  Dib flipped = topdown;
  const std::size_t stride = topdown.pixels.size() / 3;
  for (int y = 0; y < 3; ++y)
    std::copy_n(topdown.pixels.begin() + (2 - y) * stride, stride, flipped.pixels.begin() + y * stride);
  // A negative height marks the rows as top-down, which matches the reversed copy above.
  flipped.height = -3;
  EXPECT_EQ(tostream(flipped), want);
}

TEST(TiffPalette, EightAndFourBitLayoutsAndColourMaps) {
  for (int bits : {8, 4}) {
    const int n = 1 << bits;
    const std::uint32_t w = 10, h = 3, stride = 12;
    // At 4 bits the file is expected to hold 8 of the 10 pixels in each row, which is 4 bytes; at
    // 8 bits all 10 are kept.
    const std::uint32_t stored = bits == 8 ? w : 8, r = bits == 8 ? w : 4;
    Dib dib{int(w), int(h), std::uint16_t(bits), Bytes(4 * n), Bytes(stride * h)};
    for (int i = 0; i < n; ++i) {
      dib.colours[4 * i] = std::uint8_t(i);        // blue
      dib.colours[4 * i + 1] = std::uint8_t(2 * i);  // green
      dib.colours[4 * i + 2] = std::uint8_t(255 - i);  // red
      dib.colours[4 * i + 3] = 0x55;
    }
    // Fills the padding at the end of each 12-byte row too, so padding copied into the strip would
    // be noticed.
    for (std::size_t i = 0; i < dib.pixels.size(); ++i) dib.pixels[i] = std::uint8_t(i * 37 + 1);
    const Bytes b = tostream(dib);
    // The colour maps start at 8 and take three runs of n 16-bit values, 6 * n bytes; 16 bytes of
    // resolutions and 10 of text follow, hence 34 + 6 * n.
    const std::uint32_t strip = 34 + 6 * n;
    SCOPED_TRACE(bits);
    expectdirectory(b, strip + r * h,
                    {{254, 4, 1, 0}, {256, 3, 1, stored}, {257, 3, 1, h}, {258, 3, 1, std::uint32_t(bits)},
                     {259, 3, 1, 1}, {262, 3, 1, 3}, {273, 4, 1, strip}, {277, 3, 1, 1}, {278, 4, 1, h},
                     {279, 4, 1, r * h}, {282, 5, 1, 8 + 6u * n}, {283, 5, 1, 16 + 6u * n},
                     {296, 3, 1, 2}, {305, 2, 10, 24 + 6u * n}, {320, 3, 3u * n, 8}});
    EXPECT_EQ(strip, bits == 8 ? 1570u : 130u);
    expectvalues(b, 8 + 6 * n, 16 + 6 * n, 24 + 6 * n);
    for (int i = 0; i < n; ++i) {
      // Maps are stored as all reds, then greens, then blues, each byte moved to the high half:
      // red 254 becomes 0xFE00. Green wraps at 256 just as it did when the table was filled, so
      // entry 200 holds 144.
      ASSERT_EQ(u16(b, 8 + 2 * i), std::uint32_t(255 - i) << 8);
      ASSERT_EQ(u16(b, 8 + 2 * n + 2 * i), std::uint32_t(std::uint8_t(2 * i)) << 8);
      ASSERT_EQ(u16(b, 8 + 4 * n + 2 * i), std::uint32_t(i) << 8);
    }
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t i = 0; i < r; ++i)
        ASSERT_EQ(b[strip + y * r + i], dib.pixels[(h - 1 - y) * stride + i]) << y << " " << i;

    const auto file = tmpdir() / ("palette" + std::to_string(bits) + ".TIF");
    ASSERT_TRUE(tifftofile(file.string(), dib).ok);
    TIFF* tif = TIFFOpen(file.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    // These point into memory owned by libtiff and are valid only until TIFFClose.
    std::uint16_t *red, *green, *blue;
    ASSERT_EQ(TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue), 1);
    EXPECT_EQ(red[1], 254 << 8);
    EXPECT_EQ(green[3], 6 << 8);
    EXPECT_EQ(blue[n - 1], (n - 1) << 8);
    Bytes line(TIFFScanlineSize(tif));
    ASSERT_EQ(line.size(), r);
    ASSERT_EQ(TIFFReadScanline(tif, line.data(), 0), 1);
    EXPECT_TRUE(std::equal(line.begin(), line.end(), dib.pixels.begin() + (h - 1) * stride));
    TIFFClose(tif);
  }
}

TEST(TiffPalette, MissingColourTableEntriesAreBlack) {
  Dib dib{4, 1, 8, Bytes{10, 20, 30, 0, 40, 50, 60, 0}, Bytes(4, 1)};
  const Bytes b = tostream(dib);
  EXPECT_EQ(u16(b, 8), 30u << 8);
  EXPECT_EQ(u16(b, 8 + 2), 60u << 8);
  EXPECT_EQ(u16(b, 8 + 4), 0u);
  EXPECT_EQ(u16(b, 8 + 2 * 255), 0u);
  // Blue follows 256 reds and 256 greens: 8 + 2 * 512 = 1032.
  EXPECT_EQ(u16(b, 1032 + 2), 40u << 8);
}

TEST(TiffBilevel, FourteenEntriesAfterRowsAndValues) {
  const std::uint32_t w = 13, h = 3, r = 2;
  // Thirteen pixels need 2 bytes, and DIB rows are padded to 4; the pairs 1 1, 2 2 and 3 3 are
  // padding that must stay out of the file. Both table colours are white, yet the bits are
  // expected unchanged.
  Dib dib{int(w), int(h), 1, Bytes(8, 0xFF), Bytes{0xA0, 0x0F, 1, 1, 0xFF, 0xF8, 2, 2, 0x00, 0x18, 3, 3}};
  const Bytes b = tostream(dib);
  expectdirectory(b, 34 + r * h,
                  {{254, 4, 1, 0}, {256, 3, 1, w}, {257, 3, 1, h}, {258, 3, 1, 1}, {259, 3, 1, 1},
                   {262, 3, 1, 1}, {273, 4, 1, 8}, {277, 3, 1, 1}, {278, 4, 1, h}, {279, 4, 1, r * h},
                   {282, 5, 1, 8 + r * h}, {283, 5, 1, 16 + r * h}, {296, 3, 1, 2}, {305, 2, 10, 24 + r * h}});
  expectvalues(b, 8 + r * h, 16 + r * h, 24 + r * h);
  EXPECT_EQ(Bytes(b.begin() + 8, b.begin() + 14), (Bytes{0x00, 0x18, 0xFF, 0xF8, 0xA0, 0x0F}));

  const auto file = tmpdir() / "bilevel.TIF";
  ASSERT_TRUE(tifftofile(file.string(), dib).ok);
  TIFF* tif = TIFFOpen(file.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  // Starts at a value that is not expected, so a tag that cannot be read fails the check.
  std::uint16_t photometric = 9;
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  EXPECT_EQ(photometric, PHOTOMETRIC_MINISBLACK);
  Bytes line(TIFFScanlineSize(tif));
  ASSERT_EQ(TIFFReadScanline(tif, line.data(), 2), 1);
  EXPECT_EQ(line, (Bytes{0xA0, 0x0F}));
  TIFFClose(tif);
}

// Images the layouts cannot hold write nothing, and through tifftofile leave
// an empty file; each says why.
TEST(TiffRefused, NothingWrittenForImagesOutsideTheLayouts) {
  // The short-row case has 16 / 2 = 8 bytes per row where 4 pixels of 24 bits need 12. A width of
  // 70000 exceeds 65535, the largest a 16-bit width entry can hold.
  const struct { Dib dib; const char* why; } cases[] = {
      {Dib{}, "the bitmap holds no image"},
      {Dib{4, 2, 16, {}, Bytes(16)}, "16-bit bitmaps are not supported"},
      {Dib{4, 2, 2, {}, Bytes(16)}, "bitmaps of 2 bits per pixel are not supported"},
      {Dib{4, 2, 24, {}, Bytes(16)}, "the bitmap's rows are shorter than its width"},
      {Dib{70000, 1, 8, {}, Bytes(70000)}, "the image is too large for a TIFF file"},
  };
  for (const auto& c : cases) {
    Status st;
    EXPECT_TRUE(tostream(c.dib, &st).empty()) << c.why;
    EXPECT_FALSE(st.ok);
    EXPECT_EQ(st.message, c.why);
  }
  const auto file = tmpdir() / "refused.TIF";
  // Old contents make the final size check prove that the file was emptied.
  std::ofstream(file) << "old contents";
  const Status st = tifftofile(file.string(), Bitmap{});
  EXPECT_EQ(st.message, "Cannot write " + file.string() + ": the bitmap holds no image");
  EXPECT_EQ(std::filesystem::file_size(file), 0u);
}

// A write the device refuses once counted as a saved file.
TEST(TiffStream, FinishReportsAFailedWrite) {
  // On Linux /dev/full opens normally but refuses writes for lack of space. The 3826 bytes of this
  // image may fit in a stream buffer, so the error may appear only when the data is flushed.
  const Status full = tifftofile("/dev/full", pattern(40, 30));
  EXPECT_FALSE(full.ok);
  EXPECT_EQ(full.message, "Cannot write /dev/full: No space left on device");
  // Here the open itself fails, since the folder does not exist.
  const Status missing = tifftofile((tmpdir() / "no-such-folder" / "x.TIF").string(), pattern(2, 2));
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.message.find("no-such-folder/x.TIF: No such file or directory"), std::string::npos)
      << missing.message;
}

}  // namespace
}  // namespace orvik
