#include "image/planes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

#include "image/parallel.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace orvik {

// Static storage: zero at start, never reallocated (about 107 MB in all).
// Aligned to cache lines: the sweeps stream 16-byte stores and loads into
// them (red and blue check the ratio plane's alignment before they do).
alignas(64) std::uint16_t ccdplane[planecells];
alignas(64) std::uint16_t rgbplane[planecells][3];
alignas(64) double ratioplane[planecells][2];
alignas(64) std::int8_t pairplane[planecells][2];

namespace {

// Passes that sweep along rows step from column to column, a page or more
// apart in these column-major planes: with 4 kB pages a row of sites touches
// more pages than the processor's translation cache holds. Large pages, asked
// for before any page of the planes is touched, cut those misses. Only a
// hint: without it (other systems, or large pages switched off) nothing
// changes but the speed.
bool largepages() {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t large = std::uintptr_t(2) << 20;
  auto advise = [](void* plane, std::size_t bytes) {
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(plane) + large - 1) & ~(large - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(plane) + bytes) & ~(large - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  };
  advise(ccdplane, sizeof ccdplane);
  advise(rgbplane, sizeof rgbplane);
  advise(ratioplane, sizeof ratioplane);
  advise(pairplane, sizeof pairplane);
#endif
  return true;
}
const bool largepagesasked = largepages();

// Threads of prefaultplanes still at work, and whether every piece went in.
std::atomic<int> prefaulting{0};
std::atomic<bool> prefaulted{false};

}  // namespace

void prefaultplanes() {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  static std::once_flag once;
  std::call_once(once, [] {
    // The planes in whole pages (a plane's first and last page may hold other
    // variables, which the kernel maps in as well, unchanged), in the order
    // the passes first write them: the open, the edge profile, the greens,
    // red and blue with the ratios.
    struct Range {
      std::uintptr_t begin, end;
    };
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    auto range = [page](const void* plane, std::size_t bytes) {
      const auto at = reinterpret_cast<std::uintptr_t>(plane);
      return Range{at & ~(page - 1), (at + bytes + page - 1) & ~(page - 1)};
    };
    static const Range planes[] = {range(ccdplane, sizeof ccdplane), range(pairplane, sizeof pairplane),
                                   range(rgbplane, sizeof rgbplane), range(ratioplane, sizeof ratioplane)};
    // Pieces of one large page each, taken in turn by whichever thread is
    // free: a piece holds the process's memory map for a fraction of a
    // millisecond, so that an allocation on another thread, which must
    // change the map, never waits for a whole plane.
    static std::atomic<std::size_t> next{0};
    constexpr std::uintptr_t large = std::uintptr_t(2) << 20;
    auto piece = [](std::size_t k, Range& out) {
      for (const Range& r : planes) {
        const std::uintptr_t first = r.begin & ~(large - 1);
        const std::size_t count = (r.end - first + large - 1) / large;
        if (k < count) {
          out = {std::max(r.begin, first + k * large), std::min(r.end, first + (k + 1) * large)};
          return true;
        }
        k -= count;
      }
      return false;
    };
    auto finished = [] {
      if (prefaulting.fetch_sub(1) == 1) prefaulting.notify_all();
    };
    const int threads = std::clamp(availablecores(), 1, 4);
    prefaulting.store(threads);
    prefaulted.store(true);
    int started = 0;
    for (int t = 0; t < threads; ++t) {
      try {
        std::thread([piece, finished] {
          for (Range r; piece(next.fetch_add(1), r);)
            if (madvise(reinterpret_cast<void*>(r.begin), r.end - r.begin, MADV_POPULATE_WRITE) != 0)
              prefaulted.store(false);  // a kernel before 5.14: the passes fault the pages in
          finished();
        }).detach();
        ++started;
      } catch (const std::system_error&) {  // no thread to be had: only a hint lost
        finished();
      }
    }
    if (started == 0) prefaulted.store(false);
  });
#endif
}

bool awaitprefault() {
  for (int n; (n = prefaulting.load()) != 0;) prefaulting.wait(n);
  return prefaulted.load();
}

std::int32_t whitelevel = 0;
double gammaval = 0;
double gamlin = 0;
double blacklevel = 0;
std::int32_t testint = 0;
std::int64_t testint64 = 0;
std::int32_t zoomfactor = 0;

double gamlinfor(double gamma) {
  // Power(b, e) = exp(e * ln b), written out so this file needs nothing else.
  return knee / std::exp(gamma * std::log(0.08936492890995261));
}

void formcreate(int spingamma) {
  prefaultplanes();  // the program's start: long before the first AUTO in the desktop program
  testint = 3;
  testint64 = 2492765332;
  zoomfactor = 2;
  gammaval = spingamma / 100.0;
  gamlin = gamlinfor(gammaval);
}

}  // namespace orvik
