#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "image/isa.h"

namespace orvik {
namespace {

// The flags the kernel reports for the first processor, or "" where there
// is no /proc/cpuinfo.
std::string cpuflags() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("flags", 0) == 0) return line.substr(line.find(':') + 1) + " ";
  return "";
}

// Every test comparing an AVX2 build with the plain one asks isaruns: if it
// said no on a processor that has the features, they would all compare
// nothing, and if it said yes on one without, they would crash.
TEST(Isa, Avx2RunsExactlyWhereTheProcessorHasAvx2AndFma) {
  const std::string flags = cpuflags();
  if (flags.empty()) GTEST_SKIP() << "no /proc/cpuinfo to compare with";
#if defined(__x86_64__)
  const bool has = flags.find(" avx2 ") != std::string::npos && flags.find(" fma ") != std::string::npos;
#else
  const bool has = false;
#endif
  EXPECT_EQ(isaruns(Isa::avx2), has) << flags;
  EXPECT_TRUE(isaruns(Isa::plain));
  EXPECT_TRUE(isaruns(Isa::baseline));
}

TEST(Isa, ChoicesResolveToABuildThatRuns) {
  const bool avx2 = isaruns(Isa::avx2);
  const struct {
    Isa choice, otherwise, expected;
  } cases[] = {
      {Isa::automatic, Isa::baseline, avx2 ? Isa::avx2 : Isa::baseline},
      {Isa::automatic, Isa::plain, avx2 ? Isa::avx2 : Isa::plain},
      {Isa::avx2, Isa::plain, avx2 ? Isa::avx2 : Isa::baseline},
      {Isa::plain, Isa::baseline, Isa::plain},
      {Isa::baseline, Isa::plain, Isa::baseline},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isafor(c.choice, c.otherwise), c.expected) << isaname(c.choice) << " otherwise " << isaname(c.otherwise);
}

}  // namespace
}  // namespace orvik
