#include "image/tiles.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "image/parallel.h"

namespace orvik {

void cpupause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || (defined(__arm__) && __ARM_ARCH >= 7)
  asm volatile("yield");
#else
  std::this_thread::yield();
#endif
}

namespace {

// Tiles whose predecessors are done, in a queue of slots that the workers
// claim in turn: each worker takes the next slot and waits until a tile is
// put there, or until every tile is done.
class TileQueue {
 public:
  TileQueue(int cols, int rows, const std::function<void(int, int)>& tile, bool spin)
      : cols_(cols), rows_(rows), tiles_(cols * rows), tile_(tile), spin_(spin), waiting_(tiles_), slots_(tiles_) {
    for (int r = 0; r < rows; ++r)
      for (int i = 0; i < cols; ++i) waiting_[std::size_t(r) * cols + i].store((i > 0) + (r > 0), std::memory_order_relaxed);
    for (auto& s : slots_) s.store(empty, std::memory_order_relaxed);
    slots_[0].store(0);
    pushed_.store(1);
  }

  // Runs tiles until all are done.
  void work() {
    for (;;) {
      const int k = taken_.fetch_add(1);
      if (k >= tiles_) return;
      int t = take(k);
      if (t == stop) return;
      // Runs along the tile row while the next tile is ready, handing the
      // one below to the queue when it becomes ready.
      for (;;) {
        const int i = t % cols_, r = t / cols_;
        tile_(i, r);
        const bool right = i + 1 < cols_ && waiting_[t + 1].fetch_sub(1) == 1;
        if (r + 1 < rows_ && waiting_[t + cols_].fetch_sub(1) == 1) put(t + cols_);
        if (done_.fetch_add(1) + 1 == tiles_) finish();
        if (!right) break;
        t = t + 1;
      }
    }
  }

 private:
  static constexpr int empty = -1, stop = -2;

  int take(int k) {
    for (int spins = 0;; ++spins) {
      const int t = slots_[k].load(std::memory_order_acquire);
      if (t != empty) return t;
      if (done_.load() == tiles_) return stop;
      // The next tile is usually a few microseconds away, so a worker with a
      // core of its own spins a little before it sleeps; one that shares a
      // core would only hold back the worker it waits for.
      if (spin_ && spins < 2000)
        cpupause();
      else
        slots_[k].wait(empty);
    }
  }

  void put(int t) {
    const int k = pushed_.fetch_add(1);
    slots_[k].store(t, std::memory_order_release);
    slots_[k].notify_one();
  }

  // Wakes the workers that wait on slots no tile will fill.
  void finish() {
    const int last = std::min(taken_.load(), tiles_);
    for (int k = pushed_.load(); k < last; ++k) {
      slots_[k].store(stop);
      slots_[k].notify_all();
    }
  }

  const int cols_, rows_, tiles_;
  const std::function<void(int, int)>& tile_;
  const bool spin_;
  std::vector<std::atomic<int>> waiting_;  // predecessors not yet done
  std::vector<std::atomic<int>> slots_;    // the tiles in the order they became ready
  std::atomic<int> pushed_{0}, taken_{0}, done_{0};
};

}  // namespace

void wavefronttiles(int cols, int rows, const std::function<void(int, int)>& tile, int workers) {
  if (cols <= 0 || rows <= 0) return;
  workers = std::min(workers > 0 ? workers : workerthreads(), cols * rows);
  if (workers <= 1) {
    for (int r = 0; r < rows; ++r)
      for (int i = 0; i < cols; ++i) tile(i, r);
    return;
  }
  TileQueue queue(cols, rows, tile, workers <= availablecores());
  parallelfor(0, workers, [&](int, int) { queue.work(); }, workers);
}

}  // namespace orvik
