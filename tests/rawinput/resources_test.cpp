// A thousand opens in a row in one process, good files and bad ones mixed,
// through the open command itself: no file handle and no buffer may be left
// behind on any path. File handles are counted in /proc/self/fd after every
// open; heap in use is compared between the first and the last rounds; under
// AddressSanitizer a leak check runs at the end as well.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "image/planes.h"
#include "commands/open.h"
#include "rawinput/rawencoder.h"
#include "tests/rawinput/rawhelp.h"
#include "tests/support/fakeplatform.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace orvik {
namespace {

std::size_t heapinuse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

struct Kind {
  std::string path;
  bool decodes;
};

// Every kind of file the open command meets, most of them bad.
std::vector<Kind> kinds() {
  const auto dir = rawtest::tmpdir() / "resources";
  std::filesystem::create_directories(dir);
  auto file = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
    return rawtest::writefile("resources/" + std::string(name), bytes);
  };

  // A smooth mosaic: cheap to decode, so the loop stays quick.
  std::vector<std::uint16_t> mosaic(rawvalues);
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) mosaic[std::size_t(y) * imgwidth + x] = std::uint16_t(30 + (x + y) / 16);
  std::vector<std::uint8_t> set2, set1;
  EXPECT_TRUE(encoderaw(mosaic, 2, set2).ok);
  EXPECT_TRUE(encoderaw(mosaic, 1, set1).ok);
  std::vector<std::uint8_t> longer = set2;
  longer.insert(longer.end(), 5000, 0x5A);
  std::vector<std::uint8_t> random(70000);  // more than the reader's 64 KiB buffer
  std::mt19937 rng(9);
  for (auto& b : random) b = std::uint8_t(rng());
  const auto first = [](const std::vector<std::uint8_t>& v, std::size_t n) {
    return std::vector<std::uint8_t>(v.begin(), v.begin() + std::ptrdiff_t(n));
  };
  const std::string fifo = (dir / "fifo.crw").string();
  ::unlink(fifo.c_str());
  EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  return {
      {file("good.crw", set2), true},
      {(dir / "missing.crw").string(), false},
      {dir.string(), false},  // a directory
      {fifo, false},          // must neither block nor be read
      {file("empty.crw", {}), false},
      {file("short.crw", std::vector<std::uint8_t>(100, 7)), false},
      {file("header.crw", std::vector<std::uint8_t>(540, 0)), false},
      {file("random.crw", random), false},
      {file("ones.crw", std::vector<std::uint8_t>(4096, 0xFF)), false},
      {file("zeros.crw", std::vector<std::uint8_t>(4096, 0x00)), false},
      {file("cut.crw", first(set2, 20000)), false},
      {file("onebyteshort.crw", first(set2, set2.size() - 1)), false},
      {file("longer.crw", longer), true},
      {file("set1.crw", set1), true},  // two failed attempts first
      {file("cutset1.crw", first(set1, 3000)), false},
      {file("headerofgood.crw", first(set2, 540)), false},
  };
}

TEST(Resources, AThousandOpensLeaveNoFileHandleOrBufferBehind) {
  testing::resetall();
  const std::vector<Kind> files = kinds();
  const int opens = 1000;
  const int kindcount = int(files.size());
  const int rounds = opens / kindcount;  // 62 full rounds, then a partial one

  // One round first, so that lazily made things (the preview bitmap, the
  // reader's first buffer) exist before anything is measured.
  auto openone = [&](const Kind& k) {
    testing::FakePlatform p;
    p.openanswers.push_back(k.path);
    open1Click(p);
    ASSERT_FALSE(p.log.empty()) << k.path;
    EXPECT_EQ(p.log.back() == "decode done ", k.decodes) << k.path << ": " << p.log.back();
  };
  for (const Kind& k : files) openone(k);
  const int fds = rawtest::openfds();
  const std::size_t heap = heapinuse();

  std::size_t highest = heap;
  for (int i = kindcount; i < opens; ++i) {
    const Kind& k = files[std::size_t(i % kindcount)];
    openone(k);
    ASSERT_EQ(rawtest::openfds(), fds) << "open number " << i + 1 << " of " << k.path << " left a file open";
    if (i % kindcount == kindcount - 1) highest = std::max(highest, heapinuse());
  }
  EXPECT_GE(rounds, 60);
  // A reader buffer (64 KiB) or a decoder (about 60 KB) kept per open would add
  // megabytes over these rounds; allow a little for the allocator's own books.
  EXPECT_LE(highest, heap + 16 * 1024) << "heap in use grew from " << heap << " to " << highest << " bytes";
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found unreleased memory";
#endif
}

}  // namespace
}  // namespace orvik
