#include "image/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace orvik {

namespace {

std::atomic<int> configured{0};

// Set while a thread runs chunks (the pool's threads, and the caller during its
// share): a parallelfor called from inside a chunk runs inline instead of
// waiting for workers that are all busy.
thread_local bool onworker = false;

// Workers started once and kept: AUTO alone makes about ten parallel calls,
// and starting fresh threads for each cost about a millisecond apiece.
class Pool {
 public:
  static Pool& instance() {
    static Pool pool;
    return pool;
  }

  // Runs chunk(i) for i in [0, chunks) on the caller and the workers.
  void run(int chunks, const std::function<void(int)>& chunk) {
    std::lock_guard<std::mutex> caller(callermutex_);  // one job at a time
    grow(chunks - 1);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = &chunk;
      chunks_ = chunks;
      next_ = 0;
      done_ = 0;
      ++generation_;
    }
    wake_.notify_all();
    onworker = true;  // a parallelfor inside the caller's own chunks runs inline too
    work();
    onworker = false;
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return done_ == chunks_; });
    job_ = nullptr;
  }

  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }

 private:
  // Ensures at least n workers (never more than the machine has threads).
  void grow(int n) {
    const int cap = int(std::max(1u, std::thread::hardware_concurrency())) - 1;
    n = std::min(n, cap);
    while (int(threads_.size()) < n) threads_.emplace_back([this] { loop(); });
  }

  // Takes chunks until none are left.
  void work() {
    for (;;) {
      int i;
      const std::function<void(int)>* job;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!job_ || next_ >= chunks_) return;
        i = next_++;
        job = job_;
      }
      (*job)(i);
      std::lock_guard<std::mutex> lock(mutex_);
      if (++done_ == chunks_) finished_.notify_all();
    }
  }

  void loop() {
    onworker = true;
    std::uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
      }
      work();
    }
  }

  std::mutex callermutex_;
  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::vector<std::thread> threads_;
  const std::function<void(int)>* job_ = nullptr;
  int chunks_ = 0, next_ = 0, done_ = 0;
  std::uint64_t generation_ = 0;
  bool stop_ = false;
};

}  // namespace

int workerthreads() {
  const int n = configured.load();
  if (n > 0) return n;
  // The cores we may run on, not the machine's: under taskset or a container's
  // cpuset, more workers than cores only queue behind each other.
  return availablecores();
}

void setworkerthreads(int n) { configured.store(std::max(n, 0)); }

int availablecores() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return int(std::max(1u, std::thread::hardware_concurrency()));
}

void parallelfor(int begin, int end, const std::function<void(int, int)>& fn, int threads) {
  if (end <= begin) return;
  const int count = end - begin;
  const int chunks = std::min(threads > 0 ? threads : workerthreads(), count);
  if (chunks <= 1) {
    fn(begin, end);
    return;
  }
  // The chunks are fixed by the count alone, whoever runs them.
  std::vector<std::exception_ptr> errors(chunks);
  auto chunk = [&](int i) {
    const int first = begin + int(std::int64_t(count) * i / chunks);
    const int last = begin + int(std::int64_t(count) * (i + 1) / chunks);
    try {
      fn(first, last);
    } catch (...) {
      errors[i] = std::current_exception();
    }
  };
  if (onworker) {
    for (int i = 0; i < chunks; ++i) chunk(i);
  } else {
    Pool::instance().run(chunks, chunk);
  }
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
}

void parallelblocks(int begin, int end, int block, const std::function<void(int, int)>& fn,
                    int threads) {
  if (end <= begin) return;
  block = std::max(block, 1);
  const int blocks = int((std::int64_t(end) - begin + block - 1) / block);
  std::atomic<int> next{0};
  const int workers = std::min(threads > 0 ? threads : workerthreads(), blocks);
  parallelfor(0, workers, [&](int, int) {
    for (int b; (b = next.fetch_add(1, std::memory_order_relaxed)) < blocks;) {
      const int first = begin + b * block;
      fn(first, int(std::min<std::int64_t>(end, std::int64_t(first) + block)));
    }
  }, workers);
}

}  // namespace orvik
