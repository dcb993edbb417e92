#include "commands/open.h"

#include <gtest/gtest.h>

#include <cstring>

#include "image/planes.h"
#include "image/views.h"
#include "rawinput/decoder.h"
#include "rawinput/rawencoder.h"
#include "tests/rawinput/rawhelp.h"
#include "tests/support/fakeplatform.h"

namespace orvik {
namespace {

using testing::FakePlatform;

// Counts the attempts: every attempt starts by clearing the log.
struct CountingPlatform : FakePlatform {
  int clears = 0;
  void logclear() override {
    ++clears;
    FakePlatform::logclear();
  }
};

const std::vector<std::string> attemptlines = {"hello", "1728", "2376", "3", "2492765332"};

// The first four stream bytes with the stuffing taken out.
std::string hexof(const std::vector<std::uint8_t>& file) {
  std::string hex;
  for (std::size_t k = 540; hex.size() < 8; ++k) {
    char t[3];
    std::snprintf(t, sizeof t, "%02X", file[k]);
    hex += t;
    if (file[k] == 0xFF) ++k;
  }
  return hex;
}

// One encoded file per set, made once: the random mosaic of each is known.
struct Sample {
  std::vector<std::uint16_t> mosaic;
  std::vector<std::uint8_t> file;
  std::string path;
};
const Sample& sample(int set) {
  static Sample samples[3];
  Sample& s = samples[set - 1];
  if (s.path.empty()) {
    s.mosaic = rawtest::randommosaic(40 + set);
    EXPECT_TRUE(encoderaw(s.mosaic, set, s.file));
    s.path = rawtest::writefile("set" + std::to_string(set) + ".crw", s.file);
  }
  return s;
}

TEST(OpenRaw, TriesSetsTwoThreeOneAndLogsOnlyTheLastAttempt) {
  struct Case { int set, attempts; };
  for (Case c : {Case{2, 1}, Case{3, 2}, Case{1, 3}}) {
    SCOPED_TRACE("set " + std::to_string(c.set));
    testing::resetall();
    const Sample& s = sample(c.set);
    CountingPlatform p;
    ASSERT_TRUE(openraw(p, s.path));
    EXPECT_EQ(p.clears, c.attempts);
    std::vector<std::string> want = attemptlines;
    want.push_back(hexof(s.file));
    want.push_back("decode done ");
    EXPECT_EQ(p.log, want);
    EXPECT_EQ(p.events.back(), "repaint:preview");
    EXPECT_EQ(previewbitmap.width, 297);
    // Before the correction row 0 and column 0 are exactly the mosaic.
    EXPECT_EQ(ccd(0, 0), s.mosaic[0]);
    EXPECT_EQ(ccd(2375, 0), s.mosaic[2375]);
    EXPECT_EQ(ccd(0, 1727), s.mosaic[1727 * 2376]);
  }
  // The sets skipped over really fail on those files.
  for (auto [file, set] : {std::pair{3, 2}, {1, 2}, {1, 3}}) {
    FakePlatform p;
    testing::resetall();
    // decoderaw works on the file openraw binds; bind it through a decode.
    ASSERT_TRUE(openraw(p, sample(file).path));
    auto dec = std::make_unique<Decoder>();
    dec->buildtrees(tableset(set));
    ASSERT_TRUE(dec->source().openfile(sample(file).path));
    dec->skipheader();
    dec->fillbits();
    EXPECT_EQ(dec->blockloopfast().end, DecodeEnd::failsymbol) << "file of set " << file << ", set " << set;
  }
}

TEST(OpenRaw, BothBlockLoopsOpenTheSameWay) {
  for (int set = 1; set <= 3; ++set) {
    testing::resetall();
    FakePlatform a, b;
    ASSERT_TRUE(openraw(a, sample(set).path, DecodePath::tree));
    const std::vector<std::uint16_t> tree(ccdplane, ccdplane + planecells);
    rawtest::fillccd(0);
    ASSERT_TRUE(openraw(b, sample(set).path, DecodePath::lookup));
    EXPECT_EQ(a.log, b.log);
    EXPECT_TRUE(std::equal(tree.begin(), tree.end(), ccdplane));
  }
}

TEST(OpenRaw, FileReadsLikeMemoryAcrossBufferEdges) {
  // The file is read 64 KiB at a time; in this sample some FF pairs are split
  // by a buffer edge, which must not change a single bit.
  const Sample& s = sample(2);
  int split = 0;
  for (std::size_t b = 65536; b < s.file.size(); b += 65536) split += s.file[b - 1] == 0xFF;
  ASSERT_GT(split, 0);
  struct Way { bool file, fast; };
  std::vector<DecodeResult> results;
  std::vector<std::vector<std::uint16_t>> planes;
  for (Way w : {Way{false, true}, Way{true, true}, Way{true, false}}) {
    rawtest::fillccd(0);
    auto dec = std::make_unique<Decoder>();
    dec->buildtrees(tableset(2));
    if (w.file)
      ASSERT_TRUE(dec->source().openfile(s.path));
    else
      dec->source().openmemory(s.file.data(), s.file.size());
    dec->skipheader();
    dec->fillbits();
    results.push_back(w.fast ? dec->blockloopfast() : dec->blockloop());
    planes.emplace_back(ccdplane, ccdplane + planecells);
  }
  for (std::size_t k = 0; k < results.size(); ++k) {
    EXPECT_EQ(results[k].end, DecodeEnd::complete) << k;
    EXPECT_EQ(results[k].bitsconsumed, results[0].bitsconsumed) << k;
    EXPECT_EQ(results[k].bytesread, results[0].bytesread) << k;
    EXPECT_TRUE(planes[k] == planes[0]) << k;
  }
  EXPECT_TRUE(rawtest::planeinroworder() == s.mosaic);
}

TEST(OpenRaw, OffsetCorrection) {
  testing::resetall();
  // Row 2 over x = 1..2375 sums to 2375 * 41 - 1: the mean drops the
  // fraction (40), and column 0 is not part of it.
  ccd(0, 2) = 60000;
  for (int x = 1; x <= 2374; ++x) ccd(x, 2) = 41;
  ccd(2375, 2) = 40;
  const int mean = 40;
  struct Case { int x, y, before, after; };
  const Case cases[] = {
      {5, 10, mean, 0},        {6, 10, mean + 1024, 1024}, {7, 10, mean + 1025, 0},
      {8, 10, mean - 1, 0},    {9, 10, 0, 0},              {10, 10, 65535, 0},
      {2375, 1727, 500, 460},  {1, 1, 41, 1},              {0, 10, 777, 777},
      {10, 0, 888, 888},       {0, 0, 5, 5},               {2376, 5, 9, 9},
      {5, 1728, 9, 9},
  };
  for (const Case& c : cases) ccd(c.x, c.y) = std::uint16_t(c.before);
  offsetcorrect();
  for (const Case& c : cases) EXPECT_EQ(ccd(c.x, c.y), c.after) << c.x << "," << c.y;
  EXPECT_EQ(ccd(1, 2), 1);  // row 2 itself is corrected after the mean is taken
  EXPECT_EQ(ccd(2375, 2), 0);
  EXPECT_EQ(ccd(0, 2), 60000);
}

TEST(OpenRaw, CancelledDialogChangesNothingButTheCaption) {
  testing::resetall();
  FakePlatform p;
  p.log = {"earlier"};
  ccd(3, 3) = 77;
  open1Click(p);
  EXPECT_EQ(p.log, std::vector<std::string>{"earlier"});
  EXPECT_EQ(p.captions[Window::preview], "decoding RAW file");
  EXPECT_EQ(p.shown[Window::preview], 1);
  EXPECT_EQ(p.processed, 1);
  EXPECT_EQ(ccd(3, 3), 77);
}

std::vector<std::uint8_t> bytesof(std::size_t n, std::uint8_t v) { return std::vector<std::uint8_t>(n, v); }

// A file that is not a raw once got only a log line, easily missed.
TEST(OpenRaw, FailureShowsAnErrorBoxAsWellAsTheLogLine) {
  testing::resetall();
  FakePlatform p;
  const std::string path = rawtest::writefile("tiny.crw", bytesof(3, 1));
  p.openanswers.push_back(path);
  open1Click(p);
  const std::string says = "\"" + path + "\" is too short to be a raw file (3 bytes)";
  EXPECT_EQ(p.errors, std::vector<std::string>{says});
  EXPECT_EQ(p.log.back(), says);
}

TEST(OpenRaw, DialogChoiceOpensTheFile) {
  testing::resetall();
  FakePlatform p;
  p.openanswers.push_back(sample(2).path);
  open1Click(p);
  EXPECT_EQ(p.log.back(), "decode done ");
  EXPECT_TRUE(p.messages.empty());
  // The caption is set, and messages processed, before the dialog runs.
  EXPECT_EQ(p.events.front(), "show:preview");
  EXPECT_EQ(p.events[1], "caption:preview:decoding RAW file");
  EXPECT_EQ(p.captions[Window::preview], "decoding RAW file");
}

TEST(OpenRaw, BadFilesEndCleanlyWithOneClearLine) {
  const auto dir = rawtest::tmpdir();
  std::vector<std::uint8_t> random(300000);
  std::mt19937 rng(5);
  for (auto& b : random) b = std::uint8_t(rng());
  const auto& good = sample(2).file;
  const std::vector<std::uint8_t> half(good.begin(), good.begin() + good.size() / 2);
  std::vector<std::uint8_t> longer = good;
  longer.insert(longer.end(), 4096, 0xA5);

  struct Case {
    std::string path;
    bool opens;       // an attempt runs
    bool decodes;
    std::string says; // part of the last log line
  };
  const Case cases[] = {
      {(dir / "missing.crw").string(), false, false, "No such file or directory"},
      {dir.string(), false, false, "directory"},
      // Files shorter than the header were once said to end "before the last
      // block", and a read error was taken for the end of the file.
      {rawtest::writefile("empty.crw", {}), false, false, "\" is empty"},
      {rawtest::writefile("short.crw", bytesof(29, 7)), false, false,
       "\" is too short to be a raw file (29 bytes)"},
      {"/proc/self/mem", false, false, "cannot read \"/proc/self/mem\": Input/output error"},
      {rawtest::writefile("header.crw", bytesof(540, 0)), true, false, "ends before the last block"},
      {rawtest::writefile("random.crw", random), true, false, "could not decode"},
      {rawtest::writefile("ones.crw", bytesof(200000, 0xFF)), true, false, "could not decode"},
      {rawtest::writefile("zeros.crw", bytesof(200000, 0x00)), true, false, "ends before the last block"},
      {rawtest::writefile("half.crw", half), true, false, "ends before the last block"},
      {rawtest::writefile("longer.crw", longer), true, true, "decode done "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    testing::resetall();
    rawtest::fillccd(0x1234);
    FakePlatform p;
    p.log = {"earlier"};
    const int fds = rawtest::openfds();
    const Status st = openraw(p, c.path);
    EXPECT_EQ(rawtest::openfds(), fds) << "a file was left open";
    EXPECT_EQ(bool(st), c.decodes);
    ASSERT_FALSE(p.log.empty());
    EXPECT_NE(p.log.back().find(c.says), std::string::npos) << p.log.back();
    if (!c.decodes) {
      EXPECT_NE(p.log.back().find(c.path), std::string::npos) << p.log.back();
      EXPECT_EQ(st.message, p.log.back());
      for (const auto& line : p.log) EXPECT_NE(line, "decode done ");
      EXPECT_EQ(p.repaints[Window::preview], 0);
    }
    if (!c.opens) {
      EXPECT_EQ(p.log.size(), 1u);
      EXPECT_EQ(ccd(100, 100), 0x1234);
      EXPECT_EQ(ccd(0, 0), 0x1234);
    } else if (!c.decodes) {
      // The set 1 attempt's six lines, then the closing line.
      ASSERT_EQ(p.log.size(), 7u);
      EXPECT_TRUE(std::equal(attemptlines.begin(), attemptlines.end(), p.log.begin()));
    }
  }
}

}  // namespace
}  // namespace orvik
