#include "image/planes.h"

#include <cmath>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace orvik {

// Static storage: zero at start, never reallocated (about 107 MB in all).
// Aligned for the 16-byte streamed stores and loads of the sweeps.
alignas(64) std::uint16_t ccdplane[planecells];
alignas(64) std::uint16_t rgbplane[planecells][3];
double ratioplane[planecells][2];
std::int8_t pairplane[planecells][2];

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

}  // namespace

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
  testint = 3;
  testint64 = 2492765332;
  zoomfactor = 2;
  gammaval = spingamma / 100.0;
  gamlin = gamlinfor(gammaval);
}

}  // namespace orvik
