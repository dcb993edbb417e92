#include "reconstruct/rbinterp.h"

// The 32-byte vectors below are passed only to always-inlined helpers: a call
// that is not inlined would pass them one way from an AVX2 clone and expect
// them another way in default code (the note about the GCC 4.6 ABI change is
// silenced).
#pragma GCC diagnostic ignored "-Wpsabi"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <emmintrin.h>

#include "image/parallel.h"
#include "image/planes.h"
#include "reconstruct/border.h"
#include "reconstruct/roundeven.h"
#include "reconstruct/sidefactors.h"

namespace orvik {

namespace {

// Stencil access. Inside: every cell the stencil touches lies in the plane, so
// it is read directly. Border: any cell may lie beyond it (border.h).
struct Inside {
  [[gnu::always_inline]] static int s(int x, int y) { return ccdplane[cellindex(x, y)]; }
  [[gnu::always_inline]] static int c(int x, int y, int d) { return pairplane[cellindex(x, y)][d]; }
};
struct Border {
  static int s(int x, int y) { return ccdsample(x, y); }
  static int c(int x, int y, int d) { return codesample(x, y, d); }
};

// The attenuations 1 - |c1 + c2| / 100, tabulated once over every sum two
// signed bytes can give, like the side factors (sidefactors.h).
struct Attenuations {
  double of[512];  // indexed by c1 + c2 + 256
};

Attenuations buildattenuations() {
  Attenuations t;
  // A far weight whose attenuation is below 0 is set to 0. Holding the
  // attenuation at 0 instead gives that 0 without a branch (which the codes
  // of a busy image made unpredictable). Where the base is 0 the product's
  // zero may differ in sign, but a zero weight adds nothing either way to the
  // sums, which start from the non-negative near terms.
  for (int s = -256; s < 256; ++s) t.of[s + 256] = std::max(0.0, 1 - std::abs(s) / 100.0);
  return t;
}

const Attenuations attenuations = buildattenuations();

// The estimates are small and called per site: inlined, the stencil offsets
// fold into the addressing (2x faster than the calls at -O2).
#define ORVIK_INLINE [[gnu::always_inline]] inline

// The side factors of the site's own codes.
struct Sides {
  double left, right, upper, lower;
};
template <class A>
ORVIK_INLINE Sides sides(int x, int y) {
  const SideFactors& t = sidefactors;
  const int h = A::c(x, y, 0) + 128, v = A::c(x, y, 1) + 128;
  return {t.low[h], t.high[h], t.low[v], t.high[v]};
}

// A far weight: base factors, attenuated by the two codes between the centre
// and the sample; never below 0 (the table holds the attenuation at 0).
ORVIK_INLINE double farweight(double along, double across, int c1, int c2) {
  return ((along * 0.125) * across) * attenuations.of[c1 + c2 + 256];
}

ORVIK_INLINE std::int32_t roundsample(double v) { return std::int32_t(roundeven(v)); }

template <class A>
ORVIK_INLINE std::int32_t diagonal(int x, int y) {
  const Sides f = sides<A>(x, y);
  const double t1 = double(A::s(x - 1, y - 1)) * f.left * f.upper;
  const double t2 = double(A::s(x + 1, y + 1)) * f.right * f.lower;
  const double t3 = double(A::s(x + 1, y - 1)) * f.right * f.upper;
  const double t4 = double(A::s(x - 1, y + 1)) * f.left * f.lower;
  return roundsample((((t1 + t2) + t3) + t4) / 4);
}

template <class A>
ORVIK_INLINE std::int32_t horizontal(int x, int y) {
  const Sides f = sides<A>(x, y);
  const double w1 = f.left * 0.25, w2 = f.right * 0.25;
  const double w3 = farweight(f.right, f.lower, A::c(x, y + 1, 1), A::c(x + 1, y + 1, 1));
  const double w4 = farweight(f.right, f.upper, A::c(x, y - 1, 1), A::c(x + 1, y - 1, 1));
  const double w5 = farweight(f.left, f.lower, A::c(x, y + 1, 1), A::c(x - 1, y + 1, 1));
  const double w6 = farweight(f.left, f.upper, A::c(x, y - 1, 1), A::c(x - 1, y - 1, 1));
  const double num = A::s(x - 1, y) * w1 + A::s(x + 1, y) * w2 + A::s(x + 1, y + 2) * w3 +
                     A::s(x + 1, y - 2) * w4 + A::s(x - 1, y + 2) * w5 + A::s(x - 1, y - 2) * w6;
  const double den = w6 + w4 + w1 + w2 + w5 + w3;
  return roundsample(num / den);
}

template <class A>
ORVIK_INLINE std::int32_t vertical(int x, int y) {
  const Sides f = sides<A>(x, y);
  const double w1 = f.upper * 0.25, w2 = f.lower * 0.25;
  const double w3 = farweight(f.upper, f.right, A::c(x + 1, y, 0), A::c(x + 1, y - 1, 0));
  const double w4 = farweight(f.upper, f.left, A::c(x - 1, y, 0), A::c(x - 1, y - 1, 0));
  const double w5 = farweight(f.lower, f.right, A::c(x + 1, y, 0), A::c(x + 1, y + 1, 0));
  const double w6 = farweight(f.lower, f.left, A::c(x - 1, y, 0), A::c(x - 1, y + 1, 0));
  const double num = A::s(x, y - 1) * w1 + A::s(x, y + 1) * w2 + A::s(x + 2, y + 1) * w5 +
                     A::s(x + 2, y - 1) * w3 + A::s(x - 2, y + 1) * w6 + A::s(x - 2, y - 1) * w4;
  const double den = w6 + w4 + w1 + w2 + w5 + w3;
  return roundsample(num / den);
}

template <class A, bool withratios = true>
ORVIK_INLINE void fillsite(int x, int y) {
  std::uint16_t* cell = rgb(x, y);
  std::int32_t red, blue;
  if (((x + y) & 1) == 0) {
    const std::int32_t own = A::s(x, y), other = diagonal<A>(x, y);
    red = x & 1 ? other : own;
    blue = x & 1 ? own : other;
  } else if ((y & 1) == 0) {
    red = horizontal<A>(x, y);
    blue = vertical<A>(x, y);
  } else {
    red = vertical<A>(x, y);
    blue = horizontal<A>(x, y);
  }
  cell[redidx] = std::uint16_t(red);
  cell[blueidx] = std::uint16_t(blue);
  if constexpr (withratios) {
    double* r = ratio(x, y);
    siteratios(cell[redidx], cell[greenidx], cell[blueidx], r[0], r[1]);
  }
}

}  // namespace

std::int32_t diagonalestimate(int x, int y) { return diagonal<Border>(x, y); }
std::int32_t interph(int x, int y) { return horizontal<Border>(x, y); }
std::int32_t interpv(int x, int y) { return vertical<Border>(x, y); }

void siteratios(int red, int green, int blue, double& redratio, double& blueratio) {
  if (green == 0) {
    redratio = blueratio = -1.0;
    return;
  }
  redratio = double(red) / green;
  blueratio = double(blue) / green;
}

namespace {

// The ratios of rows [first, last) of column x from the stored colours, four
// rows at a time: two divisions of four lanes instead of eight single ones,
// each lane the same quotient (and the same -1.0 where green is 0).
typedef double v4d __attribute__((vector_size(32)));

//
// The ratios (66 MB for the image, read by no later pass of AUTO) go to
// memory without being read into the cache first: streaming stores of one
// cell each, which need the cells on 16-byte boundaries.
ORVIK_INLINE void columnratios(int x, int first, int last) {
  const std::uint16_t* c = rgb(x, 0);
  double* q = ratio(x, 0);
  const bool streaming = reinterpret_cast<std::uintptr_t>(ratioplane) % 16 == 0;
  const v4d zero = {0, 0, 0, 0}, minusone = {-1, -1, -1, -1};
  int y = first;
  for (; y + 4 <= last; y += 4) {
    const std::uint16_t* p = c + 3 * y;
    const v4d r = {double(p[redidx]), double(p[3 + redidx]), double(p[6 + redidx]), double(p[9 + redidx])};
    const v4d g = {double(p[greenidx]), double(p[3 + greenidx]), double(p[6 + greenidx]), double(p[9 + greenidx])};
    const v4d b = {double(p[blueidx]), double(p[3 + blueidx]), double(p[6 + blueidx]), double(p[9 + blueidx])};
    const v4d rr = g == zero ? minusone : r / g, br = g == zero ? minusone : b / g;
    if (streaming)
      for (int i = 0; i < 4; ++i) _mm_stream_pd(q + 2 * (y + i), _mm_set_pd(br[i], rr[i]));
    else
      for (int i = 0; i < 4; ++i) q[2 * (y + i)] = rr[i], q[2 * (y + i) + 1] = br[i];
  }
  for (; y < last; ++y) siteratios(c[3 * y + redidx], c[3 * y + greenidx], c[3 * y + blueidx], q[2 * y], q[2 * y + 1]);
}

// One column. Stencils reach two cells out, so only sites within two of the
// image border take the border reads. Also built for AVX2 and chosen at run
// time: its three-operand forms of the same operations run 15% faster.
[[gnu::target_clones("avx2", "default")]] void fillcolumn(int x) {
  if (x < 2 || x > imgwidth - 2) {
    for (int y = 0; y < imgheight; ++y) fillsite<Border>(x, y);
    return;
  }
  fillsite<Border>(x, 0);
  fillsite<Border>(x, 1);
  for (int y = 2; y < imgheight - 1; ++y) fillsite<Inside, false>(x, y);
  fillsite<Border>(x, imgheight - 1);
  columnratios(x, 2, imgheight - 1);
}

}  // namespace

// Reads ccdplane, pairplane and the site's own green, writes only red, blue
// and the ratios: the sweep runs down the columns on all workers. The columns
// go out in blocks to whichever worker is free, so that on a busy machine a
// worker that the system holds back delays one block, not a share of the
// image.
void rbinterp() {
  parallelblocks(0, imgwidth, 24, [](int first, int last) {
    for (int x = first; x < last; ++x) fillcolumn(x);
    _mm_sfence();  // the streamed ratios are visible before the pass returns
  });
}

}  // namespace orvik
