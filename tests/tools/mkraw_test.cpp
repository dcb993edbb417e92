/*
 * Checks the raw-making tool by running its main function in-process and decoding what it wrote.
 * The decoder leaves its result in a global plane, which the tests read back in row order and
 * compare with the mosaic that went in. One test feeds the built-in chart through each table set,
 * another feeds one mosaic as a dump and as a PGM, and the last pins exit statuses and messages
 * for refused input.
 */
#include "tools/lib/mkraw.h"

#include <gtest/gtest.h>

#include <fstream>

#include "image/planes.h"
#include "rawinput/decoder.h"
#include "rawinput/dumpfile.h"
#include "tests/rawinput/rawhelp.h"
#include "tests/support/fakeplatform.h"
#include "tests/tools/toolhelp.h"
#include "tools/lib/chart.h"

namespace orvik::tools {
namespace {

using tooltest::run;

// Decodes a raw file with one set, before any offset correction.
DecodeResult decodefile(const std::string& path, int set) {
  auto dec = std::make_unique<Decoder>();
  dec->buildtrees(tableset(set));
  // A failed open is recorded but doesn't stop the function, so the steps below still run.
  EXPECT_TRUE(dec->source().openfile(path));
  dec->skipheader();
  dec->fillbits();
  return dec->blockloopfast();
}

TEST(Mkraw, ChartRoundTripsWithEverySet) {
  const std::vector<std::uint16_t> chart = makechart();
  for (const char* set : {"1", "2", "3"}) {
    SCOPED_TRACE(set);
    const std::string path = (rawtest::tmpdir() / (std::string("chart") + set + ".crw")).string();
    const auto r = run(mkrawmain, "orvik-mkraw", {"--chart", "--set", set, "-o", path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(path), std::string::npos);
    // The digit character gives the set number: '2' - '0' is 2. Decoding must use the set the file
    // was encoded with.
    ASSERT_TRUE(decodefile(path, set[0] - '0').ok());
    EXPECT_TRUE(rawtest::planeinroworder() == chart);
  }
}

// Samples repeat from the start of m when width * 1728 exceeds its size, and are cut off when it
// is smaller.
std::string writepgm(const std::string& name, const std::vector<std::uint16_t>& m, int width = 2376) {
  std::string bytes = "P5\n# a comment\n" + std::to_string(width) + " 1728\n1023\n";
  for (std::size_t k = 0; k < std::size_t(width) * 1728; ++k) {
    // A PGM maximum above 255 means two bytes a sample, high byte first: 1023 is written as 03 FF.
    bytes += char(m[k % m.size()] >> 8);
    bytes += char(m[k % m.size()] & 0xFF);
  }
  const auto path = rawtest::tmpdir() / name;
  // The unnamed stream closes at the end of this statement, so the file is complete before its
  // path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

TEST(Mkraw, DumpAndPgmInputsRoundTrip) {
  const std::vector<std::uint16_t> mosaic = rawtest::randommosaic(9);
  // A dump as the develop tool writes it, from the plane.
  testing::resetall();
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) ccd(x, y) = mosaic[std::size_t(y) * imgwidth + x];
  const std::string dump = (rawtest::tmpdir() / "mosaic.bin").string();
  ASSERT_TRUE(writedump(dump));
  const std::string pgm = writepgm("mosaic.pgm", mosaic);

  for (const std::string& input : {dump, pgm}) {
    SCOPED_TRACE(input);
    // Without -o the output takes the input's name with .crw (both inputs: the same).
    const auto r = run(mkrawmain, "orvik-mkraw", {"--overwrite", "--set", "3", input});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string out = input.substr(0, input.rfind('.')) + ".crw";
    // Wipes the plane, which still holds the source mosaic or the previous decode; otherwise a
    // decode that wrote nothing would pass.
    rawtest::fillccd(0);
    ASSERT_TRUE(decodefile(out, 3).ok());
    EXPECT_TRUE(rawtest::planeinroworder() == mosaic);
  }
}

TEST(Mkraw, RefusesWhatItCannotUse) {
  std::vector<std::uint16_t> high = rawtest::randommosaic(3);
  // Column 11 of row 5, one above the largest 10-bit value; the expected message names it as (11,
  // 5).
  high[5 * 2376 + 11] = 1024;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const std::string dir = rawtest::tmpdir().string();
  std::ofstream(dir + "/short.bin", std::ios::binary) << std::string(1000, '\0');
  // Status 1 goes with files that can't be used or written, status 2 with a wrong command line.
  const Case cases[] = {
      {{writepgm("high.pgm", high)}, 1, "1024 at (11, 5) is above 1023"},
      {{writepgm("narrow.pgm", high, 2000)}, 1, "2000 x 1728"},
      {{dir + "/short.bin"}, 1, "has 1000 bytes"},
      {{dir + "/missing.bin"}, 1, "cannot open"},
      {{"--chart", "-o", dir + "/no/such/folder.crw"}, 1, "folder.crw"},
      {{}, 2, "either --chart or one mosaic file"},
      {{"--chart", dir + "/short.bin"}, 2, "either --chart or one mosaic file"},
      {{"--chart", "--set", "4"}, 2, "--set must be 1, 2 or 3"},
      {{"--chart", "--colour"}, 2, "unknown option --colour"},
      {{"--set"}, 2, "needs a value"},
  };
  for (const Case& c : cases) {
    const auto r = run(mkrawmain, "orvik-mkraw", c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  const auto help = run(mkrawmain, "orvik-mkraw", {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--chart"), std::string::npos);
  // The project's version, also when other arguments would be refused.
  const auto version = run(mkrawmain, "orvik-mkraw", {"--version", "--set", "7"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("orvik-mkraw ") + ORVIK_VERSION + "\n");
}

}  // namespace
}  // namespace orvik::tools
