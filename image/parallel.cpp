#include "image/parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "image/tiles.h"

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

// How long a worker with a core of its own keeps looking for the next job
// before it sleeps, and the caller for the last chunk. Waking a sleeping
// thread costs 10 to 90 us here (more with more workers), the whole of a short
// section; but a longer spin, kept across the serial parts between passes,
// made the passes three times slower on a machine busy with other work, where
// a spinning thread takes turns on a core with one that has work.
constexpr auto spinbudget = std::chrono::microseconds(50);

// Spins while `waiting` holds, for at most the budget; false when it ran out.
template <class Waiting>
bool spinwhile(Waiting waiting) {
  const auto until = std::chrono::steady_clock::now() + spinbudget;
  for (;;) {
    for (int k = 0; k < 32; ++k) {
      if (!waiting()) return true;
      cpupause();
    }
    if (std::chrono::steady_clock::now() >= until) return false;
  }
}

// Workers started once and kept: AUTO alone opens seven to nine sections, and
// starting fresh threads for each cost about a millisecond apiece.
//
// A job is published through `generation_`: even while one is published (or
// none), odd while the caller replaces it. A worker counts itself in `active_`
// and then checks that the generation it saw still stands, so the caller,
// which makes the generation odd and then waits until no worker is active,
// never rewrites a job that a worker is reading.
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
    const std::uint32_t g = generation_.load(std::memory_order_relaxed);
    generation_.store(g + 1);
    while (active_.load() != 0) std::this_thread::yield();  // a late worker leaving the last job
    job_ = &chunk;
    chunks_ = chunks;
    homes_ = std::min(chunks, int(threads_.size()) + 1);
    for (int i = 0; i < homes_; ++i) claimed_[i].store(false, std::memory_order_relaxed);
    next_.store(homes_, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    // Workers spin only when each, with the caller, has a core to itself.
    spin_.store(int(threads_.size()) + 1 <= availablecores(), std::memory_order_relaxed);
    generation_.store(g + 2);
    if (sleepers_.load() > 0) generation_.notify_all();
    onworker = true;  // a parallelfor inside the caller's own chunks runs inline too
    work(0);
    onworker = false;
    auto unfinished = [&] { return done_.load(std::memory_order_acquire) != chunks; };
    if (!spin_.load(std::memory_order_relaxed) || !spinwhile(unfinished))
      for (int d; (d = done_.load(std::memory_order_acquire)) != chunks;) done_.wait(d);
  }

  ~Pool() {
    stop_.store(true);
    generation_.fetch_add(2);
    generation_.notify_all();
    for (auto& t : threads_) t.join();
  }

 private:
  // Ensures at least n workers (never more than the machine has threads).
  void grow(int n) {
    // hardware_concurrency reads a file under /sys on every call: once is enough.
    static const int cap = int(std::max(1u, std::thread::hardware_concurrency())) - 1;
    n = std::min(n, cap);
    if (!claimed_) claimed_.reset(new std::atomic<bool>[std::size_t(cap) + 1]);
    while (int(threads_.size()) < n) {
      const int self = int(threads_.size()) + 1;
      threads_.emplace_back([this, self, from = currentcpu()] {
        startaway(self, from);
        loop(self);
      });
    }
  }

  // Takes chunks until none are left: first its own, then any. Chunk i of a
  // job goes to thread i (the caller being 0) whenever that thread is there to
  // take it, so that sections cut alike give every thread the same share of a
  // plane pass after pass, and a pass finds in its own core's caches what the
  // pass before left there; a share taken at random came half from another
  // core, which on this machine is slower than memory. A chunk whose thread is
  // late (asleep, or held back by the system) is taken by whoever is free.
  void work(int self) {
    auto once = [&](int i) {
      (*job_)(i);
      if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == chunks_) done_.notify_all();
    };
    auto claim = [&](int i) {
      return !claimed_[i].load(std::memory_order_relaxed) && !claimed_[i].exchange(true, std::memory_order_relaxed);
    };
    if (self < homes_ && claim(self)) once(self);
    for (int i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < chunks_;) once(i);
    for (int i = 0; i < homes_; ++i)
      if (claim(i)) once(i);
  }

  // The next published generation after `seen`.
  std::uint32_t await(std::uint32_t seen) {
    auto fresh = [&](std::uint32_t g) { return g != seen && g % 2 == 0; };
    if (spin_.load(std::memory_order_relaxed)) {
      std::uint32_t g = seen;
      if (spinwhile([&] { return !fresh(g = generation_.load()) && !stop_.load(std::memory_order_relaxed); }))
        return g;
    }
    sleepers_.fetch_add(1);
    std::uint32_t g;
    while (!fresh(g = generation_.load()) && !stop_.load()) generation_.wait(g);
    sleepers_.fetch_sub(1);
    return g;
  }

  static int currentcpu() {
#if defined(__linux__)
    return sched_getcpu();
#else
    return -1;
#endif
  }
  // Moves new worker k onto the k-th core of the affinity mask after its
  // creator's, then gives it the whole mask back. The system starts a new
  // thread beside its creator, and on this machine (a virtual one) it left
  // the two taking turns on one core for up to a hundred milliseconds while
  // the other stayed idle: the first file of a process ran its passes at half
  // the speed of the files after it. Where it starts is all this chooses.
  static void startaway(int k, int from) {
#if defined(__linux__)
    cpu_set_t mask;
    if (from < 0 || sched_getaffinity(0, sizeof mask, &mask) != 0 || CPU_COUNT(&mask) < 2) return;
    int cpus[CPU_SETSIZE], count = 0, at = 0;
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &mask)) {
        if (c == from) at = count;
        cpus[count++] = c;
      }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpus[(at + k) % count], &one);
    if (sched_setaffinity(0, sizeof one, &one) == 0) sched_setaffinity(0, sizeof mask, &mask);
#endif
  }

  void loop(int self) {
    onworker = true;
    std::uint32_t seen = 0;
    for (;;) {
      const std::uint32_t g = await(seen);
      if (stop_.load()) return;
      seen = g;
      active_.fetch_add(1);
      if (generation_.load() == g) work(self);
      active_.fetch_sub(1);
    }
  }

  std::mutex callermutex_;
  std::vector<std::thread> threads_;
  std::atomic<std::uint32_t> generation_{0};
  std::atomic<int> active_{0}, sleepers_{0};
  std::atomic<bool> spin_{false}, stop_{false};
  const std::function<void(int)>* job_ = nullptr;
  int chunks_ = 0, homes_ = 0;
  std::unique_ptr<std::atomic<bool>[]> claimed_;  // of the chunks [0, homes_)
  std::atomic<int> next_{0};
  std::atomic<int> done_{0};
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
  const int workers = std::min(threads > 0 ? threads : workerthreads(), blocks);
  auto sweep = [&](int b) {
    const int first = begin + b * block;
    fn(first, int(std::min<std::int64_t>(end, std::int64_t(first) + block)));
  };
  if (workers <= 1) {
    for (int b = 0; b < blocks; ++b) sweep(b);
    return;
  }
  // Worker w takes the blocks of its own share first, in order, as parallelfor
  // would give it the share (so the same thread sweeps the same part of a
  // plane in every pass); then it helps with what is left of the others'.
  struct alignas(64) Share {
    std::atomic<int> next;
    int end;
  };
  std::vector<Share> shares(static_cast<std::size_t>(workers));
  for (int w = 0; w < workers; ++w) {
    shares[w].next.store(int(std::int64_t(blocks) * w / workers), std::memory_order_relaxed);
    shares[w].end = int(std::int64_t(blocks) * (w + 1) / workers);
  }
  parallelfor(0, workers, [&](int w, int) {
    for (int k = 0; k < workers; ++k) {
      Share& s = shares[(w + k) % workers];
      for (int b; (b = s.next.fetch_add(1, std::memory_order_relaxed)) < s.end;) sweep(b);
    }
  }, workers);
}

void parallelzero(void* p, std::size_t n) {
  constexpr std::size_t block = std::size_t(1) << 20;
  auto* const base = static_cast<unsigned char*>(p);
  parallelfor(0, int((n + block - 1) / block), [base, n](int first, int last) {
    const std::size_t from = std::size_t(first) * block, to = std::min(n, std::size_t(last) * block);
    std::memset(base + from, 0, to - from);
  });
}

}  // namespace orvik
