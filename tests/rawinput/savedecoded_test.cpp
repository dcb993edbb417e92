/*
 * Tests the command that saves the sensor plane ccd to disk, driving it through a FakePlatform
 * whose queued saveanswers stand for the file names a user picks. Each click takes one answer, and
 * the bytes on disk, the messages and the replace questions show what it did. One test covers
 * content and naming, the other a refused replacement, a failed write and a cancelled dialog.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/planes.h"
#include "commands/dump.h"
#include "tests/output/testfiles.h"
#include "tests/support/fakeplatform.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;
using testing::FakePlatform;

class Savedecoded : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    testing::resetall();
    dir = testing::testdir(std::string("savedecoded/") +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers from an earlier run could bring up the replace question, so each test starts from
    // an empty directory.
    fs::remove_all(dir);
    // The dot in the directory name checks that only the file name's extension is swapped:
    // a.b/image.crw must become a.b/image.bin.
    fs::create_directories(dir / "a.b");
  }
};

TEST_F(Savedecoded, WritesTheRowsLowByteFirstUnderTheBinName) {
  ccd(0, 0) = 0x1234;
  ccd(5, 1) = 1024;
  ccd(2375, 1727) = 0xBEEF;
  ccd(2376, 0) = 7;  // spare cells are not part of the dump
  ccd(0, 1728) = 9;
  FakePlatform p;
  p.saveanswers.push_back((dir / "a.b/image.crw").string());
  p.saveanswers.push_back((dir / "dump").string());
  savedecoded1Click(p);
  savedecoded1Click(p);
  EXPECT_TRUE(p.messages.empty());
  for (const char* name : {"a.b/image.bin", "dump.bin"}) {
    const std::string b = testing::readall(dir / name);
    ASSERT_EQ(b.size(), 8211456u) << name;
    auto at = [&](int x, int y) {
      const std::size_t i = (std::size_t(y) * 2376 + x) * 2;
      return unsigned(std::uint8_t(b[i])) | unsigned(std::uint8_t(b[i + 1])) << 8;
    };
    EXPECT_EQ(at(0, 0), 0x1234u);
    EXPECT_EQ(at(5, 1), 1024u);
    EXPECT_EQ(at(2375, 1727), 0xBEEFu);
    EXPECT_EQ(at(0, 1), 0u);
    // The five are 0x34, 0x12, 0x04, 0xEF and 0xBE; a spare cell's 7 or 9 would lower the count of
    // zeros.
    EXPECT_EQ(std::count(b.begin(), b.end(), '\0'), 8211456 - 5);  // 0x04 is the only non-zero byte of 1024
  }
}

TEST_F(Savedecoded, AsksBeforeReplacingAndReportsWhatCannotBeWritten) {
  std::ofstream(dir / "x.bin") << "old";
  FakePlatform p;
  p.replaceanswer = false;
  p.saveanswers.push_back((dir / "x.crw").string());
  savedecoded1Click(p);
  EXPECT_EQ(p.replacequestions, std::vector<std::string>{(dir / "x.bin").string()});
  EXPECT_EQ(testing::readall(dir / "x.bin"), "old");

  // x.bin does not exist there, so no question is asked and the count below stays at one.
  p.saveanswers.push_back((dir / "missing/x.crw").string());
  savedecoded1Click(p);
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_NE(p.messages[0].find((dir / "missing/x.bin").string()), std::string::npos) << p.messages[0];
  EXPECT_NE(p.messages[0].find("No such file or directory"), std::string::npos) << p.messages[0];
  EXPECT_FALSE(fs::exists(dir / "missing"));

  savedecoded1Click(p);  // cancelled: nothing more happens
  EXPECT_EQ(p.messages.size(), 1u);
  EXPECT_EQ(p.replacequestions.size(), 1u);
}

}  // namespace
}  // namespace orvik
