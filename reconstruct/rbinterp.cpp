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
//
// The ratios (66 MB for the image, read by no later pass of AUTO) go to
// memory without being read into the cache first: streaming stores of one
// cell each, which need the cells on 16-byte boundaries.
// The ratios of rows y .. y + 3 into q (the column's ratio cells), from the
// stored red, green and blue of those rows.
// The cells are put together by shuffles in the registers: built lane by
// lane they went through the stack, which cost more than the divisions.
typedef double v2d __attribute__((vector_size(16)));
ORVIK_INLINE void storeratios4(double* q, int y, v4d r, v4d g, v4d b, bool streaming) {
  const v4l zero = g == splat(0);
  const v4d rr = zero ? splat(-1) : r / g, br = zero ? splat(-1) : b / g;
  const v4d lo = __builtin_shufflevector(rr, br, 0, 4, 1, 5), hi = __builtin_shufflevector(rr, br, 2, 6, 3, 7);
  const v2d cells[4] = {__builtin_shufflevector(lo, lo, 0, 1), __builtin_shufflevector(lo, lo, 2, 3),
                        __builtin_shufflevector(hi, hi, 0, 1), __builtin_shufflevector(hi, hi, 2, 3)};
  double* out = q + 2 * y;
  if (streaming)
    for (int i = 0; i < 4; ++i) _mm_stream_pd(out + 2 * i, cells[i]);
  else
    __builtin_memcpy(out, cells, sizeof cells);
}

ORVIK_INLINE v4d channel4(const std::uint16_t* cell, int channel) {
  return v4d{double(cell[channel]), double(cell[3 + channel]), double(cell[6 + channel]), double(cell[9 + channel])};
}

// Eight consecutive cells of a column (48 bytes: blue, green, red of each) as
// three vectors of eight 16-bit values, the channels taken out or put in by
// shuffles instead of 24 scalar moves.
typedef std::uint16_t v8us __attribute__((vector_size(16)));
typedef std::uint16_t v4us __attribute__((vector_size(8)));
struct Cells8 {
  v8us c[3];
};
ORVIK_INLINE Cells8 loadcells8(const std::uint16_t* cell) {
  Cells8 k;
  __builtin_memcpy(k.c, cell, sizeof k.c);
  return k;
}
ORVIK_INLINE void storecells8(std::uint16_t* cell, const Cells8& k) { __builtin_memcpy(cell, k.c, sizeof k.c); }
// Four 16-bit values as doubles, widened with zeros to 32-bit lanes first: a
// direct conversion of so narrow a vector compiles to scalar code.
ORVIK_INLINE v4d widen4(v4us v) {
  const v8us wide = __builtin_shufflevector(v, v4us{}, 0, 4, 1, 5, 2, 6, 3, 7);
  v4i w;
  __builtin_memcpy(&w, &wide, sizeof w);
  return __builtin_convertvector(w, v4d);
}
// Green of the eight cells as doubles: rows 0..3 and 4..7.
ORVIK_INLINE void greens8(const Cells8& k, v4d& first, v4d& second) {
  const v8us u = __builtin_shufflevector(k.c[0], k.c[1], 1, 4, 7, 10, 13, 0, 0, 0);
  const v8us g = __builtin_shufflevector(u, k.c[2], 0, 1, 2, 3, 4, 8, 11, 14);
  first = widen4(__builtin_shufflevector(g, g, 0, 1, 2, 3));
  second = widen4(__builtin_shufflevector(g, g, 4, 5, 6, 7));
}
// The low 16 bits of eight integral doubles in -2^31..2^31 (two vectors of
// four), as a store into a 16-bit cell keeps them.
ORVIK_INLINE v8us low16bits8(v4d first, v4d second) {
  const v4i a = __builtin_convertvector(first, v4i), b = __builtin_convertvector(second, v4i);
  v8us ha, hb;
  __builtin_memcpy(&ha, &a, sizeof ha);
  __builtin_memcpy(&hb, &b, sizeof hb);
  return __builtin_shufflevector(ha, hb, 0, 2, 4, 6, 8, 10, 12, 14);
}
// Red r and blue b of the eight cells put in, green kept.
ORVIK_INLINE void putredblue(Cells8& k, v8us r, v8us b) {
  static_assert(blueidx == 0 && greenidx == 1 && redidx == 2);
  const v8us t0 = __builtin_shufflevector(b, r, 0, 8, 1, 9, 2, 10, 3, 11);
  const v8us t1 = __builtin_shufflevector(b, r, 10, 3, 11, 4, 12, 5, 0, 0);
  const v8us t2 = __builtin_shufflevector(b, r, 13, 6, 14, 7, 15, 0, 0, 0);
  k.c[0] = __builtin_shufflevector(t0, k.c[0], 0, 9, 1, 2, 12, 3, 4, 15);
  k.c[1] = __builtin_shufflevector(t1, k.c[1], 0, 1, 10, 2, 3, 13, 4, 5);
  k.c[2] = __builtin_shufflevector(t2, k.c[2], 8, 0, 1, 11, 2, 3, 14, 4);
}

bool streamingratios() { return reinterpret_cast<std::uintptr_t>(ratioplane) % 16 == 0; }

// The interior (columns 2..2374, rows 2..1726, where every stencil cell lies in
// the plane) four rows at a time, by an integer form of the weights, exact by
// a filter.
//
// Scaled by 8e6, every weight of interph and interpv is an integer: the near
// ones 2e4 (100 + h), the far ones (100 +- h)(100 +- v) max(0, 100 - |c1 +
// c2|), each below 2^22; scaled by 1e4 the diagonal ones are (100 +- h)(100 +-
// v). So the estimate is the quotient Q = N / D of the integer sums N (of
// sample times weight, below 2^41) and D, both exact in doubles, and the lane
// value q = N / D is within u |Q| of it (u = 2^-53).
//
// The rule's own evaluation is close to Q as well. Each of its weights is a
// product of table entries (a side factor within u of its quotient; an
// attenuation 1 - a, a = |c1 + c2| / 100 <= 0.99, within 100u relative, the
// rounding of a costing up to a / (1 - a) = 99 times u) and of at most two
// roundings of its own: within 104u. The sums of non-negative terms add at
// most 6u to the numerator and 5u to the denominator, the quotient u: the
// rule's value lies within 220u |Q| of Q, below 1.6e-9 for samples up to
// 65535 (the diagonal: 7u). So where q lies farther than 2^-24 from a half,
// both round alike. A lane nearer a half takes the rule's own evaluation,
// unless every factor of its weights is a multiple of 1/4 (codes that are
// multiples of 25, attenuations of 0, 1/4 .. 1): then each weight is a
// multiple of 1/512, every product and sum of the rule is exact, and its
// quotient is the correctly rounded Q, as q is. On the benchmark's mosaics
// 0.3% (colour chart) to 1.3% (built-in chart) of the sites take the rules'
// evaluation, nearly all of them exact halves.
constexpr double tiemargin = 1.0 / (1 << 24);

// Doubles of the columns around x, split by the parity of the row (element
// [p][j] is row 2j + p): samples of x - 2 .. x + 2 and both codes of x - 1 ..
// x + 1, each column converted once as the sweep moves right. The split
// makes the four red or blue sites, and the four green sites, of eight rows
// lie side by side.
constexpr int halfrows = (planeheight + 1) / 2;
struct ColumnWindow {
  double samples[5][2][halfrows];
  double codes[3][2][2][halfrows];  // [column][direction][parity]

  const double* s(int x, int parity) const { return samples[(x + 10) % 5][parity]; }
  const double* c(int x, int d, int parity) const { return codes[(x + 9) % 3][d][parity]; }
  void loadsamples(int x);
  void loadcodes(int x);
};

// Four signed bytes of k (at a, b, c, d) as doubles: moved to the top of
// 32-bit lanes and shifted back with their sign (a direct conversion of so
// narrow a vector compiles to scalar code).
template <int a, int b, int c, int d>
ORVIK_VECTOR_INLINE v4d bytes4(v16c k) {
  const v16c top = __builtin_shufflevector(k, v16c{}, 16, 16, 16, a, 16, 16, 16, b, 16, 16, 16, c, 16, 16, 16, d);
  v4i w;
  __builtin_memcpy(&w, &top, sizeof w);
  return __builtin_convertvector(w >> 24, v4d);
}
ORVIK_VECTOR_INLINE void put4(double* p, v4d v) { __builtin_memcpy(p, &v, sizeof v); }

// Eight rows at a time, the rest (row 1728, and the rows past the last full
// eight) one by one.
ORVIK_VECTOR_INLINE void splitsamples(const std::uint16_t* in, double (*out)[halfrows]) {
  static_assert(imgheight % 8 == 0);
  for (int j = 0; j < imgheight / 2; j += 4) {
    v8us v;
    __builtin_memcpy(&v, in + 2 * j, sizeof v);
    put4(out[0] + j, widen4(__builtin_shufflevector(v, v, 0, 2, 4, 6)));
    put4(out[1] + j, widen4(__builtin_shufflevector(v, v, 1, 3, 5, 7)));
  }
  out[0][imgheight / 2] = in[imgheight];
}
ORVIK_VECTOR_INLINE void splitcodes(const std::int8_t* in, double (*out)[2][halfrows]) {
  for (int j = 0; j < imgheight / 2; j += 4) {
    v16c v;
    __builtin_memcpy(&v, in + 4 * j, sizeof v);
    put4(out[0][0] + j, bytes4<0, 4, 8, 12>(v));
    put4(out[1][0] + j, bytes4<1, 5, 9, 13>(v));
    put4(out[0][1] + j, bytes4<2, 6, 10, 14>(v));
    put4(out[1][1] + j, bytes4<3, 7, 11, 15>(v));
  }
  out[0][0][imgheight / 2] = in[2 * imgheight], out[1][0][imgheight / 2] = in[2 * imgheight + 1];
}
ORVIK_VECTOR_INLINE void ColumnWindow::loadsamples(int x) { splitsamples(&ccd(x, 0), samples[(x + 10) % 5]); }
ORVIK_VECTOR_INLINE void ColumnWindow::loadcodes(int x) { splitcodes(pairplane[cellindex(x, 0)], codes[(x + 9) % 3]); }

// max(0, 100 - |c1 + c2|), and whether it is 0 or 100 (a factor of exactly 0 or 1).
ORVIK_VECTOR_INLINE v4d attenuation(v4d c1, v4d c2) {
  const v4d sum = c1 + c2;
  const v4d a = splat(100) - (sum < splat(0) ? -sum : sum);
  return a < splat(0) ? splat(0) : a;
}
// Whether a side factor or an attenuation, scaled by 100 (0..200), is a
// multiple of 25, so that the factor itself is a multiple of 1/4. The
// product r * 0.04 is an integer exactly when r is such a multiple (for
// r = 25k the error of 0.04 is far below half an ulp of k).
ORVIK_VECTOR_INLINE v4l exactfactor(v4d r) {
  const v4d m = r * splat(0.04);
  return m == roundeven4(m);
}

// The rounded quotient, and the lanes that must take the rule's evaluation:
// within the margin of a half, unless their weights are exact.
ORVIK_VECTOR_INLINE v4d rounded(v4d num, v4d den, v4l exact, v4l& tie) {
  const v4d q = num / den, r = roundeven4(q), off = q - r;
  tie |= ~((off < splat(0.5 - tiemargin)) & (off > splat(tiemargin - 0.5))) & ~exact;
  return r;
}

// Side factors of codes, scaled by 100: left (or upper) and right (or lower).
struct Sides4 {
  v4d low, high;
};
ORVIK_VECTOR_INLINE Sides4 sides4(v4d code) { return {splat(100) + code, splat(100) - code}; }

// Rows y .. y + 7 (y even) of column x: the estimates of its four red or blue
// sites (rows 2j + p, p = x & 1, j = y / 2 .. y / 2 + 3) and of its four green
// sites (rows 2k + g, g = 1 - p, k likewise), all stencil cells in the plane.
ORVIK_VECTOR_INLINE void fillinterior(int x, const ColumnWindow& w) {
  const int p = x & 1, g = 1 - p;
  // At a green site 2k + g the rows above and below are 2(k + g - 1) + p and
  // 2(k + g) + p; at a red or blue site 2j + p they are 2(j - g) + g and
  // 2(j - g + 1) + g.
  const int up = g - 1, down = g;
  std::uint16_t* cells = rgb(x, 0);
  double* ratios = ratio(x, 0);
  const bool streaming = streamingratios();
  int y = 2;
  for (; y + 7 <= imgheight - 2; y += 8) {
    const int j = y / 2;
    // Green sites.
    const Sides4 gh = sides4(at(w.c(x, 0, g) + j)), gv = sides4(at(w.c(x, 1, g) + j));
    const v4l greenzero = exactfactor(gh.low) & exactfactor(gv.low);
    v4l greenstrange = (gh.low < splat(0)) | (gh.high < splat(0)) | (gv.low < splat(0)) | (gv.high < splat(0));
    // interph, from the vertical codes of the rows between.
    const double *vx = w.c(x, 1, p) + j, *vl = w.c(x - 1, 1, p) + j, *vr = w.c(x + 1, 1, p) + j;
    const v4d a3 = attenuation(at(vx + down), at(vr + down)), a4 = attenuation(at(vx + up), at(vr + up));
    const v4d a5 = attenuation(at(vx + down), at(vl + down)), a6 = attenuation(at(vx + up), at(vl + up));
    const double *sl = w.s(x - 1, g) + j, *sr = w.s(x + 1, g) + j;
    const v4d h1 = gh.low * splat(2e4), h2 = gh.high * splat(2e4), h3 = gh.high * gv.high * a3,
              h4 = gh.high * gv.low * a4, h5 = gh.low * gv.high * a5, h6 = gh.low * gv.low * a6;
    v4l htie = greenstrange;
    const v4d alongq = rounded(at(sl) * h1 + at(sr) * h2 + at(sr + 1) * h3 + at(sr - 1) * h4 + at(sl + 1) * h5 +
                                  at(sl - 1) * h6,
                              h1 + h2 + h3 + h4 + h5 + h6,
                              greenzero & exactfactor(a3) & exactfactor(a4) & exactfactor(a5) & exactfactor(a6), htie);
    // interpv, from the horizontal codes of the columns between.
    const double *hl = w.c(x - 1, 0, g) + j, *hr = w.c(x + 1, 0, g) + j;
    const double *hlp = w.c(x - 1, 0, p) + j, *hrp = w.c(x + 1, 0, p) + j;
    const v4d b3 = attenuation(at(hr), at(hrp + up)), b4 = attenuation(at(hl), at(hlp + up));
    const v4d b5 = attenuation(at(hr), at(hrp + down)), b6 = attenuation(at(hl), at(hlp + down));
    const double *sc = w.s(x, p) + j, *sl2 = w.s(x - 2, p) + j, *sr2 = w.s(x + 2, p) + j;
    const v4d u1 = gv.low * splat(2e4), u2 = gv.high * splat(2e4), u3 = gv.low * gh.high * b3,
              u4 = gv.low * gh.low * b4, u5 = gv.high * gh.high * b5, u6 = gv.high * gh.low * b6;
    v4l vtie = greenstrange;
    const v4d acrossq = rounded(at(sc + up) * u1 + at(sc + down) * u2 + at(sr2 + down) * u5 + at(sr2 + up) * u3 +
                                   at(sl2 + down) * u6 + at(sl2 + up) * u4,
                               u1 + u2 + u3 + u4 + u5 + u6,
                               greenzero & exactfactor(b3) & exactfactor(b4) & exactfactor(b5) & exactfactor(b6), vtie);
    // Red and blue sites: the diagonal estimate, scaled by 1e4.
    const Sides4 dh = sides4(at(w.c(x, 0, p) + j)), dv = sides4(at(w.c(x, 1, p) + j));
    v4l dtie = (dh.low < splat(0)) | (dh.high < splat(0)) | (dv.low < splat(0)) | (dv.high < splat(0));
    const double *dl = w.s(x - 1, g) + j - g, *dr = w.s(x + 1, g) + j - g;
    const v4d t1 = at(dl) * (dh.low * dv.low), t2 = at(dr + 1) * (dh.high * dv.high);
    const v4d t3 = at(dr) * (dh.high * dv.low), t4 = at(dl + 1) * (dh.low * dv.high);
    const v4d diagonalq = rounded(((t1 + t2) + t3) + t4, splat(4e4), exactfactor(dh.low) & exactfactor(dv.low), dtie);
    const v4d own = at(sc);
    // Lanes that take the rules' evaluation may hold anything (with codes
    // beyond -100..100 even NaN); zeroed, so that every conversion below is
    // of a value in range.
    const v4d along = htie != 0 ? splat(0) : alongq, across = vtie != 0 ? splat(0) : acrossq;
    const v4d diagonal4 = dtie != 0 ? splat(0) : diagonalq;
    // Red and blue of the four red or blue sites and of the four green ones.
    const v4d rbred = p ? diagonal4 : own, rbblue = p ? own : diagonal4;
    const v4d gred = g ? across : along, gblue = g ? along : across;  // green rows are odd when g is 1
    // Rows y .. y + 7 in order: lanes of the red or blue sites first when p is 0.
    const v4d first = p ? gred : rbred, second = p ? rbred : gred;
    const v4d firstb = p ? gblue : rbblue, secondb = p ? rbblue : gblue;
    const v4d red0 = __builtin_shufflevector(first, second, 0, 4, 1, 5);
    const v4d red1 = __builtin_shufflevector(first, second, 2, 6, 3, 7);
    const v4d blue0 = __builtin_shufflevector(firstb, secondb, 0, 4, 1, 5);
    const v4d blue1 = __builtin_shufflevector(firstb, secondb, 2, 6, 3, 7);
    std::uint16_t* cell = cells + 3 * y;
    Cells8 k = loadcells8(cell);
    v4d green0, green1;
    greens8(k, green0, green1);
    putredblue(k, low16bits8(red0, red1), low16bits8(blue0, blue1));
    storecells8(cell, k);
    const v4l greentie = htie | vtie;
    if (anylane(greentie | dtie)) {
      // Site by site: lane i of the red or blue sites is row y + 2i + p, of
      // the green ones row y + 2i + g.
      for (int i = 0; i < 4; ++i) {
        if (dtie[i]) fillsite<Inside, false>(x, y + 2 * i + p);
        if (greentie[i]) fillsite<Inside, false>(x, y + 2 * i + g);
      }
      storeratios4(ratios, y, channel4(cell, redidx), channel4(cell, greenidx), channel4(cell, blueidx), streaming);
      storeratios4(ratios, y + 4, channel4(cell + 12, redidx), channel4(cell + 12, greenidx),
                   channel4(cell + 12, blueidx), streaming);
      continue;
    }
    storeratios4(ratios, y, red0, green0, blue0, streaming);
    storeratios4(ratios, y + 4, red1, green1, blue1, streaming);
  }
  for (; y < imgheight - 1; ++y) fillsite<Inside, true>(x, y);
}

// One column. Stencils reach two cells out, so only sites within two of the
// image border take the border reads. Inlined into each build of the sweep:
// the AVX2 build's three-operand forms of the same operations run 15% faster.
ORVIK_VECTOR_INLINE void fillborders(int x, bool interior) {
  if (!interior) {
    for (int y = 0; y < imgheight; ++y) fillsite<Border>(x, y);
    return;
  }
  fillsite<Border>(x, 0);
  fillsite<Border>(x, 1);
  fillsite<Border>(x, imgheight - 1);
}

// Columns [first, last), moving the window of converted columns along; each
// column's sweep is a call of the build's own (Build::interior, ::borders).
template <class Build>
ORVIK_VECTOR_INLINE void fillcolumns(int first, int last) {
  ColumnWindow w;
  const int lo = std::max(first, 2), hi = std::min(last, imgwidth - 1);  // interior columns
  for (int x = lo - 2; x < lo + 2 && lo < hi; ++x) w.loadsamples(x);
  for (int x = lo - 1; x < lo + 1 && lo < hi; ++x) w.loadcodes(x);
  for (int x = first; x < last; ++x) {
    const bool interior = x >= lo && x < hi;
    if (interior) {
      w.loadsamples(x + 2);
      w.loadcodes(x + 1);
      Build::interior(x, w);
    }
    Build::borders(x, interior);
  }
}

// The sweep built for the baseline instruction set and for AVX2: the same
// source, every vector helper inlined, so that no vector crosses between the
// two. A column's sweep stays a call of its own: inlined into the column loop
// it ran 4-8% slower.
#if defined(__x86_64__) || defined(__i386__)
#define ORVIK_AVX2 gnu::target("avx2"),
#else
#define ORVIK_AVX2
#endif
struct Baseline {
  [[gnu::noinline]] static void interior(int x, const ColumnWindow& w) { fillinterior(x, w); }
  [[gnu::noinline]] static void borders(int x, bool interior) { fillborders(x, interior); }
};
struct Avx2 {
  [[ORVIK_AVX2 gnu::noinline]] static void interior(int x, const ColumnWindow& w) { fillinterior(x, w); }
  [[ORVIK_AVX2 gnu::noinline]] static void borders(int x, bool interior) { fillborders(x, interior); }
};
void fillcolumnsbaseline(int first, int last) { fillcolumns<Baseline>(first, last); }
[[ORVIK_AVX2]] void fillcolumnsavx2(int first, int last) { fillcolumns<Avx2>(first, last); }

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

bool rbavx2available() { return cpuhasavx2(); }

// Reads ccdplane, pairplane and the site's own green, writes only red, blue
// and the ratios: the sweep runs down the columns on all workers. The columns
// go out in blocks to whichever worker is free, so that on a busy machine a
// worker that the system holds back delays one block, not a share of the
// image.
void rbinterp(Rbcode code) {
  // Without AVX2 the plain rules run: the baseline build's 32-byte vectors
  // compile to scalar code there, which takes about three times as long.
  if (code == Rbcode::automatic) code = rbavx2available() ? Rbcode::avx2 : Rbcode::plain;
  if (code == Rbcode::avx2 && !rbavx2available()) code = Rbcode::baseline;
  void (*const sweep)(int, int) = code == Rbcode::plain    ? fillcolumnsplain
                                  : code == Rbcode::avx2 ? fillcolumnsavx2
                                                         : fillcolumnsbaseline;
  parallelblocks(0, imgwidth, 24, [sweep](int first, int last) {
    sweep(first, last);
    _mm_sfence();  // the streamed ratios are visible before the pass returns
  });
}

}  // namespace orvik
