/*
 * Runs the develop command line tool, mostly in-process with captured streams, and checks its exit
 * status, messages and output files. Raw inputs are encoded once from known mosaics and shared
 * between tests, while outputs go to directories emptied by freshdir. The reference for the
 * rendered bytes is desktop, which drives the window commands through a fake platform on the same
 * raw. Tests that need untouched process state or worker processes start the built binary instead.
 * The remaining tests cover option parsing, output names, name lists and time formatting without
 * developing an image.
 */
#include "tools/lib/develop.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>

#include "colour/coral.h"
#include "commands/auto.h"
#include "commands/balance.h"
#include "commands/colorman.h"
#include "commands/coral.h"
#include "commands/hqinterp.h"
#include "commands/open.h"
#include "commands/passes.h"
#include "commands/preview.h"
#include "commands/saves.h"
#include "commands/transfers.h"
#include "image/planes.h"
#include "image/views.h"
#include "output/saves.h"
#include "output/transfers.h"
#include "rawinput/rawencoder.h"
#include "reconstruct/edgeprofile.h"
#include "reconstruct/hqinterp.h"
#include "tests/output/tiffread.h"
#include "tests/rawinput/rawhelp.h"
#include "tests/support/fakeplatform.h"
#include "tests/tools/toolhelp.h"
#include "tools/lib/args.h"
#include "tools/lib/batch.h"
#include "tools/lib/chart.h"
#include "tools/lib/consoleplatform.h"

namespace orvik::tools {
namespace {

namespace fs = std::filesystem;
using tooltest::lines;
using tooltest::run;

// The tool in-process, writing to captured streams (not a terminal).
int devtool(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  // Leaves developmain's trailing parameters at their defaults; the terminal and worker tests pass
  // them themselves.
  return developmain(argc, argv, out, err);
}

// Uses EXPECT, not ASSERT, because a fatal googletest assertion returns without a value and so
// does not compile in a function that returns one.
std::string encoded(const std::string& name, const std::vector<std::uint16_t>& mosaic, int set) {
  std::vector<std::uint8_t> file;
  EXPECT_TRUE(encoderaw(mosaic, set, file));
  return rawtest::writefile(name, file);
}

// The built-in chart, the scene the defaults are made for.
const std::string& chartraw() {
  // Static, so the chart is encoded on first use and the same file serves the later tests. They
  // must treat it as read-only and copy it where it could be overwritten.
  static const std::string path = encoded("chart.crw", makechart(), 2);
  return path;
}

// A set-1 raw of a known mosaic: row 2 holds 20, everything else 20 + k.
struct Raw {
  std::vector<std::uint16_t> mosaic;
  std::string path;
};
const Raw& randomraw() {
  // The lambda builds mosaic and file together, once, so a test can compare the tool's output with
  // the mosaic the file was made from.
  static Raw r = [] {
    Raw s;
    s.mosaic = rawtest::randommosaic(11, 900);
    // A constant row 2 makes its mean exactly 20, whatever the random values are. The dump test
    // relies on that number.
    for (int x = 0; x < 2376; ++x) s.mosaic[2 * 2376 + x] = 20;
    s.path = encoded("scene.crw", s.mosaic, 1);
    return s;
  }();
  return r;
}

// A file that cannot be opened gives an empty vector, not an error. Two missing files would
// therefore compare equal, so callers check a size as well.
std::vector<std::uint8_t> readback(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Removes what an earlier run left, so that checks for missing files and empty directories mean
// something. Asking for the same name again also deletes the outputs written there before.
fs::path freshdir(const std::string& name) {
  const fs::path dir = rawtest::tmpdir() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The desktop program from its start: the user sets the spin edits (each
// change re-renders the preview, as the window's change events do), then runs
// the commands in order; the open and save dialogs are answered with `raw`
// and `savename`. Returns the file the save command wrote.
std::vector<std::uint8_t> desktop(const std::string& raw, const std::vector<std::pair<Spin, int>>& spins,
                                  const std::vector<void (*)(Platform&)>& commands, const std::string& savename,
                                  const std::string& written) {
  // The order matters: resetall replaces displaybitmap with an empty one, which would undo
  // displayformcreate.
  testing::resetall();
  displayformcreate();
  testing::FakePlatform p;
  // Black and white share one handler. A spin missing from this table makes at() throw, so a case
  // that uses another spin needs an entry here first.
  static const std::map<Spin, void (*)(Platform&)> change = {
      {Spin::red, SpinredChange},     {Spin::green, SpingreenChange}, {Spin::blue, SpinblueChange},
      {Spin::gamma, SpingammaChange}, {Spin::sata, SpinSataChange},   {Spin::satb, SpinsatbChange},
      {Spin::white, SpinwhiteChange}, {Spin::black, SpinwhiteChange},
  };
  for (auto [spin, value] : spins) {
    // setspin stores the value without calling a handler or recording an event. It has to come
    // before the handler, which receives nothing but the platform to read the new value from.
    p.setspin(spin, value);
    change.at(spin)(p);
  }
  // One answer per dialog: a second open or save among the commands would find its queue empty and
  // count as cancelled.
  p.openanswers.push_back(raw);
  p.saveanswers.push_back(savename);
  for (auto command : commands) command(p);
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(p.messages.empty()) << p.messages.front();
  return readback(written);
}

// Runs each case twice, through the tool's options and through the window commands, and expects
// identical files.
TEST(Develop, WritesTheDesktopProgramsBytes) {
  // AUTO (open and the five passes) stands for "auto" after the tool's open.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    // Must state the same settings as args, since nothing derives one from the other. For example
    // "--gamma", "200" in args goes with {Spin::gamma, 200} here.
    std::vector<std::pair<Spin, int>> spins;
    std::vector<void (*)(Platform&)> commands;
    // Names both output files and has to agree with the --format in args, because the saved file
    // is looked up under it.
    const char* extension;
  };
  // The unary plus in front of a lambda converts it to a plain function pointer, the element type
  // of commands. That works only for lambdas without captures, which is why the rectangle is
  // written out a second time inside it.
  const Case cases[] = {
      {"defaults: AUTO, Colorman, savetiff", {}, {}, {AUTOClick, ColormanClick, savetiff1Click}, ".TIF"},
      {"every rendering value changed, savejpg",
       {"--format", "jpg", "--red", "150", "--green", "80", "--blue", "120", "--gamma", "120", "--sata", "150",
        "--satb", "90", "--white", "800", "--black", "20"},
       {{Spin::red, 150}, {Spin::green, 80}, {Spin::blue, 120}, {Spin::gamma, 120}, {Spin::sata, 150},
        {Spin::satb, 90}, {Spin::white, 800}, {Spin::black, 20}},
       {AUTOClick, ColormanClick, save1Click},
       ".jpg"},
      {"RGB>display after AUTO", {"--transfer", "rgb", "--gamma", "200"}, {{Spin::gamma, 200}},
       {AUTOClick, Button2Click, savetiff1Click}, ".TIF"},
      {"steps, no transfer: the display as showcoral left it",
       {"--steps", "greenedge,showcoral", "--transfer", "none"}, {},
       {open1Click, greenedgeClick, showcoralClick, savetiff1Click}, ".TIF"},
      {"HQ interp, Green>disp", {"--steps", "hq", "--transfer", "green"}, {},
       {open1Click, hqinterpClick, Button8Click, savetiff1Click}, ".TIF"},
      // The white balance of the display window's Shift+drag, then Colorman.
      {"--wb-area: a grey patch of the chart neutral",
       {"--wb-area", "700,900,40,30", "--green", "100"},
       {{Spin::green, 100}},
       {AUTOClick, +[](Platform& p) { whitebalanceareaClick(p, {700, 900, 40, 30}); }, ColormanClick, savetiff1Click},
       ".TIF"},
      {"--wb auto --levels auto: the two extras commands in that order",
       {"--wb", "auto", "--levels", "auto", "--format", "jpg"},
       {},
       {AUTOClick, autowhitebalance1Click, autolevels1Click, ColormanClick, save1Click},
       ".jpg"},
  };
  const fs::path dir = freshdir("same");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string tool = (dir / (std::string("tool") + c.extension)).string();
    std::vector<std::string> args = c.args;
    // The cases reuse tool.TIF and tool.jpg, so all but the first of each extension need
    // --overwrite. The raw path goes last, after the options.
    args.insert(args.end(), {"--overwrite", "-q", "-o", tool, chartraw()});
    const auto r = run(devtool, "orvik-develop", args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, tool + "\n");
    const auto mine = readback(tool);
    // The save dialog is answered with desk.crw while the file is read back as desk.TIF or
    // desk.jpg, so the case also depends on the save command putting its own extension in place.
    // The tool's bytes are already in memory, and desktop resets the shared state before it
    // starts.
    const auto theirs = desktop(chartraw(), c.spins, c.commands, (dir / "desk.crw").string(),
                                (dir / (std::string("desk") + c.extension)).string());
    // Guards the comparison below: without it two unreadable files would both be empty and pass as
    // equal.
    ASSERT_GT(mine.size(), 100000u);
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes rather than the contents
    // of the vectors.
    EXPECT_TRUE(mine == theirs) << "the tool's file differs from the desktop program's (" << mine.size() << " and "
                                << theirs.size() << " bytes)";
  }
}

TEST(Develop, SixteenBitTiffRoundsBackToTheEightBitSave) {
  // Every transfer, with settings away from the defaults: the 16-bit file's
  // values brought to 8 bits (rounded v / 257) are within 1 of the 8-bit save.
  const fs::path dir = freshdir("sixteen");
  for (const char* transfer : {"colorman", "rgb", "green", "bw", "none"}) {
    SCOPED_TRACE(transfer);
    // -o names an existing directory, so the file names come from the input: chart.TIF for 8 bits
    // and chart-16.tif for 16. They differ, so the two runs do not overwrite each other.
    std::vector<std::string> args = {"-q", "--overwrite", "-o", dir.string(), "--transfer", transfer,
                                     "--gamma", "190", "--black", "25", "--sata", "140"};
    // With no transfer to fill the display image, the steps have to leave a picture there
    // themselves, which showcoral does.
    if (std::string(transfer) == "none") args.insert(args.end(), {"--steps", "greenedge,showcoral"});
    args.push_back(chartraw());
    auto eight = args, sixteen = args;
    // Inserting at end() - 1 puts the option in front of the raw path, which stays last.
    eight.insert(eight.end() - 1, {"--format", "tif"});
    sixteen.insert(sixteen.end() - 1, {"--format", "tif16"});
    ASSERT_EQ(run(devtool, "orvik-develop", eight).status, 0);
    const auto r = run(devtool, "orvik-develop", sixteen);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, (dir / "chart-16.tif").string() + "\n");
    const testing::ReadTiff wide = testing::readtiff((dir / "chart-16.tif").string());
    const testing::ReadTiff narrow = testing::readtiff((dir / "chart.TIF").string());
    ASSERT_TRUE(wide.opened && narrow.opened);
    EXPECT_TRUE(wide.complaints.empty()) << wide.complaints.front();
    EXPECT_EQ(wide.bits, 16);
    EXPECT_EQ(wide.samples, 3);
    EXPECT_EQ(wide.photometric, PHOTOMETRIC_RGB);
    ASSERT_EQ(wide.width, 2376u);
    ASSERT_EQ(wide.height, 1728u);
    // Must be fatal: the loop below indexes both vectors with one counter.
    ASSERT_EQ(wide.values.size(), narrow.values.size());
    int worst = 0;
    std::size_t differ = 0;
    for (std::size_t i = 0; i < wide.values.size(); ++i) {
      // 257 is 65535 / 255, so it maps full scale to full scale. For example 33000 / 257 is 128.4,
      // which rounds to 128, and an 8-bit value of 127, 128 or 129 is accepted.
      const int d = std::abs(int(std::lround(wide.values[i] / 257.0)) - int(narrow.values[i]));
      worst = std::max(worst, d);
      // Counts the differing samples for the failure message only; the test's limit is on the
      // largest difference.
      differ += d != 0;
    }
    EXPECT_LE(worst, 1) << differ << " samples differ";
  }
}

TEST(Develop, ColormanSlopeFollowsTheGammaOption) {
  // The desktop program recomputes gamlin whenever Spingamma changes; with no
  // step that renders the preview, the tool's Colorman must still use it.
  testing::resetall();
  const fs::path dir = freshdir("gamlin");
  // The empty --steps runs no pass at all, which leaves the transfer as the stage that needs the
  // slope.
  const auto r = run(devtool, "orvik-develop", {"-q", "--steps", "", "--gamma", "120", "-o", dir.string(), randomraw().path});
  ASSERT_EQ(r.status, 0) << r.err;
  // Reads the global directly, which works because devtool runs in this process. The option counts
  // in hundredths: 120 is a gamma of 1.2.
  EXPECT_EQ(gamlin, gamlinfor(1.2));
}

TEST(Develop, TimingsLogAndProgress) {
  const fs::path dir = freshdir("talk");
  const std::string target = (dir / "chart.TIF").string();
  // -q: only what was asked for, in stage order.
  auto r = run(devtool, "orvik-develop", {"-q", "--log", "--timings", "-o", dir.string(), chartraw()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, target + "\n");
  // Each entry is used as a regular expression for one whole line of standard error, in order.
  // Spelling counts, and so does the space that ends "decode done ".
  const std::vector<std::string> expected = {
      "decode", "hello", "1728", "2376", "3", "2492765332", "[0-9A-F]{8}", "decode done ",
      "Building edge profile", "Copying green layer", "Impoving green layer", "interpolation red and blue layer",
      "Reducing artifacts", "passes", "render", "save"};
  const auto err = lines(r.err);
  ASSERT_EQ(err.size(), expected.size()) << r.err;
  for (std::size_t k = 0; k < expected.size(); ++k) {
    // Entry 0 and the entries from 8 on are stage timings, such as "decode: 12.3 ms". Entries 1 to
    // 7 are log lines, which carry no time. Adding or removing a log line moves the 8.
    const bool timed = k == 0 || k >= 8;
    const std::string pattern = timed ? expected[k] + ": [0-9]+\\.[0-9] ms" : expected[k];
    EXPECT_TRUE(std::regex_match(err[k], std::regex(pattern))) << err[k] << " / " << pattern;
  }
  // Without -q the captions are the progress lines; without --log no log.
  r = run(devtool, "orvik-develop", {"--overwrite", "-o", dir.string(), chartraw()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string p = chartraw() + ": ";
  // With a single input the lines start with its path and have no [1/1] counter. Comparing whole
  // vectors also shows that neither log lines nor timings slip in.
  EXPECT_EQ(lines(r.err), (std::vector<std::string>{
                              p + "decoding RAW file", p + "Building edge profile", p + "Copying green layer",
                              p + "Impoving green layer", p + "interpolation red and blue layer",
                              p + "Reducing artifacts", p + "Preview", p + "Colorman", p + "saving " + target}));
}

// Checks that --format bin writes the decoded, offset-corrected plane and runs no later stage.
TEST(Develop, DumpHoldsTheCorrectedPlane) {
  const fs::path dir = freshdir("dump");
  const std::string out = (dir / "scene.bin").string();
  const auto r = run(devtool, "orvik-develop", {"--format", "bin", "-q", "--timings", "-o", dir.string(), randomraw().path});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, out + "\n");
  const auto err = lines(r.err);
  ASSERT_EQ(err.size(), 2u) << r.err;  // no passes, no render
  EXPECT_TRUE(std::regex_match(err[0], std::regex("decode: [0-9]+\\.[0-9] ms"))) << err[0];
  EXPECT_TRUE(std::regex_match(err[1], std::regex("save: [0-9]+\\.[0-9] ms"))) << err[1];

  const auto bytes = readback(out);
  // 2376 x 1728 sites of 2 bytes each are 8211456 bytes, so the file has no header.
  ASSERT_EQ(bytes.size(), 8211456u);
  // Sites are stored row by row with the low byte first. The bytes 0x34, 0x01 give 0x134, which is
  // 308.
  const auto at = [&](int x, int y) {
    const std::size_t k = (std::size_t(y) * 2376 + x) * 2;
    return bytes[k] | bytes[k + 1] << 8;
  };
  const auto& m = randomraw().mosaic;
  // Row 0 and column 0 as decoded; elsewhere less the row-2 mean of 20, with
  // what falls below it at 0.
  for (int x : {0, 1, 777, 2375}) EXPECT_EQ(at(x, 0), m[x]);
  for (int y : {1, 900, 1727}) EXPECT_EQ(at(0, y), m[std::size_t(y) * 2376]);
  // The sites include the far corner and one in row 2 itself, where 20 - 20 leaves 0.
  for (auto [x, y] : {std::pair{1, 1}, {5, 3}, {2375, 1727}, {1000, 2}, {333, 1500}}) {
    const int v = m[std::size_t(y) * 2376 + x];
    // With the mean of 20, a decoded 25 becomes 5 and a decoded 13 becomes 0 instead of wrapping
    // round to a large unsigned value.
    EXPECT_EQ(at(x, y), v < 20 ? 0 : v - 20) << x << "," << y;
  }
}

TEST(Develop, OnATerminalProgressIsOneLineRewritten) {
  const fs::path dir = freshdir("terminal");
  const std::string raw = randomraw().path;
  const char* argv[] = {"orvik-develop", "-f", "bin", "-o", dir.c_str(), raw.c_str()};
  std::ostringstream out, err;
  // The fifth argument says that the error stream is a terminal. developmain is called directly
  // because devtool leaves it at its default.
  ASSERT_EQ(developmain(6, argv, out, err, true), 0) << err.str();
  // A carriage return followed by the ANSI sequence that erases to the end of the line. Without
  // the erase, a shorter message would leave the tail of a longer one visible.
  const std::string clear = "\r\033[K";
  // The text ends with a clear and no newline, so the output name that follows on standard output
  // starts on an empty line.
  EXPECT_EQ(err.str(), clear + raw + ": decoding RAW file" + clear + raw + ": saving " + (dir / "scene.bin").string() + clear);
  EXPECT_EQ(out.str(), (dir / "scene.bin").string() + "\n");
}

TEST(Develop, OutputNames) {
  // Parses a command line and returns the derived output path without running anything, so the
  // inputs need not exist.
  const auto name = [](std::vector<std::string> args, const std::string& input) {
    args.insert(args.begin(), "orvik-develop");
    args.push_back(input);
    std::vector<const char*> argv;
    // The pointers refer to the strings inside args, so args must be complete before this loop: a
    // later insert could move them.
    for (const auto& a : args) argv.push_back(a.c_str());
    DevelopOptions o;
    Request q;
    EXPECT_EQ(parsedevelop(int(argv.size()), argv.data(), o, q), "");
    return outputpath(o, input);
  };
  const fs::path dir = freshdir("names");
  const std::string d = dir.string();
  // The table covers which part of the name is replaced, then how -o is understood. Only the last
  // extension goes, so photo.tif.crw keeps its .tif. An existing directory or a trailing slash
  // makes -o a folder; otherwise it is the file name.
  EXPECT_EQ(name({}, "shots/photo.crw"), "shots/photo.TIF");
  EXPECT_EQ(name({"--format", "jpg"}, "shots/photo.CRW"), "shots/photo.jpg");
  EXPECT_EQ(name({"-f", "bin"}, "photo"), "photo.bin");
  EXPECT_EQ(name({}, "a.b/photo"), "a.b/photo.TIF");  // the dot of a folder is no extension
  EXPECT_EQ(name({}, "photo.tif.crw"), "photo.tif.TIF");
  EXPECT_EQ(name({"-o", d}, "shots/photo.crw"), d + "/photo.TIF");
  EXPECT_EQ(name({"-o", d + "/mine.tiff"}, "photo.crw"), d + "/mine.tiff");  // one input: the file as named
  EXPECT_EQ(name({"-o", d + "/later/"}, "photo.crw"), d + "/later/photo.TIF");  // a directory to make
}

TEST(Develop, ReplacesOnlyWhenAskedAndNeverItsOwnOutputs) {
  const fs::path dir = freshdir("replace");
  const std::string named = (dir / "named.dump").string();
  // The temporary stream is destroyed at the end of the statement, so the four bytes are on disk
  // before the tool runs.
  std::ofstream(named) << "keep";
  auto r = run(devtool, "orvik-develop", {"-f", "bin", "-o", named, randomraw().path});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\"" + named + "\" exists; --overwrite replaces it"), std::string::npos) << r.err;
  // Still the four bytes of "keep": the refusal came before the file was opened for writing.
  EXPECT_EQ(fs::file_size(named), 4u);
  r = run(devtool, "orvik-develop", {"--overwrite", "-f", "bin", "-o", named, randomraw().path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fs::file_size(named), 8211456u);

  // Two inputs of the same name in different folders: the second would
  // replace the first's output, which --overwrite does not allow either.
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  fs::copy_file(randomraw().path, dir / "a" / "x.crw");
  fs::copy_file(randomraw().path, dir / "b" / "x.crw");
  fs::create_directories(dir / "out");
  // Both inputs derive out/x.bin. The first is written and listed on standard output; the second
  // fails, and the run returns 1 although one file succeeded.
  r = run(devtool, "orvik-develop",
          {"--overwrite", "-q", "-f", "bin", "-o", (dir / "out").string(), (dir / "a" / "x.crw").string(),
           (dir / "b" / "x.crw").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, (dir / "out" / "x.bin").string() + "\n");
  EXPECT_NE(r.err.find((dir / "b" / "x.crw").string() + ": \"" + (dir / "out" / "x.bin").string() +
                       "\" was written for an earlier file of this run"),
            std::string::npos)
      << r.err;

  // An input whose derived name is itself is never replaced by its output.
  const std::string dump = (dir / "raw.bin").string();
  // A raw file that already has the extension of the dump, so that input and derived output are
  // the same path.
  fs::copy_file(randomraw().path, dump);
  r = run(devtool, "orvik-develop", {"--overwrite", "-f", "bin", dump});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is the input itself"), std::string::npos) << r.err;
  // An equal size shows that the raw was not replaced by a dump.
  EXPECT_EQ(fs::file_size(dump), fs::file_size(randomraw().path));

  // An output that cannot be created: the reason, and nothing left behind.
  const std::string nowhere = (dir / "missing" / "out.TIF").string();
  // The folder "missing" is not created for a -o that names a file. The empty --steps only saves
  // time, as the failure comes at the save.
  r = run(devtool, "orvik-develop", {"-q", "--steps", "", "-o", nowhere, randomraw().path});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot create " + nowhere + ": No such file or directory"), std::string::npos) << r.err;
  // Looks for names that begin with ".orvik-": rfind with position 0 can match at the start only,
  // and gives npos otherwise.
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().rfind(".orvik-", 0), std::string::npos) << e.path();
}

TEST(Develop, BatchGoesOnPastABadFileAndEachFileStartsAfresh) {
  // freshdir makes "batch" but not the two levels below it, so the tool has to create both.
  const fs::path dir = freshdir("batch") / "made" / "here";  // -o for several files: made when missing
  const std::string junk = rawtest::writefile("junk.crw", std::vector<std::uint8_t>(5000, 0x3C));
  const std::string absent = (rawtest::tmpdir() / "absent.crw").string();
  // fixrb rebuilds red and blue from the ratios stored by the calcrb of the
  // file before, unless each file starts from the zero planes of a fresh start.
  const std::vector<std::string> common = {"--steps", "simpleinterp,fixrb,calcrb", "--transfer", "rgb", "-o"};
  // common ends with "-o", so the first argument appended each time must be the output directory.
  auto args = common;
  // The two bad files stand between the good ones, so scene.TIF appears only if the run carries on
  // after both failures. chartraw comes first to leave its ratios in the shared planes.
  args.insert(args.end(), {dir.string(), chartraw(), junk, absent, randomraw().path});
  const auto r = run(devtool, "orvik-develop", args);
  EXPECT_EQ(r.status, 1);
  // Standard output lists only files that were written, in the order of the inputs.
  EXPECT_EQ(lines(r.out), (std::vector<std::string>{(dir / "chart.TIF").string(), (dir / "scene.TIF").string()}));
  EXPECT_NE(r.err.find("[2/4] " + junk + ": decoding RAW file"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("orvik-develop: " + junk + ": could not decode \"" + junk + "\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("orvik-develop: " + absent + ": cannot open \"" + absent + "\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("orvik-develop: 2 of 4 files failed"), std::string::npos) << r.err;
  // A failed input must not leave an output under its own name, not even a partial one.
  EXPECT_FALSE(fs::exists(dir / "junk.TIF"));
  EXPECT_FALSE(fs::exists(dir / "absent.TIF"));

  const fs::path alone = freshdir("alone");
  args = common;
  args.insert(args.end(), {alone.string(), randomraw().path});
  // The same raw and the same options, with no file before it, give the reference for the batch's
  // result.
  ASSERT_EQ(run(devtool, "orvik-develop", args).status, 0);
  const auto inbatch = readback((dir / "scene.TIF").string());
  // 2376 x 1728 x 3 is 12317184, which leaves 226 bytes for the rest of the file. The check also
  // keeps two empty reads from passing.
  EXPECT_EQ(inbatch.size(), 12317410u);
  EXPECT_TRUE(inbatch == readback((alone / "scene.TIF").string())) << "the batch's result depends on the file before";
}

// A new process develops its first file without clearing the planes, while
// threads of its own fault their pages in (prefaultplanes): that file must
// come out as it does after another file of a batch, whose planes were
// cleared. fixrb reads the ratio plane before calcrb writes it.
TEST(Develop, AFreshProcessesFirstFileIsWhatALaterFileGives) {
  const std::vector<std::vector<std::string>> stepsof = {{"--steps", "simpleinterp,fixrb,calcrb", "--transfer", "rgb"},
                                                         {"--format", "jpg"}};
  for (const auto& steps : stepsof) {
    // steps[1] is the value after the first option. It labels the case here and picks the
    // extension further down, so the order within stepsof matters.
    SCOPED_TRACE(steps[1]);
    const fs::path alone = freshdir("fresh-alone"), after = freshdir("fresh-after");
    auto develop = [&](const fs::path& out, std::vector<std::string> inputs) {
      std::vector<std::string> args = steps;
      // The trailing slash marks the output as a directory even for a single input.
      args.insert(args.end(), {"-q", "-o", out.string() + "/"});
      args.insert(args.end(), inputs.begin(), inputs.end());
      // Starts the real binary, because the planes of the test process have already been used by
      // earlier tests.
      const tooltest::Child c = tooltest::spawn(ORVIK_DEVELOP_BINARY, args);
      // A failing ASSERT leaves only this lambda, not the test. The size check after the two runs
      // then stops a comparison of missing files.
      ASSERT_TRUE(c.exited && c.status == 0) << c.err;
    };
    develop(alone, {randomraw().path});
    // The chart goes first, so that scene is developed as the second file of its process.
    develop(after, {chartraw(), randomraw().path});
    const std::string name = steps[1] == "jpg" ? "scene.jpg" : "scene.TIF";
    const auto first = readback((alone / name).string());
    ASSERT_GT(first.size(), 100000u);
    EXPECT_TRUE(first == readback((after / name).string())) << "the first file of a process differs";
  }
}

TEST(Develop, WorkerProcessesWriteWhatAPlainRunWrites) {
  // Good files, a file that cannot be decoded, one that is missing, and two
  // inputs with one output; with the white balance and the levels, which set
  // spin edits per file, so that a value carried from one file to the next
  // would show.
  const fs::path in = freshdir("parallel-in");
  // The folder in the name was made by freshdir just above, so this line has to follow it.
  const std::string junk = rawtest::writefile("parallel-in/junk.crw", std::vector<std::uint8_t>(5000, 0x3C));
  std::vector<std::string> inputs = {chartraw(), randomraw().path, junk, (in / "absent.crw").string()};
  for (int k = 0; k < 3; ++k) {
    const fs::path copy = in / ("copy" + std::to_string(k) + ".crw");
    // The copies 0 and 2 are charts and copy 1 is the random scene, so neighbouring inputs need
    // different spin values.
    fs::copy_file(k % 2 ? randomraw().path : chartraw(), copy);
    inputs.push_back(copy.string());
  }
  inputs.push_back(chartraw());  // the same output again
  const fs::path plain = freshdir("parallel-plain"), batch = freshdir("parallel-batch");
  // Takes extra by value and appends to it, so both runs get the same options and inputs and
  // differ only in what is passed in and in the output folder.
  auto args = [&](const fs::path& out, std::vector<std::string> extra) {
    extra.insert(extra.end(), {"--wb", "auto", "--levels", "auto", "-o", out.string()});
    extra.insert(extra.end(), inputs.begin(), inputs.end());
    return extra;
  };
  const auto r1 = run(devtool, "orvik-develop", args(plain, {"-q"}));
  EXPECT_EQ(r1.status, 1);
  // The last argument is the program to start for the workers. The test executable is not the
  // tool, so its path has to be given here.
  const auto parallel = [](int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    return developmain(argc, argv, out, err, false, false, ORVIK_DEVELOP_BINARY);
  };
  const auto r2 = run(parallel, "orvik-develop", args(batch, {"-P", "3"}));
  EXPECT_EQ(r2.status, 1) << r2.err;
  // Workers may finish in any order, so the order of the printed names is not fixed.
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  const auto written = sorted(lines(r2.out));
  // Of the 8 inputs, junk, absent and the repeated chart fail. That leaves chart, scene and the
  // three copies.
  ASSERT_EQ(written.size(), 5u) << r2.out << r2.err;
  for (const std::string& file : written) {
    const fs::path name = fs::path(file).filename();
    EXPECT_EQ(fs::path(file).parent_path(), batch);
    // Pairs the files by name, since the two runs wrote to different folders.
    const auto mine = readback(file), theirs = readback((plain / name).string());
    EXPECT_EQ(mine.size(), 12317410u) << name;
    EXPECT_TRUE(mine == theirs) << name << " differs from the plain run's";
  }
  // Counts the entries in the plain run's folder, so a file that only the plain run wrote is
  // noticed too.
  EXPECT_EQ(written.size(), std::size_t(std::distance(fs::directory_iterator(plain), fs::directory_iterator())));
  EXPECT_NE(r2.err.find("orvik-develop: " + junk + ": could not decode"), std::string::npos) << r2.err;
  // inputs[3] is the missing file.
  EXPECT_NE(r2.err.find("orvik-develop: " + inputs[3] + ": cannot open"), std::string::npos) << r2.err;
  EXPECT_NE(r2.err.find("was written for an earlier file of this run"), std::string::npos) << r2.err;
  EXPECT_NE(r2.err.find("orvik-develop: 3 of 8 files failed"), std::string::npos) << r2.err;
  // The counter reaches 8 of 8 although three inputs fail, so failed files count as done.
  EXPECT_NE(r2.err.find("[8/8] "), std::string::npos) << r2.err;

  // On a terminal: one line, rewritten, with the time left (and cleared
  // before each name written to standard output, which may share it).
  const std::string a = chartraw(), b = randomraw().path, out = freshdir("parallel-tty").string();
  const char* argv[] = {"orvik-develop", "-P", "2", "-o", out.c_str(), a.c_str(), b.c_str()};
  std::ostringstream o, e;
  ASSERT_EQ(developmain(7, argv, o, e, true, false, ORVIK_DEVELOP_BINARY), 0) << e.str();
  // Expects the first progress line with its time left, at least one clear, then the second line.
  // The repeated group allows for the extra clear before a name is printed.
  EXPECT_TRUE(std::regex_search(e.str(), std::regex("^\r\033\\[K\\[1/2\\] [^\n]+  ETA [0-9]+:[0-9]{2}(\r\033\\[K)+\\[2/2\\] ")))
      << e.str();
  EXPECT_EQ(e.str().find('\n'), std::string::npos) << e.str();
}

TEST(Develop, NamesFromAListOrStandardInput) {
  struct Case {
    std::string text;
    bool nul;
    std::vector<std::string> names;
  };
  // A blank line gives no name, a carriage return before the newline is dropped, and a last name
  // without a terminator still counts. The explicit length 13 keeps the inner NUL and stops right
  // after the second c.crw, so that name too ends with the input. In NUL mode a newline is part of
  // the name.
  const Case cases[] = {
      {"a.crw\nb c.crw\n\nd.crw", false, {"a.crw", "b c.crw", "d.crw"}},
      {"a.crw\r\nb.crw\r\n", false, {"a.crw", "b.crw"}},
      {std::string("a\nb.crw\0c.crw\0", 13), true, {"a\nb.crw", "c.crw"}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    EXPECT_EQ(readnames(in, c.nul), c.names) << c.text;
  }
  // --files-from adds its names after those on the command line.
  const std::string list = rawtest::writefile("list.txt", {'x', '.', 'c', 'r', 'w', '\n', 'y', '.', 'c', 'r', 'w'});
  // The list option stands before w.crw, yet w.crw is expected first in the inputs.
  const char* argv[] = {"orvik-develop", "--files-from", list.c_str(), "w.crw"};
  DevelopOptions o;
  Request q;
  ASSERT_EQ(parsedevelop(4, argv, o, q), "");
  EXPECT_EQ(o.inputs, (std::vector<std::string>{"w.crw", "x.crw", "y.crw"}));
  EXPECT_FALSE(o.print0);
  // -0: NUL-separated names read, and written, as find -print0 and xargs -0.
  const std::string nul = rawtest::writefile("list0", {'a', '\n', 'b', 0, 'c', 0});
  const char* argv0[] = {"orvik-develop", "-0", "--files-from", nul.c_str()};
  // A second options object, so that the names parsed above cannot mix with these.
  DevelopOptions o0;
  ASSERT_EQ(parsedevelop(4, argv0, o0, q), "");
  EXPECT_EQ(o0.inputs, (std::vector<std::string>{"a\nb", "c"}));
  EXPECT_TRUE(o0.print0);
}

TEST(Batch, ClockTime) {
  // 725 s is 12 x 60 + 5, and 3723 s is 3600 + 2 x 60 + 3. Hours appear only when needed, and a
  // negative time is shown as zero.
  const std::pair<double, const char*> cases[] = {{0, "0:00"}, {41.4, "0:41"}, {725, "12:05"}, {3723, "1:02:03"}, {-3, "0:00"}};
  for (auto [seconds, text] : cases) EXPECT_EQ(clocktime(seconds), text) << seconds;
}

TEST(Develop, ArithmeticFaultFailsTheFile) {
  const fs::path dir = freshdir("fault");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // The two messages follow the IEEE distinction: a zero divisor or the logarithm of zero is a
  // division by zero, while 0 / 0 is an invalid operation.
  const Case cases[] = {
      {{"--steps", "copygreens", "--gamma", "0"}, "Floating point division by zero"},
      // A white level below the black level: the logarithm of a ratio of -0.
      {{"--steps", "copygreens", "--transfer", "rgb", "--white", "0"}, "Floating point division by zero"},
      // White equal to black: the first site, 0 / 0.
      {{"--white", "300", "--black", "300"}, "Invalid floating point operation"},
  };
  for (const Case& c : cases) {
    auto args = c.args;
    args.insert(args.end(), {"-q", "-o", dir.string(), chartraw()});
    const auto r = run(devtool, "orvik-develop", args);
    EXPECT_EQ(r.status, 1) << r.err;
    // Compares the whole of standard error, so a single failing file gets one line and no "files
    // failed" summary.
    EXPECT_EQ(r.err, "orvik-develop: " + chartraw() + ": " + c.says + "\n");
    // Neither an output nor a temporary file may remain. All cases share this folder, so a
    // leftover would also fail the later ones.
    EXPECT_TRUE(fs::is_empty(dir));
  }
}

TEST(Develop, UsageErrorsAndRanges) {
  const std::string raw = randomraw().path;
  const std::string dir = freshdir("usage").string();
  const std::string afile = rawtest::writefile("afile", {1, 2, 3});
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // Each text need only be the start of the message after the program name, so long ones are cut
  // short. In the rectangle case 2370 + 10 is 2380, past the width of 2376.
  std::vector<Case> cases = {
      {{}, "no raw file given"},
      {{"--format", "png", raw}, "unknown format \"png\"; the formats are tif, tif16, jpg, bin"},
      {{"--speed", raw}, "unknown option --speed"},
      {{"-o", afile, raw, raw}, "-o " + afile + " is a file, not a directory for the outputs of several files"},
      {{"-o", afile + "/", raw}, "-o " + afile + "/ is a file, not a directory"},
      {{"--timings=yes", raw}, "option --timings takes no value"},
      {{"--steps", "greenedge,blur", raw}, "unknown step \"blur\" in --steps; the steps are: auto, greenedge, "},
      {{"--steps", "greenedge,,fixedges", raw}, "an empty step name"},
      {{"--transfer", "lab", raw}, "unknown transfer \"lab\"; the transfers are: colorman, rgb, green, bw, none"},
      {{"-f", "bin", "--steps", "auto", raw}, "--format bin writes the decoded plane: --steps does not apply"},
      {{raw, "--red"}, "option --red needs a value (N)"},
      {{"--threads", "0", raw}, "--threads takes a whole number from 1 to 256, not \"0\""},
      {{"-j", "257", raw}, "--threads takes a whole number from 1 to 256, not \"257\""},
      // The white balance and the levels set spin edits themselves: an
      // explicit value for one of those would be lost without a word.
      {{"--wb", "auto", "--red", "120", raw}, "--wb sets --red and --blue itself: leave out --red"},
      {{"--wb-area", "10,10,20,20", "--blue", "90", raw}, "--wb-area sets --red and --blue itself: leave out --blue"},
      {{"--levels", "auto", "--white", "800", raw}, "--levels auto sets --black and --white itself: leave out --white"},
      {{"--black", "0", "--levels", "auto", raw}, "--levels auto sets --black and --white itself: leave out --black"},
      {{"--wb", "auto", "--wb-area", "0,0,9,9", raw}, "--wb and --wb-area both set the white balance: give one"},
      {{"--wb", "grey", raw}, "--wb takes \"auto\", not \"grey\""},
      {{"--levels", "max", raw}, "--levels takes \"auto\", not \"max\""},
      {{"--wb-area", "1,2,3", raw}, "--wb-area takes X,Y,W,H in sites (four whole numbers), not \"1,2,3\""},
      {{"--wb-area", "1,2,3,-4", raw}, "--wb-area takes X,Y,W,H"},
      {{"--wb-area", "2370,0,10,10", raw}, "--wb-area 2370,0,10,10 is not a rectangle inside the image (2376 x 1728"},
      {{"--wb-area", "0,0,0,5", raw}, "--wb-area 0,0,0,5 is not a rectangle inside the image"},
      {{"-f", "bin", "--wb", "auto", raw}, "--format bin writes the decoded plane: --wb does not apply"},
      {{"-f", "bin", "--levels", "auto", raw}, "--format bin writes the decoded plane: --levels does not apply"},
      {{"-P", "0", raw}, "-P takes a whole number from 1 to 256, not \"0\""},
      {{"--files-from", "/nonexistent/list"}, "--files-from /nonexistent/list: No such file or directory"},
  };
  for (const SpinEdit& s : spinedits) {
    const std::string range = " takes a whole number from 0 to " + std::to_string(s.maximum);
    // One past the maximum, a negative number, trailing letters and an empty value. The joined
    // form --name=value makes even "-1" and the empty text arrive as the value, not as another
    // option or a missing argument.
    for (const std::string& bad : {std::to_string(s.maximum + 1), std::string("-1"), std::string("12a"), std::string("")})
      cases.push_back({{std::string("--") + s.option + "=" + bad, raw}, std::string("--") + s.option + range});
  }
  for (const Case& c : cases) {
    const auto r = run(devtool, "orvik-develop", c.args);
    // Status 2 marks a usage error, in contrast to the 1 returned when a file fails.
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("orvik-develop: " + c.says), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
  EXPECT_TRUE(fs::is_empty(dir));

  // The ends of every range are taken.
  for (const SpinEdit& s : spinedits)
    for (int v : {0, s.maximum}) {
      const std::string arg = std::string("--") + s.option + "=" + std::to_string(v);
      const char* argv[] = {"orvik-develop", arg.c_str(), "x.crw"};
      DevelopOptions o;
      Request q;
      EXPECT_EQ(parsedevelop(3, argv, o, q), "") << arg;
      // o.spins is indexed by the numeric value of the Spin enumerator, not by the position in
      // spinedits.
      EXPECT_EQ(o.spins[static_cast<int>(s.spin)], v);
    }

  // What the balance and the levels leave to the user: Spingreen, and the
  // spin edits the other one sets.
  for (const std::vector<const char*>& ok : {std::vector<const char*>{"--wb", "auto", "--green", "80", "--white", "900"},
                                             {"--wb-area", "0,0,2376,1728", "--black", "5"},
                                             {"--levels", "auto", "--red", "150", "--blue", "120"}}) {
    // The pointers are to string literals, so they stay valid. The area 0,0,2376,1728 shows that a
    // rectangle may reach exactly to the image's edges.
    std::vector<const char*> argv{"orvik-develop"};
    argv.insert(argv.end(), ok.begin(), ok.end());
    argv.push_back("x.crw");
    DevelopOptions o;
    Request q;
    EXPECT_EQ(parsedevelop(int(argv.size()), argv.data(), o, q), "") << ok[0];
  }
}

TEST(Develop, HelpAndVersion) {
  const auto help = run(devtool, "orvik-develop", {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.err.empty());
  for (const std::string word : {"--format", "--steps", "--transfer", "--output", "--overwrite", "--quiet", "--log",
                                 "--timings", "--version", "Exit status", ".TIF", ".jpg", ".bin"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  // Walks the tables the tool itself uses, so a spin edit or a step added without a help entry
  // fails here.
  for (const SpinEdit& s : spinedits)
    EXPECT_NE(help.out.find(std::string("--") + s.option + " N"), std::string::npos) << s.option;
  for (const Step& s : steps()) EXPECT_NE(help.out.find(std::string("  ") + s.name + " "), std::string::npos) << s.name;
  const auto version = run(devtool, "orvik-develop", {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("orvik-develop ") + ORVIK_VERSION + "\n");
}

TEST(Args, LongShortJoinedAndEndOfOptions) {
  // An option with an empty value name is a plain flag, and a short letter of 0 means that it has
  // none.
  const std::vector<OptionSpec> specs = {{"format", 'f', "FMT", ""}, {"output", 'o', "OUT", ""}, {"all", 0, "", ""}};
  // Covers a value joined by "=" and one joined to the short letter. After "--" everything is
  // positional, even a word that starts with dashes.
  const char* argv[] = {"t", "--format=tif", "-oOUT", "a", "--all", "--", "--not-an-option", "-"};
  const ParsedArgs a = parseargs(8, argv, specs);
  EXPECT_EQ(a.error, "");
  EXPECT_EQ(a.get("format"), "tif");
  EXPECT_EQ(a.get("output"), "OUT");
  EXPECT_TRUE(a.has("all"));
  EXPECT_EQ(a.positional, (std::vector<std::string>{"a", "--not-an-option", "-"}));
  // The short and the long form are the same option, so giving both counts as a repeat and is
  // refused rather than the last one winning.
  const char* twice[] = {"t", "-f", "bin", "--format", "tif"};
  EXPECT_NE(parseargs(5, twice, specs).error, "");
}

}  // namespace
}  // namespace orvik::tools
