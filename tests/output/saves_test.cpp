#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "commands/saves.h"
#include "commands/transfers.h"
#include "image/planes.h"
#include "image/views.h"
#include "output/filename.h"
#include "output/saves.h"
#include "output/transfers.h"
#include "tests/output/testfiles.h"
#include "tests/support/fakeplatform.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;
using testing::FakePlatform;
using testing::readall;

std::set<std::string> listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

class Saves : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    testing::resetall();
    displayformcreate();
    dir = testing::testdir(std::string("saves/") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "a.b");
  }
  std::string in(const std::string& name) const { return (dir / name).string(); }
};

TEST(FileName, ExtensionReplacedOrAppendedExactlyAsWritten) {
  const struct { const char* chosen; const char* ext; const char* saved; } cases[] = {
      {"photo.crw", ".jpg", "photo.jpg"},      {"photo", ".jpg", "photo.jpg"},
      {"photo.tif", ".TIF", "photo.TIF"},      {"/x/a.b/photo", ".jpg", "/x/a.b/photo.jpg"},
      {"/x/a.b/photo.c.d", ".TIF", "/x/a.b/photo.c.TIF"}, {"image.crw", ".bin", "image.bin"},
      {"dump", ".bin", "dump.bin"},            {"C:\\a.b\\photo", ".jpg", "C:\\a.b\\photo.jpg"},
      {"C:photo", ".jpg", "C:photo.jpg"},      {"photo.", ".jpg", "photo.jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(withextension(c.chosen, c.ext), c.saved) << c.chosen;
}

// Saving before anything was drawn writes the start picture; the file goes
// into the folder with a dot under the derived name, the dialog keeps the
// name as chosen, and nothing else is left in the folder.
TEST_F(Saves, TiffOfTheStartDisplayUnderTheDerivedName) {
  FakePlatform p;
  p.saveanswers.push_back(in("a.b/x"));
  savetiff1Click(p);
  EXPECT_TRUE(p.messages.empty());
  EXPECT_TRUE(p.replacequestions.empty());
  EXPECT_EQ(p.lastsavename, in("a.b/x"));
  EXPECT_EQ(p.saveextensions, std::vector<std::string>{".TIF"});
  EXPECT_EQ(p.log.back(), "saved " + in("a.b/x.TIF"));
  EXPECT_EQ(listing(dir / "a.b"), std::set<std::string>{"x.TIF"});
  const std::string b = readall(dir / "a.b/x.TIF");
  ASSERT_EQ(b.size(), 12317410u);
  auto rgbat = [&](int x, int y) { return b.substr(40 + (std::size_t(y) * imgwidth + x) * 3, 3); };
  EXPECT_EQ(rgbat(0, 0), std::string(3, '\0'));
  EXPECT_EQ(rgbat(1, 1), std::string("\0\x80\0", 3));
  EXPECT_EQ(rgbat(2375, 1000), std::string(3, '\0'));
}

// The zoom bitmap is larger than the view (it has the window's outer size);
// its red margin, never on screen, was saved as a red band along the bottom.
TEST_F(Saves, ZoomSavesTheViewTheUserSees) {
  FakePlatform p;
  zoomformcreate(561, 430);
  for (int y = 0; y < zoomviewheight; ++y)  // a view drawn in blue, as drawzoom leaves it
    for (int x = 0; x < zoomviewwidth; ++x) zoombitmap.row(y)[3 * x] = 0xFF, zoombitmap.row(y)[3 * x + 2] = 0;
  p.saveanswers.push_back(in("zoom.crw"));
  zoomsavetiff1Click(p);
  const std::string b = readall(dir / "zoom.TIF");
  ASSERT_EQ(b.size(), 226u + 3 * zoomviewwidth * zoomviewheight);
  auto rgbat = [&](int x, int y) { return b.substr(40 + (std::size_t(y) * zoomviewwidth + x) * 3, 3); };
  for (auto [x, y] : {std::pair{0, 0}, std::pair{552, 0}, std::pair{0, 382}, std::pair{552, 382}})
    EXPECT_EQ(rgbat(x, y), std::string("\0\0\xFF", 3)) << x << "," << y;
}

// The JPEG is the display's size and colour even for a grey display.
TEST_F(Saves, JpegOfAGreyDisplayIsColour) {
  FakePlatform p;
  ccd(10, 10) = 1000;
  ccdtodisplay(p);
  p.saveanswers.push_back(in("photo.crw"));
  save1Click(p);
  EXPECT_TRUE(p.messages.empty());
  EXPECT_EQ(listing(dir), (std::set<std::string>{"a.b", "photo.jpg"}));
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  const std::string bytes = readall(dir / "photo.jpg");
  jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  ASSERT_EQ(jpeg_read_header(&d, TRUE), JPEG_HEADER_OK);
  EXPECT_EQ(d.image_width, 2376u);
  EXPECT_EQ(d.image_height, 1728u);
  EXPECT_EQ(d.num_components, 3);
  jpeg_destroy_decompress(&d);
}

TEST_F(Saves, CancelWritesNothing) {
  FakePlatform p;
  std::ofstream(dir / "x.TIF") << "keep";
  p.saveanswers.push_back(std::nullopt);
  savetiff1Click(p);
  save1Click(p);  // an empty answer queue cancels as well
  EXPECT_EQ(readall(dir / "x.TIF"), "keep");
  EXPECT_EQ(listing(dir), (std::set<std::string>{"a.b", "x.TIF"}));
  EXPECT_TRUE(p.replacequestions.empty());
}

// The derived name is not the one the user confirmed in the dialog, so an
// existing file of that name was once replaced without a word.
TEST_F(Saves, ReplacingAnExistingDerivedFileIsAskedOnce) {
  for (bool yes : {false, true}) {
    FakePlatform p;
    std::ofstream(dir / "x.jpg") << "old";
    p.replaceanswer = yes;
    p.saveanswers.push_back(in("x.crw"));
    save1Click(p);
    EXPECT_EQ(p.replacequestions, std::vector<std::string>{in("x.jpg")});
    EXPECT_EQ(readall(dir / "x.jpg") == "old", !yes);
    EXPECT_EQ(listing(dir), (std::set<std::string>{"a.b", "x.jpg"}));
  }
}

TEST_F(Saves, UncreatableFileIsReportedNamingItAndWhy) {
  std::ofstream(dir / "plain") << "a regular file";
  // Confirming the replacement of a FIFO once turned it into a regular file.
  ASSERT_EQ(::mkfifo((dir / "pipe.TIF").c_str(), 0644), 0);
  const struct { std::string chosen, message; } cases[] = {
      {in("missing/x"), "Cannot create " + in("missing/x.TIF") + ": No such file or directory"},
      {in("plain/x"), "Cannot create " + in("plain/x.TIF") + ": Not a directory"},
      {in("pipe"), "Cannot replace " + in("pipe.TIF") + ": it is a FIFO, not a regular file"},
  };
  for (const auto& c : cases) {
    FakePlatform p;
    p.replaceanswer = true;
    p.saveanswers.push_back(c.chosen);
    savetiff1Click(p);
    EXPECT_EQ(p.messages, std::vector<std::string>{c.message});
  }
  EXPECT_EQ(listing(dir), (std::set<std::string>{"a.b", "pipe.TIF", "plain"}));
  EXPECT_TRUE(fs::is_fifo(dir / "pipe.TIF"));
}

// A write that fails part-way (here the file size limit) used to leave a
// truncated file under the final name; now the old file stays as it was and
// the temporary file is gone.
TEST_F(Saves, FailedWriteLeavesTheOldFileAndNoTemporary) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  for (const char* ext : {".TIF", ".jpg"}) {
    FakePlatform p;
    std::ofstream(dir / (std::string("x") + ext)) << "old";
    p.saveanswers.push_back(in("x"));
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ext[1] == 'T' ? savetiff1Click(p) : save1Click(p);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    EXPECT_EQ(p.messages, std::vector<std::string>{"Cannot write " + in(std::string("x") + ext) + ": File too large"});
    EXPECT_EQ(readall(dir / (std::string("x") + ext)), "old");
  }
  EXPECT_EQ(listing(dir), (std::set<std::string>{"a.b", "x.TIF", "x.jpg"}));
}

TEST_F(Saves, CoreSavesKeepAReplacedFilesPermissions) {
  std::ofstream(dir / "y.TIF") << "old";
  fs::permissions(dir / "y.TIF", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Bitmap b;
  b.resize(3, 2);
  ASSERT_TRUE(savetiff(in("y.TIF"), b).ok);
  EXPECT_EQ(fs::file_size(dir / "y.TIF"), 226u + 18);
  EXPECT_EQ(fs::status(dir / "y.TIF").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(savejpeg(in("y.jpg"), b).ok);
  EXPECT_EQ(listing(dir), (std::set<std::string>{"a.b", "y.TIF", "y.jpg"}));
}

}  // namespace
}  // namespace orvik
