#include "reconstruct/greencopy.h"

#include <cstdint>
#include <cstring>

#include "image/parallel.h"
#include "image/planes.h"
#include "reconstruct/vectors.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace orvik {

void clearrgb() {
  // Each column's cells depend on nothing else, so the columns split over the workers.
  parallelfor(0, imgwidth, [](int first, int last) {
    for (int x = first; x < last; ++x) std::memset(rgb(x, 0), 0, sizeof(rgbplane[0]) * imgheight);
  });
}

namespace {

// The copy as one stream over the planes in memory order. A column holds
// planeheight cells (an odd count), so cell i = x * planeheight + y is a green
// site ((x + y) odd) exactly when i is odd, and eight cells from an even index
// are 48 bytes whose green channels are sensor values 1, 3, 5 and 7: every
// byte of the image columns is written once, from nothing but its own sensor
// value, in 16-byte stores that bypass the caches on x86. Nothing reads the
// plane before it is overwritten, so the memory traffic is the writes alone
// (a cached store first reads the line it fills, doubling the traffic of a
// sweep that is bound by it).
//
// The spare cell ending each column keeps what it holds: the eight cells that
// contain one are built in a small buffer with its old channels put back.
constexpr int groupcells = 8;
constexpr int groups = imgwidth * planeheight / groupcells;
static_assert(imgwidth * planeheight % groupcells == 0, "the image columns are whole groups");
// Four groups are three 64-byte lines: workers share no line.
constexpr int unitgroups = 4;

ORVIK_VECTOR_INLINE void storechunk(std::uint16_t* p, v8us v) {
#if defined(__x86_64__)
  __m128i m;
  std::memcpy(&m, &v, sizeof m);
  _mm_stream_si128(reinterpret_cast<__m128i*>(p), m);
#else
  std::memcpy(p, &v, sizeof v);
#endif
}

ORVIK_VECTOR_INLINE void copygroups(int first, int last) {
  std::uint16_t* out = &rgbplane[0][0] + std::ptrdiff_t(first) * groupcells * 3;
  const std::uint16_t* in = ccdplane + std::ptrdiff_t(first) * groupcells;
  const v8us zero{};
  // The first spare cell at or after the range's first cell: its column's.
  std::ptrdiff_t spare = std::ptrdiff_t(first) * groupcells / planeheight * planeheight + imgheight;
  for (int g = first; g < last; ++g, out += groupcells * 3, in += groupcells) {
    v8us s;
    std::memcpy(&s, in, sizeof s);
    // Green channels at u16 positions 4, 10, 16 and 22 of the group; index 8 is a zero.
    v8us v[3] = {__builtin_shufflevector(s, zero, 8, 8, 8, 8, 1, 8, 8, 8),
                 __builtin_shufflevector(s, zero, 8, 8, 3, 8, 8, 8, 8, 8),
                 __builtin_shufflevector(s, zero, 5, 8, 8, 8, 8, 8, 7, 8)};
    const std::ptrdiff_t cell = std::ptrdiff_t(g) * groupcells;
    if (spare < cell + groupcells) {
      std::memcpy(reinterpret_cast<std::uint16_t*>(v) + 3 * (spare - cell), out + 3 * (spare - cell),
                  3 * sizeof(std::uint16_t));
      spare += planeheight;
    }
    for (int k = 0; k < 3; ++k) storechunk(out + 8 * k, v[k]);
  }
#if defined(__x86_64__)
  // The streamed stores become visible to the other workers before this one reports done.
  _mm_sfence();
#endif
}

ORVIK_VECTOR_CLONES void copyunits(int first, int last) {
  copygroups(first * unitgroups, last * unitgroups < groups ? last * unitgroups : groups);
}

}  // namespace

void greencopy() {
  parallelfor(0, (groups + unitgroups - 1) / unitgroups, copyunits);
}

}  // namespace orvik
