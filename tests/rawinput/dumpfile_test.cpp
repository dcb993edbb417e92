/*
 * Checks what writedump makes of the shared ccd plane by reading the written file back. The first
 * test dumps a freshly reset plane, then one with marked edge cells, to the same path, so the
 * second dump must replace the first. The other test passes targets that cannot be written and
 * examines the returned status and the folder.
 */
#include "rawinput/dumpfile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "image/planes.h"
#include "tests/rawinput/rawhelp.h"
#include "tests/support/fakeplatform.h"

namespace orvik {
namespace {

std::vector<std::uint8_t> readback(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Dump, RowsOfLittleEndianValuesWithoutTheSpareCells) {
  testing::resetall();
  const std::string path = (rawtest::tmpdir() / "plane.bin").string();
  ASSERT_TRUE(writedump(path));
  auto bytes = readback(path);
  ASSERT_EQ(bytes.size(), 8211456u);
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](auto b) { return b == 0; }));

  ccd(0, 0) = 0x0102;
  ccd(2375, 0) = 0xA1B2;
  ccd(0, 1) = 0x0304;
  ccd(17, 1000) = 0xFFEE;
  // The last image cell, whose two bytes end the file: (1727 * 2376 + 2375) * 2 = 8211454, with a
  // size of 8211456.
  ccd(2375, 1727) = 0x0405;
  ccd(2376, 0) = 0x7777;  // spare column and row: not written
  ccd(0, 1728) = 0x7777;
  ASSERT_TRUE(writedump(path));
  bytes = readback(path);
  ASSERT_EQ(bytes.size(), 8211456u);
  const auto at = [&](int x, int y) {
    const std::size_t k = (std::size_t(y) * 2376 + x) * 2;
    return bytes[k] | bytes[k + 1] << 8;
  };
  EXPECT_EQ(at(0, 0), 0x0102);
  EXPECT_EQ(bytes[0], 0x02);  // low byte first
  EXPECT_EQ(at(2375, 0), 0xA1B2);
  EXPECT_EQ(at(0, 1), 0x0304);
  EXPECT_EQ(at(17, 1000), 0xFFEE);
  EXPECT_EQ(at(2375, 1727), 0x0405);
  // None of the image values set above has a 0x77 byte, so even one here would come from a spare
  // cell.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0x77), 0);
}

TEST(Dump, FailedWriteNamesTheFileAndLeavesNothingBehind) {
  const auto dir = rawtest::tmpdir() / "dumpdir";
  std::filesystem::create_directories(dir);
  // A directory stands under the name: the rename fails, nothing is left over.
  const Status s = writedump(dir.string());
  EXPECT_FALSE(s);
  EXPECT_NE(s.message.find(dir.string()), std::string::npos) << s.message;
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  int entries = 0;
  // Counts names that contain dumpdir, so a leftover temporary file named after the target would
  // push the count past one.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.parent_path()))
    entries += e.path().filename().string().find("dumpdir") != std::string::npos;
  EXPECT_EQ(entries, 1);
  EXPECT_FALSE(writedump("/nonexistent-folder/x.bin"));
}

}  // namespace
}  // namespace orvik
