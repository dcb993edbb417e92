#include "tools/lib/develop.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "image/planes.h"
#include "rawinput/rawencoder.h"
#include "tests/rawinput/rawhelp.h"
#include "tests/support/fakeplatform.h"
#include "tests/tools/toolhelp.h"
#include "tools/lib/args.h"

namespace orvik::tools {
namespace {

using tooltest::lines;
using tooltest::run;

// A set-1 raw of a known mosaic: row 2 holds 20, everything else 20 + k.
struct Raw {
  std::vector<std::uint16_t> mosaic;
  std::string path;
};
const Raw& raw() {
  static Raw r = [] {
    Raw s;
    s.mosaic = rawtest::randommosaic(11, 900);
    for (int x = 0; x < 2376; ++x) s.mosaic[2 * 2376 + x] = 20;
    std::vector<std::uint8_t> file;
    EXPECT_TRUE(encoderaw(s.mosaic, 1, file));
    s.path = rawtest::writefile("scene.crw", file);
    return s;
  }();
  return r;
}

std::vector<std::uint8_t> readback(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Develop, WritesTheCorrectedPlaneAndPrintsTheLog) {
  testing::resetall();
  const std::string out = (rawtest::tmpdir() / "scene.bin").string();
  std::filesystem::remove(out);
  const auto r = run(developmain, "orvik-develop", {"--format", "bin", "--timings", raw().path});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, out + "\n");  // default name: the input's with .bin
  const auto err = lines(r.err);
  ASSERT_EQ(err.size(), 9u) << r.err;
  const std::vector<std::string> log(err.begin(), err.begin() + 7);
  EXPECT_EQ(log[0], "hello");
  EXPECT_EQ(log[4], "2492765332");
  EXPECT_TRUE(std::regex_match(log[5], std::regex("[0-9A-F]{8}")));
  EXPECT_EQ(log[6], "decode done ");
  EXPECT_TRUE(std::regex_match(err[7], std::regex("decode: [0-9]+\\.[0-9] ms"))) << err[7];
  EXPECT_TRUE(std::regex_match(err[8], std::regex("write: [0-9]+\\.[0-9] ms"))) << err[8];

  const auto bytes = readback(out);
  ASSERT_EQ(bytes.size(), 8211456u);
  const auto at = [&](int x, int y) {
    const std::size_t k = (std::size_t(y) * 2376 + x) * 2;
    return bytes[k] | bytes[k + 1] << 8;
  };
  const auto& m = raw().mosaic;
  // Row 0 and column 0 as decoded; elsewhere less the row-2 mean of 20, with
  // what falls below it at 0.
  for (int x : {0, 1, 777, 2375}) EXPECT_EQ(at(x, 0), m[x]);
  for (int y : {1, 900, 1727}) EXPECT_EQ(at(0, y), m[std::size_t(y) * 2376]);
  for (auto [x, y] : {std::pair{1, 1}, {5, 3}, {2375, 1727}, {1000, 2}, {333, 1500}}) {
    const int v = m[std::size_t(y) * 2376 + x];
    EXPECT_EQ(at(x, y), v < 20 ? 0 : v - 20) << x << "," << y;
  }
}

TEST(Develop, OutputNamesAndReplacing) {
  const auto dir = rawtest::tmpdir() / "outs";
  std::filesystem::create_directories(dir);
  // -o a directory: the derived name inside it.
  auto r = run(developmain, "orvik-develop", {"-o", dir.string(), raw().path});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, (dir / "scene.bin").string() + "\n");
  EXPECT_EQ(std::filesystem::file_size(dir / "scene.bin"), 8211456u);
  // An existing output is kept unless --overwrite is given.
  const std::string named = (dir / "named.dump").string();
  std::ofstream(named) << "keep";
  r = run(developmain, "orvik-develop", {"-o", named, raw().path});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("exists"), std::string::npos) << r.err;
  EXPECT_EQ(std::filesystem::file_size(named), 4u);
  r = run(developmain, "orvik-develop", {"--overwrite", "-o", named, raw().path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::filesystem::file_size(named), 8211456u);
}

TEST(Develop, FailuresAndUsage) {
  const auto dir = rawtest::tmpdir();
  const std::string junk = rawtest::writefile("junk.crw", std::vector<std::uint8_t>(5000, 0x3C));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;  // in standard error
  };
  const Case cases[] = {
      {{junk}, 1, "could not decode \"" + junk + "\""},
      {{(dir / "absent.crw").string()}, 1, "cannot open"},
      {{junk, raw().path, "--overwrite"}, 1, "decode done "},  // one bad file fails the run
      {{}, 2, "no raw file given"},
      {{"--format", "tif", raw().path}, 2, "unknown format tif"},
      {{"--speed", raw().path}, 2, "unknown option --speed"},
      {{"-o", (dir / "one.bin").string(), raw().path, raw().path}, 2, "existing directory"},
      {{"--timings=yes", raw().path}, 2, "takes no value"},
  };
  for (const Case& c : cases) {
    const auto r = run(developmain, "orvik-develop", c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "junk.bin"));
  const auto help = run(developmain, "orvik-develop", {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--format"), std::string::npos);
  EXPECT_TRUE(help.err.empty());
}

TEST(Args, LongShortJoinedAndEndOfOptions) {
  const std::vector<OptionSpec> specs = {{"format", 'f', "FMT", ""}, {"output", 'o', "OUT", ""}, {"all", 0, "", ""}};
  const char* argv[] = {"t", "--format=tif", "-oOUT", "a", "--all", "--", "--not-an-option", "-"};
  const ParsedArgs a = parseargs(8, argv, specs);
  EXPECT_EQ(a.error, "");
  EXPECT_EQ(a.get("format"), "tif");
  EXPECT_EQ(a.get("output"), "OUT");
  EXPECT_TRUE(a.has("all"));
  EXPECT_EQ(a.positional, (std::vector<std::string>{"a", "--not-an-option", "-"}));
  const char* twice[] = {"t", "-f", "bin", "--format", "tif"};
  EXPECT_NE(parseargs(5, twice, specs).error, "");
}

}  // namespace
}  // namespace orvik::tools
