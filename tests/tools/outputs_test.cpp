// What the tools never replace, never leave behind and never read without
// end: targets of every kind, a file appearing while a raw is developed,
// folders deeper than the path limit, interrupted saves, endless inputs.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>

#include "rawinput/rawencoder.h"
#include "tests/rawinput/rawhelp.h"
#include "tests/tools/toolhelp.h"
#include "tools/lib/develop.h"
#include "tools/lib/mkraw.h"

namespace orvik::tools {
namespace {

namespace fs = std::filesystem;
using tooltest::Child;
using tooltest::ChildSetup;
using tooltest::lines;
using tooltest::run;
using tooltest::spawn;

constexpr std::uintmax_t dumpsize = 8211456;
constexpr uid_t nobody = 65534;

int devtool(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  return developmain(argc, argv, out, err);
}

// A flat mosaic: small to encode, quick to decode.
const std::string& flatraw() {
  static const std::string path = [] {
    std::vector<std::uint8_t> file;
    EXPECT_TRUE(encoderaw(std::vector<std::uint16_t>(std::size_t(imgwidth) * imgheight, 100), 2, file));
    return rawtest::writefile("flat.crw", file);
  }();
  return path;
}

fs::path freshdir(const std::string& name) {
  const fs::path dir = rawtest::tmpdir() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::set<std::string> listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

bool hastemporary(const fs::path& dir) {
  for (const auto& name : listing(dir))
    if (name.rfind(".orvik-", 0) == 0) return true;
  return false;
}

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool root() { return ::geteuid() == 0; }

// A folder another user may write into, for the tests that need the checks
// a root process is spared.
fs::path folderfor(uid_t uid, const std::string& name) {
  const fs::path dir = freshdir(name);
  EXPECT_EQ(::chown(dir.c_str(), uid, uid), 0);
  return dir;
}

TEST(Outputs, WhatStandsUnderTheNameDecidesWhetherItIsReplaced) {
  struct Kind {
    const char* what;
    std::function<void(const fs::path& target)> make;
    bool replaceable;            // with --overwrite
    std::string refusal;         // why it is refused with --overwrite too
    std::function<bool(const fs::path& target, bool replaced)> holds;  // the state afterwards
  };
  const auto keptold = [](const fs::path& t, bool replaced) {
    return replaced ? fs::file_size(t) == dumpsize : contents(t) == "old";
  };
  const Kind kinds[] = {
      {"regular file", [](const fs::path& t) { std::ofstream(t) << "old"; }, true, "", keptold},
      {"own read-only file",
       [](const fs::path& t) {
         std::ofstream(t) << "old";
         fs::permissions(t, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       true, "",
       [&](const fs::path& t, bool replaced) {
         return keptold(t, replaced) &&
                fs::status(t).permissions() == (fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       }},
      {"symbolic link to a file in another folder",
       [](const fs::path& t) {
         fs::create_directories(t.parent_path() / "elsewhere");
         std::ofstream(t.parent_path() / "elsewhere" / "real.bin") << "old";
         fs::create_symlink("elsewhere/real.bin", t);
       },
       true, "",
       [&](const fs::path& t, bool replaced) {
         const fs::path real = t.parent_path() / "elsewhere" / "real.bin";
         return fs::is_symlink(t) && fs::read_symlink(t) == "elsewhere/real.bin" && keptold(real, replaced) &&
                !hastemporary(real.parent_path());
       }},
      // A node of its own where the test may make one; else a link to the real one.
      {"device node",
       [](const fs::path& t) {
         if (!root() || ::mknod(t.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) fs::create_symlink("/dev/null", t);
       },
       false, "a device, not a regular file",
       [](const fs::path& t, bool) { return fs::is_character_file(t) && fs::is_character_file("/dev/null"); }},
      {"FIFO", [](const fs::path& t) { ASSERT_EQ(::mkfifo(t.c_str(), 0644), 0); }, false,
       "it is a FIFO, not a regular file", [](const fs::path& t, bool) { return fs::is_fifo(t); }},
      {"directory", [](const fs::path& t) { fs::create_directory(t); }, false, "it is a directory, not a regular file",
       [](const fs::path& t, bool) { return fs::is_directory(t) && fs::is_empty(t); }},
  };
  for (const Kind& k : kinds) {
    for (bool overwrite : {false, true}) {
      SCOPED_TRACE(std::string(k.what) + (overwrite ? ", --overwrite" : ""));
      const fs::path dir = freshdir("kinds");
      const fs::path target = dir / "flat.bin";
      k.make(target);
      std::vector<std::string> args = {"-f", "bin", "-o", dir.string(), flatraw()};
      if (overwrite) args.insert(args.begin(), "--overwrite");
      const auto r = run(devtool, "orvik-develop", args);
      const bool replaced = overwrite && k.replaceable;
      if (replaced) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, target.string() + "\n");
      } else {
        EXPECT_EQ(r.status, 1);
        const std::string why = k.replaceable ? "\"" + target.string() + "\" exists; --overwrite replaces it" : k.refusal;
        EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("decoding RAW file"), std::string::npos) << "refused only after developing:\n" << r.err;
        EXPECT_EQ(r.out, "");
      }
      EXPECT_TRUE(k.holds(target, replaced));
      EXPECT_FALSE(hastemporary(dir));
    }
  }
}

// The exists check ran before the develop; a file that appears before the
// result is published used to be replaced all the same, also by a second run
// aimed at the same name.
TEST(Outputs, AFileAppearingWhileTheRawIsDevelopedIsKeptWithoutOverwrite) {
  for (bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite ? "--overwrite" : "no --overwrite");
    const fs::path dir = freshdir("late");
    const std::string target = (dir / "late.bin").string();
    std::vector<std::string> args = {"orvik-develop", "-q", "-f", "bin", "-o", target, flatraw()};
    if (overwrite) args.push_back("--overwrite");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    DevelopOptions o;
    Request q;
    ASSERT_EQ(parsedevelop(int(argv.size()), argv.data(), o, q), "");
    int hooked = 0;
    o.beforepublish = [&](const std::string& t) {
      ++hooked;
      EXPECT_EQ(t, target);
      std::ofstream(t) << "precious";
    };
    std::ostringstream out, err;
    const int status = develop(o, out, err);
    EXPECT_EQ(hooked, 1);
    if (overwrite) {
      EXPECT_EQ(status, 0) << err.str();
      EXPECT_EQ(fs::file_size(target), dumpsize);
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(err.str(), "orvik-develop: " + flatraw() + ": \"" + target + "\" exists; --overwrite replaces it\n");
      EXPECT_EQ(contents(target), "precious");
      EXPECT_EQ(out.str(), "");
    }
    EXPECT_EQ(listing(dir), std::set<std::string>{"late.bin"});
  }
}

// Restores the working folder when the test ends, however it ends.
struct InFolder {
  int back = ::open(".", O_RDONLY | O_DIRECTORY);
  ~InFolder() {
    EXPECT_EQ(::fchdir(back), 0);
    ::close(back);
  }
};

// Canonical paths fail past 4096 bytes; every output after the first was
// then refused as written earlier, as all of them compared as "".
TEST(Outputs, BatchInAWorkingFolderDeeperThanThePathLimit) {
  const fs::path base = rawtest::tmpdir() / "deep";
  // std::filesystem cannot remove a tree this deep.
  const std::string remove = "rm -rf '" + base.string() + "'";
  ASSERT_EQ(std::system(remove.c_str()), 0);
  fs::create_directories(base);
  {
    InFolder restore;
    ASSERT_EQ(::chdir(base.c_str()), 0);
    const std::string level(200, 'd');
    for (int i = 0; i < 25; ++i) {  // more than 5000 bytes below base
      ASSERT_EQ(::mkdir(level.c_str(), 0755), 0);
      ASSERT_EQ(::chdir(level.c_str()), 0);
    }
    ASSERT_EQ(::mkdir("sub", 0755), 0);
    for (const char* name : {"x.crw", "y.crw", "sub/x.crw"}) fs::copy_file(flatraw(), name);
    const auto r = run(devtool, "orvik-develop", {"-q", "-f", "bin", "-o", "out", "x.crw", "y.crw", "sub/x.crw"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{"out/x.bin", "out/y.bin"}));
    // The one real repetition is still caught.
    EXPECT_EQ(r.err, "orvik-develop: sub/x.crw: \"out/x.bin\" was written for an earlier file of this run\n"
                     "orvik-develop: 1 of 3 files failed\n");
    EXPECT_EQ(fs::file_size("out/y.bin"), dumpsize);
  }
  EXPECT_EQ(std::system(remove.c_str()), 0);
}

// orvik-develop where another user may run it: the build tree, and the test
// folder in it, can lie in a folder closed to them, as a clone in root's home
// (mode 0700) does; the child enters its working folder before it changes
// user, so only the program must be where they can reach it.
const std::string& developforanyone() {
  struct Copy {
    std::string path;
    Copy() {
      char dir[] = "/tmp/orvik-develop-XXXXXX";
      EXPECT_NE(::mkdtemp(dir), nullptr);
      const auto runnable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;
      fs::permissions(dir, runnable);
      path = std::string(dir) + "/orvik-develop";
      fs::copy_file(ORVIK_DEVELOP_BINARY, path);
      fs::permissions(path, runnable);
    }
    ~Copy() {
      std::error_code ec;
      fs::remove_all(fs::path(path).parent_path(), ec);
    }
  };
  static const Copy copy;
  return copy.path;
}

// The temporary once got the old file's mode before it was opened for
// writing: an ordinary user could not replace their own read-only output,
// while root could.
TEST(Outputs, AnOrdinaryUserReplacesTheirOwnReadOnlyOutput) {
  const uid_t user = root() ? nobody : ::geteuid();
  const fs::path dir = folderfor(user, "readonly");
  fs::copy_file(flatraw(), dir / "n.crw");
  std::ofstream(dir / "n.bin") << "old";
  ASSERT_EQ(::chown((dir / "n.bin").c_str(), user, user), 0);
  fs::permissions(dir / "n.bin", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ChildSetup as;
  as.uid = user == ::geteuid() ? 0 : user;
  as.gid = user;
  as.dir = dir.string();
  const Child c = spawn(developforanyone(), {"--overwrite", "-q", "-f", "bin", "n.crw"}, as);
  EXPECT_TRUE(c.exited);
  EXPECT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(fs::file_size(dir / "n.bin"), dumpsize);
  EXPECT_EQ(fs::status(dir / "n.bin").permissions(),
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(listing(dir), (std::set<std::string>{"n.bin", "n.crw"}));
}

TEST(Outputs, ABatchIntoAFolderItCannotWriteDevelopsNothing) {
  const fs::path dir = freshdir("closed");
  fs::create_directory(dir / "out");
  fs::permissions(dir / "out", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  fs::copy_file(flatraw(), dir / "a.crw");
  fs::copy_file(flatraw(), dir / "b.crw");
  ChildSetup as;
  as.dir = dir.string();
  if (root()) as.uid = as.gid = nobody;
  else fs::permissions(dir / "out", fs::perms::owner_write, fs::perm_options::remove);
  const Child c = spawn(developforanyone(), {"-f", "bin", "-o", "out", "a.crw", "b.crw"}, as);
  EXPECT_EQ(c.status, 1) << c.err;
  EXPECT_EQ(c.err, "orvik-develop: Cannot write into the folder out: Permission denied\n");
  EXPECT_TRUE(fs::is_empty(dir / "out"));
}

// A kill -9 leaves a temporary; the next run into that folder removes the
// ones whose process is gone, and nothing else.
TEST(Outputs, LeftoversOfDeadRunsAreRemovedFromTheFolderWritten) {
  const fs::path dir = freshdir("leftovers");
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string dead = ".orvik-" + std::to_string(gone) + "-3.part";
  const std::string alive = ".orvik-1-3.part";  // the first process runs as long as the system
  const std::string mine = ".orvik-" + std::to_string(::getpid()) + "-999.part";
  for (const std::string& name : {dead, alive, mine, std::string(".orvik-notes.part"), std::string("other.part")})
    std::ofstream(dir / name) << "x";
  const auto r = run(devtool, "orvik-develop", {"-q", "-f", "bin", "-o", dir.string(), flatraw()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(listing(dir), (std::set<std::string>{"flat.bin", alive, mine, ".orvik-notes.part", "other.part"}));
}

// Waits up to `seconds` for a file of the given prefix to be made in the
// folder `watch` watches; its name, or "".
std::string awaitcreated(int watch, const std::string& prefix, int seconds) {
  alignas(inotify_event) char buffer[4096];
  pollfd p{watch, POLLIN, 0};
  while (::poll(&p, 1, seconds * 1000) == 1) {
    const ssize_t n = ::read(watch, buffer, sizeof buffer);
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      if (e->len && std::string(e->name).rfind(prefix, 0) == 0) return e->name;
      at += ssize_t(sizeof(inotify_event) + e->len);
    }
  }
  return "";
}

// SIGINT, SIGTERM and SIGHUP during a save once left a hidden temporary of
// up to 12 MB. The program is stopped while its temporary exists, signalled,
// and let go: it must end by that signal and leave the folder empty.
TEST(Outputs, ASignalDuringASaveLeavesNoTemporary) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    bool during = false;
    for (int attempt = 0; attempt < 5 && !during; ++attempt) {
      const fs::path dir = freshdir("signal");
      const int watch = ::inotify_init1(IN_CLOEXEC);
      ASSERT_GE(watch, 0);
      ASSERT_GE(::inotify_add_watch(watch, dir.c_str(), IN_CREATE), 0);
      ChildSetup setup;
      setup.watch = [&](pid_t pid) {
        const std::string temp = awaitcreated(watch, ".orvik-", 30);
        ASSERT_NE(temp, "");
        ::kill(pid, SIGSTOP);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
        during = fs::exists(dir / temp);  // else the save ended before the stop: try again
        if (during) ::kill(pid, sig);
        ::kill(pid, SIGCONT);
      };
      const Child c = spawn(ORVIK_DEVELOP_BINARY, {"-q", "--steps", "", "--transfer", "none", "-o", dir.string(), flatraw()},
                            setup);
      ::close(watch);
      if (!during) continue;
      EXPECT_EQ(c.signal, sig) << c.err;
      EXPECT_TRUE(fs::is_empty(dir)) << *listing(dir).begin();
    }
    EXPECT_TRUE(during) << "the save was never caught under way";
  }
}

// Some inputs never end or are far larger than any mosaic; mkraw read them
// whole (16.7 GB from /dev/zero), hung on a FIFO and aborted on a folder.
TEST(Outputs, MkrawReadsOnlyWhatItsFormatHolds) {
  const fs::path dir = freshdir("mkrawinputs");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
  fs::create_directory(dir / "folder");
  constexpr std::uintmax_t huge = std::uintmax_t(3) << 30;
  { std::ofstream(dir / "huge.bin"); }
  fs::resize_file(dir / "huge.bin", huge);  // sparse: nothing is stored
  { std::ofstream(dir / "huge.pgm") << "P5\n2376 1728\n1023\n"; }
  fs::resize_file(dir / "huge.pgm", huge);  // a good header, then zeros far beyond the samples
  struct Case {
    std::string input;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {"/dev/zero", 1, "cannot open \"/dev/zero\": not a regular file"},
      {"/dev/urandom", 1, "cannot open \"/dev/urandom\": not a regular file"},
      {(dir / "pipe").string(), 1, "not a regular file"},
      {(dir / "folder").string(), 1, "it is a directory"},
      {(dir / "huge.bin").string(), 1, "has 3221225472 bytes; a dump of 2376 x 1728 values has 8211456"},
      {(dir / "huge.pgm").string(), 0, "wrote "},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ChildSetup limits;
    limits.seconds = 20;
    const Child r = spawn(ORVIK_MKRAW_BINARY, {"-o", (dir / ("out" + std::to_string(k++) + ".crw")).string(), c.input},
                          limits);
    EXPECT_FALSE(r.timedout);
    EXPECT_TRUE(r.exited) << "ended by signal " << r.signal;
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
    EXPECT_LT(r.maxrsskb, 512 * 1024) << "KiB at the peak";
  }
}

TEST(Outputs, MkrawKeepsAnExistingOutputUnlessOverwrite) {
  const fs::path dir = freshdir("mkrawkeep");
  const std::string out = (dir / "chart.crw").string();
  std::ofstream(out) << "old";
  auto r = run(mkrawmain, "orvik-mkraw", {"--chart", "-o", out});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "orvik-mkraw: \"" + out + "\" exists; --overwrite replaces it\n");
  EXPECT_EQ(contents(out), "old");
  r = run(mkrawmain, "orvik-mkraw", {"--chart", "--overwrite", "-o", out});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_GT(fs::file_size(out), 100000u);
  EXPECT_EQ(listing(dir), std::set<std::string>{"chart.crw"});
}

// Standard output is the list of files written, one a line: a name holding a
// newline once read as two files.
TEST(Outputs, TheListOfWrittenFilesStaysUnambiguous) {
  const struct {
    const char* name;
    const char* listed;
  } names[] = {
      {"plain name.bin", "plain name.bin"},
      {"two\nlines.bin", "\"two\\nlines.bin\""},
      {"\"quoted\".bin", "\"\\\"quoted\\\".bin\""},
      {"tab\tand\\back\x01.bin", "\"tab\\tand\\\\back\\001.bin\""},
  };
  for (const auto& n : names) EXPECT_EQ(listedname(n.name), n.listed) << n.name;

  const fs::path dir = freshdir("names");
  const std::string input = (dir / "a\nb.crw").string();
  fs::copy_file(flatraw(), input);
  auto r = run(devtool, "orvik-develop", {"-q", "-f", "bin", input});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\"" + dir.string() + "/a\\nb.bin\"\n");
  r = run(devtool, "orvik-develop", {"-q", "-f", "bin", "--overwrite", "--print0", input});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, dir.string() + "/a\nb.bin" + std::string(1, '\0'));
}

}  // namespace
}  // namespace orvik::tools
