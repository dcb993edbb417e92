#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "image/parallel.h"
#include "image/tiles.h"

namespace orvik {
namespace {

// Every tile runs once, and only after its left and upper neighbours have
// returned, for grid shapes from one tile to long rows and columns and for
// worker counts from one to far more than the machine has cores (where the
// waiting workers must sleep instead of spinning, or the run would crawl).
TEST(Wavefronttiles, EachTileOnceAfterItsLeftAndUpperNeighbours) {
  struct Grid {
    int cols, rows;
  } grids[] = {{1, 1}, {1, 40}, {40, 1}, {7, 5}, {150, 108}};
  for (const Grid g : grids)
    for (int workers : {1, 2, 3, 8, 64}) {
      const int n = g.cols * g.rows;
      std::unique_ptr<std::atomic<int>[]> runs(new std::atomic<int>[n]), finished(new std::atomic<int>[n]);
      for (int t = 0; t < n; ++t) runs[t] = 0, finished[t] = 0;
      std::atomic<int> early{0}, outside{0}, concurrent{0}, busiest{0};
      wavefronttiles(g.cols, g.rows, [&](int i, int r) {
        if (i < 0 || i >= g.cols || r < 0 || r >= g.rows) {
          ++outside;
          return;
        }
        const int now = ++concurrent;
        for (int seen = busiest.load(); now > seen && !busiest.compare_exchange_weak(seen, now);) {
        }
        if ((i > 0 && !finished[r * g.cols + i - 1]) || (r > 0 && !finished[(r - 1) * g.cols + i])) ++early;
        ++runs[r * g.cols + i];
        --concurrent;
        finished[r * g.cols + i] = 1;
      }, workers);
      EXPECT_EQ(outside, 0);
      EXPECT_EQ(early, 0) << g.cols << "x" << g.rows << " on " << workers;
      for (int t = 0; t < n; ++t) ASSERT_EQ(runs[t], 1) << "tile " << t << " of " << g.cols << "x" << g.rows;
      if (workers == 1) {
        EXPECT_EQ(busiest, 1);
      }
    }
}

TEST(Wavefronttiles, EmptyGridRunsNothing) {
  int calls = 0;
  wavefronttiles(0, 5, [&](int, int) { ++calls; }, 4);
  wavefronttiles(5, 0, [&](int, int) { ++calls; }, 4);
  EXPECT_EQ(calls, 0);
}

TEST(Availablecores, AtLeastOneAndNoMoreThanTheMachineHas) {
  EXPECT_GE(availablecores(), 1);
  EXPECT_LE(availablecores(), int(std::max(1u, std::thread::hardware_concurrency())));
}

}  // namespace
}  // namespace orvik
