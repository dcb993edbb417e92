#include "reconstruct/rbinterp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <emmintrin.h>

#include "image/parallel.h"
#include "image/planes.h"
#include "reconstruct/border.h"
#include "reconstruct/roundeven.h"
#include "reconstruct/sidefactors.h"
#include "reconstruct/vectors.h"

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

// How fillsite puts the ratios: by plain stores, or streamed past the
// caches like the vector sweep's own (a plain store first reads the line
// from memory, which stalled the sweep at every column's ends).
enum class Ratios { stored, streamed };

template <class A, Ratios ratios = Ratios::stored>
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
  double* r = ratio(x, y);
  if constexpr (ratios == Ratios::stored) siteratios(cell[redidx], cell[greenidx], cell[blueidx], r[0], r[1]);
  if constexpr (ratios == Ratios::streamed) {
    double redratio, blueratio;
    siteratios(cell[redidx], cell[greenidx], cell[blueidx], redratio, blueratio);
    _mm_stream_pd(r, _mm_set_pd(blueratio, redratio));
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

bool streamingratios() { return reinterpret_cast<std::uintptr_t>(ratioplane) % 16 == 0; }

// The sweep built for the baseline instruction set and for AVX2: the same
// source (rbinterpsweep.h) compiled twice, every vector helper inlined into
// its own build, so that no vector crosses between the two.
namespace baselinesweep {
#define RBTARGET
#define RBAVX2 0
#include "reconstruct/rbinterpsweep.h"
#undef RBTARGET
#undef RBAVX2
}  // namespace baselinesweep
namespace avx2sweep {
#if defined(__x86_64__)
#define RBTARGET gnu::target("avx2,fma"),
#define RBAVX2 1
#elif defined(__i386__)
#define RBTARGET gnu::target("avx2"),
#define RBAVX2 0
#else
#define RBTARGET
#define RBAVX2 0
#endif
#include "reconstruct/rbinterpsweep.h"
#undef RBTARGET
#undef RBAVX2
}  // namespace avx2sweep

// The rules site by site, without the window or the integer weights: what
// the vector builds are held to.
void fillcolumnsplain(int first, int last) {
  for (int x = first; x < last; ++x) {
    const bool insidecolumn = x >= 2 && x <= imgwidth - 2;
    for (int y = 0; y < imgheight; ++y) {
      if (insidecolumn && y >= 2 && y <= imgheight - 2)
        fillsite<Inside>(x, y);
      else
        fillsite<Border>(x, y);
    }
  }
}

}  // namespace

// Reads ccdplane, pairplane and the site's own green, writes only red, blue
// and the ratios: the sweep runs down the columns on all workers. The columns
// go out in blocks to whichever worker is free, so that on a busy machine a
// worker that the system holds back delays one block, not a share of the
// image. A lone worker takes the image as one block: each block's sweep
// first converts four columns of samples and two of codes that the block
// before converted too.
void rbinterp(Isa code) {
  // Without AVX2 the plain rules run: the baseline build's 32-byte vectors
  // compile to scalar code there, which takes about three times as long.
  code = isafor(code, Isa::plain);
  void (*const sweep)(int, int) = code == Isa::plain  ? fillcolumnsplain
                                  : code == Isa::avx2 ? avx2sweep::fillcolumns
                                                      : baselinesweep::fillcolumns;
  parallelblocks(0, imgwidth, workerthreads() == 1 ? imgwidth : 24, [sweep](int first, int last) {
    sweep(first, last);
    _mm_sfence();  // the streamed ratios are visible before the pass returns
  });
}

}  // namespace orvik
