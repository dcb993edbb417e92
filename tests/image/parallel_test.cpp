#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "image/parallel.h"

namespace orvik {
namespace {

TEST(Parallelfor, CoversEveryIndexOnceForAnyWorkerCount) {
  for (int threads : {1, 2, 7, 64}) {
    std::vector<int> hits(1000, 0);
    parallelfor(0, 1000, [&](int a, int b) { for (int i = a; i < b; ++i) ++hits[i]; }, threads);
    for (int h : hits) ASSERT_EQ(h, 1) << threads;
  }
}

TEST(Parallelfor, RethrowsAWorkersError) {
  EXPECT_THROW(parallelfor(0, 100, [](int a, int) { if (a > 0) throw std::runtime_error("x"); }, 4),
               std::runtime_error);
}

}  // namespace
}  // namespace orvik
