#include "image/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <cstdint>
#include <thread>
#include <vector>

namespace orvik {

namespace {
std::atomic<int> configured{0};
}

int workerthreads() {
  const int n = configured.load();
  if (n > 0) return n;
  return std::max(1u, std::thread::hardware_concurrency());
}

void setworkerthreads(int n) { configured.store(std::max(n, 0)); }

void parallelfor(int begin, int end, const std::function<void(int, int)>& fn, int threads) {
  if (end <= begin) return;
  const int count = end - begin;
  const int workers = std::min(threads > 0 ? threads : workerthreads(), count);
  if (workers <= 1) {
    fn(begin, end);
    return;
  }
  std::vector<std::exception_ptr> errors(workers);
  std::vector<std::thread> pool;
  pool.reserve(workers - 1);
  auto chunk = [&](int i) {
    const int first = begin + int(std::int64_t(count) * i / workers);
    const int last = begin + int(std::int64_t(count) * (i + 1) / workers);
    try {
      fn(first, last);
    } catch (...) {
      errors[i] = std::current_exception();
    }
  };
  for (int i = 1; i < workers; ++i) pool.emplace_back(chunk, i);
  chunk(0);
  for (auto& t : pool) t.join();
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
}

}  // namespace orvik
