/*
 * Tests the one-click development: AUTOClick asks for a raw file, tries to decode it into
 * ccdplane, then runs five reconstruction passes and shows the preview. The tests compare the
 * planes it leaves with those from the same passes called by hand, and read window captions and
 * repaints from the FakePlatform's event list. Since the passes work on global planes, a result
 * must be captured before the run by hand overwrites it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/auto.h"
#include "commands/passes.h"
#include "commands/preview.h"
#include "image/planes.h"
#include "image/views.h"
#include "rawinput/rawencoder.h"
#include "reconstruct/edgeprofile.h"
#include "reconstruct/fixedges.h"
#include "reconstruct/greencopy.h"
#include "reconstruct/greenimprove.h"
#include "reconstruct/rbinterp.h"
#include "tests/reconstruct/mosaic.h"
#include "tests/support/fakeplatform.h"

namespace orvik {
namespace {

class AutoDevelop : public ::testing::Test {
 protected:
  void SetUp() override { testing::resetall(); }
};

// Picks the preview window's caption changes out of the event list in order, so
// "caption:preview:Preview" gives "Preview"; repaints and other events are dropped.
std::vector<std::string> previewcaptions(const testing::FakePlatform& p) {
  const std::string prefix = "caption:preview:";
  std::vector<std::string> out;
  for (const auto& e : p.events)
    if (e.rfind(prefix, 0) == 0) out.push_back(e.substr(prefix.size()));
  return out;
}

// The planes the five passes give for what ccdplane holds now, starting from
// the given rgbplane.
recontest::Snapshot developedbyhand(const std::vector<std::uint8_t>& rgbstart) {
  std::memcpy(rgbplane, rgbstart.data(), sizeof rgbplane);
  edgeprofile();
  greencopy();
  greenimprove();
  rbinterp();
  fixedges();
  return recontest::Snapshot::take();
}

// The decode caption comes first and the closing Preview last, with the five passes between; the
// last test cuts slices from this list, so the order matters.
const std::vector<std::string> allcaptions = {
    "decoding RAW file",  "Building edge profile",            "Copying green layer", "Impoving green layer",
    "interpolation red and blue layer", "Reducing artifacts", "Preview"};

TEST_F(AutoDevelop, CancelledDialogStillDevelopsThePreviousImage) {
  recontest::randommosaic(12);
  // A non-zero start shows whether a cancelled dialog leaves rgbplane alone: had it been cleared,
  // any cell the passes do not write would differ from the run by hand.
  std::memset(rgbplane, 0x11, sizeof rgbplane);
  const auto start = recontest::Snapshot::take();
  testing::FakePlatform p;  // no answer queued: the dialog is cancelled
  AUTOClick(p);
  EXPECT_EQ(previewcaptions(p), allcaptions);
  EXPECT_EQ(p.captions[Window::preview], "Preview");
  const auto developed = recontest::Snapshot::take();
  // Without this, passes that changed nothing would also satisfy the comparison below.
  EXPECT_FALSE(developed == start);
  EXPECT_TRUE(developed == developedbyhand(start.rgb));
}

TEST_F(AutoDevelop, PreviewShowsTheImageBeforeTheArtifactReduction) {
  recontest::randommosaic(13);
  testing::FakePlatform p;
  AUTOClick(p);
  // Four renderings, one after each of the passes 2 to 5, none after the
  // artifact reduction.
  int renders = 0;
  bool afterreduction = false;
  for (const auto& e : p.events) {
    if (e == "caption:preview:Reducing artifacts") afterreduction = true;
    if (e == "repaint:preview") {
      ++renders;
      EXPECT_FALSE(afterreduction);
    }
  }
  EXPECT_EQ(renders, 4);
  // Copied, because previewrgb below draws into the same bitmap.
  const std::vector<std::uint8_t> shown = previewbitmap.pixels;
  ASSERT_FALSE(shown.empty());
  // The same rendering from the planes as they stood before the reduction.
  testing::FakePlatform q;
  // Starts again from zeros and leaves out fixedges, to give the planes as they stood at the last
  // repaint.
  std::memset(rgbplane, 0, sizeof rgbplane);
  edgeprofile();
  greencopy();
  greenimprove();
  rbinterp();
  previewrgb(q, 8);
  EXPECT_EQ(previewbitmap.pixels, shown);
}

TEST_F(AutoDevelop, DecodesTheChosenFileThenDevelopsIt) {
  // A raw file of our own making: a random mosaic coded with table set 2.
  std::vector<std::uint16_t> mosaic(std::size_t(imgwidth) * imgheight);
  recontest::randommosaic(14);
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) mosaic[std::size_t(y) * imgwidth + x] = ccd(x, y);
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(encoderaw(mosaic, 2, file).ok);
  const char* env = std::getenv("ORVIK_TEST_TMP");
  const auto dir = std::filesystem::path(env ? env : std::filesystem::temp_directory_path().string()) / "autodevelop";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "mosaic.crw").string();
  // The temporary stream closes at the end of this statement, so the file is complete before
  // AUTOClick opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));

  // Clears the mosaic from ccdplane, so the values checked below must come from the file.
  testing::resetall();
  testing::FakePlatform p;
  p.openanswers.push_back(path);
  AUTOClick(p);
  ASSERT_FALSE(p.log.empty());
  EXPECT_EQ(p.log.back(), "decode done ");
  EXPECT_EQ(ccd(5, 0), mosaic[5]);  // row 0 stays as decoded
  EXPECT_EQ(previewcaptions(p), allcaptions);
  const auto developed = recontest::Snapshot::take();
  EXPECT_TRUE(developed == developedbyhand(std::vector<std::uint8_t>(sizeof rgbplane, 0)));
}

TEST_F(AutoDevelop, FailedDecodeStillDevelopsWhatThePlaneHolds) {
  const char* env = std::getenv("ORVIK_TEST_TMP");
  const auto dir = std::filesystem::path(env ? env : std::filesystem::temp_directory_path().string()) / "autodevelop";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "short.crw").string();
  {
    std::ofstream f(path, std::ios::binary);
    const std::string junk(540 + 1000, char(0x5A));  // a header and a stream far too short
    f.write(junk.data(), std::streamsize(junk.size()));
  }
  // Fills ccdplane before the decode fails. The run by hand starts from whatever the failed decode
  // left there, so the test does not fix how much of it was overwritten.
  recontest::randommosaic(15);
  testing::FakePlatform p;
  p.openanswers.push_back(path);
  AUTOClick(p);
  ASSERT_FALSE(p.log.empty());
  EXPECT_NE(p.log.back(), "decode done ");
  EXPECT_EQ(previewcaptions(p), allcaptions);
  const auto developed = recontest::Snapshot::take();
  EXPECT_TRUE(developed == developedbyhand(std::vector<std::uint8_t>(sizeof rgbplane, 0)));
}

TEST_F(AutoDevelop, PassesAloneReportEachPassTime) {
  testing::FakePlatform p;
  std::vector<std::string> timed;
  // Called without AUTOClick, so there is no decode caption; the callback gets each pass's caption
  // and time, but not the closing Preview.
  autopasses(p, [&](const std::string& caption, double ms) {
    timed.push_back(caption);
    EXPECT_GE(ms, 0.0);
  });
  EXPECT_EQ(timed, std::vector<std::string>(allcaptions.begin() + 1, allcaptions.end() - 1));
  EXPECT_EQ(previewcaptions(p), std::vector<std::string>(allcaptions.begin() + 1, allcaptions.end()));
  EXPECT_GT(p.shown[Window::preview], 0);  // previewrgb shows the window
}

}  // namespace
}  // namespace orvik
