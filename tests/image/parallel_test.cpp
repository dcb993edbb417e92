#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "image/parallel.h"

#include <sched.h>

namespace orvik {
namespace {

// Pins the calling thread to the first core it may use; `saved` gets the mask it had.
bool pintoonecore(cpu_set_t& saved) {
  if (sched_getaffinity(0, sizeof saved, &saved) != 0) return false;
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &saved)) {
      CPU_SET(c, &one);
      break;
    }
  return sched_setaffinity(0, sizeof one, &one) == 0;
}

TEST(Parallelfor, CoversEveryIndexOnceForAnyWorkerCount) {
  for (int threads : {1, 2, 7, 64}) {
    std::vector<int> hits(1000, 0);
    parallelfor(0, 1000, [&](int a, int b) { for (int i = a; i < b; ++i) ++hits[i]; }, threads);
    for (int h : hits) ASSERT_EQ(h, 1) << threads;
  }
}

TEST(Parallelblocks, CoversEveryIndexOnceInBlocksOfTheGivenSize) {
  for (int threads : {1, 3, 16}) {
    std::vector<int> hits(1001, 0);
    parallelblocks(5, 1001, 24, [&](int a, int b) {
      EXPECT_TRUE(b - a == 24 || b == 1001) << a << ".." << b;
      EXPECT_EQ((a - 5) % 24, 0);
      for (int i = a; i < b; ++i) ++hits[i];
    }, threads);
    for (int i = 0; i < 1001; ++i) ASSERT_EQ(hits[i], i >= 5 ? 1 : 0) << threads << " " << i;
  }
}

// The first block each of two threads runs, each waiting in it (up to a few
// seconds) until the other has started as well, so that neither can run
// through the whole range alone.
std::vector<int> firstblocks(int blocks, int hold) {
  std::mutex m;
  std::condition_variable started;
  std::vector<std::thread::id> threads;
  std::vector<int> first;
  parallelblocks(0, blocks, 1, [&](int a, int) {
    std::unique_lock<std::mutex> lock(m);
    if (std::find(threads.begin(), threads.end(), std::this_thread::get_id()) != threads.end()) return;
    threads.push_back(std::this_thread::get_id());
    first.push_back(a);
    started.notify_all();
    started.wait_for(lock, std::chrono::seconds(hold), [&] { return threads.size() == 2; });
  }, 2);
  std::sort(first.begin(), first.end());
  return first;
}

// Each worker sweeps its own share of the range first (the same part of a
// plane in every pass), not the next block free.
TEST(Parallelblocks, EachOfTwoWorkersStartsAtTheFirstBlockOfItsShare) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one hardware thread: the pool has no worker";
  EXPECT_EQ(firstblocks(10, 5), (std::vector<int>{0, 5}));
  EXPECT_EQ(firstblocks(9, 5), (std::vector<int>{0, 4}));
}

// A worker held up in its share has the rest of it taken by the other, each
// block once: the held block waits until every other block is done.
TEST(Parallelblocks, AWorkerHeldUpHasTheRestOfItsShareTakenByTheOther) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one hardware thread: the pool has no worker";
  std::vector<std::atomic<int>> hits(100);
  std::atomic<int> done{0};
  bool waited = false;
  parallelblocks(0, 100, 1, [&](int a, int) {
    if (a == 0) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (done.load() < 99 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      waited = done.load() == 99;
    }
    hits[a].fetch_add(1);
    if (a != 0) done.fetch_add(1);
  }, 2);
  EXPECT_TRUE(waited) << "blocks 1..49 were left for the held worker";
  for (int i = 0; i < 100; ++i) EXPECT_EQ(hits[i].load(), 1) << i;
}

TEST(Parallelfor, NestedCallFromAWorkerRunsInline) {
  std::vector<int> hits(64, 0);
  parallelfor(0, 8, [&](int a, int b) {
    for (int i = a; i < b; ++i)
      parallelfor(i * 8, i * 8 + 8, [&](int c, int d) { for (int j = c; j < d; ++j) ++hits[j]; }, 4);
  }, 8);
  for (int h : hits) ASSERT_EQ(h, 1);
}

TEST(Parallelfor, RethrowsAWorkersError) {
  EXPECT_THROW(parallelfor(0, 100, [](int a, int) { if (a > 0) throw std::runtime_error("x"); }, 4),
               std::runtime_error);
}

// Sections follow each other faster than a worker goes to sleep, with chunk
// counts that grow and shrink: a worker still leaving one section must never
// run a chunk of the next twice or from the old job.
TEST(Parallelfor, BackToBackSectionsOfChangingSizeEachCoverEveryIndexOnce) {
  std::vector<int> hits(97);
  for (int round = 0; round < 3000; ++round) {
    const int threads = 2 + round % 7, count = 1 + round % 97;
    std::fill(hits.begin(), hits.end(), 0);
    parallelfor(0, count, [&](int a, int b) { for (int i = a; i < b; ++i) ++hits[i]; }, threads);
    for (int i = 0; i < 97; ++i) ASSERT_EQ(hits[i], i < count ? 1 : 0) << "round " << round << " index " << i;
  }
}

// A run pinned to one core once started a worker per machine thread, which only
// queued behind each other there.
TEST(Workerthreads, DefaultFollowsTheCoresTheProcessMayUse) {
  cpu_set_t saved;
  ASSERT_TRUE(pintoonecore(saved));
  setworkerthreads(0);
  const int pinned = workerthreads();
  setworkerthreads(5);
  const int configured = workerthreads();
  setworkerthreads(0);
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(pinned, 1);
  EXPECT_EQ(configured, 5);
  EXPECT_EQ(workerthreads(), CPU_COUNT(&saved));
}

}  // namespace
}  // namespace orvik
