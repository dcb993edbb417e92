#include "reconstruct/edgeprofile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "image/parallel.h"
#include "image/planes.h"
#include "reconstruct/border.h"
#include "reconstruct/roundeven.h"
#include "reconstruct/vectors.h"

namespace orvik {

namespace {

// Clamped before the conversion: a quotient can lie far outside the int range.
std::int32_t roundcode(double v) { return std::int32_t(roundeven(std::clamp(v, -100.0, 100.0))); }

// The rectangle that holds codes, and the part of it the refinement covers.
constexpr int firstcol = 2, lastcol = imgwidth - 3, firstrow = 2, lastrow = imgheight - 2;
constexpr int firstrefinedcol = 3, firstrefinedrow = 3, lastrefinedrow = imgheight - 3;

}  // namespace

std::int32_t crossedgecode(int a, int b, int p, int q) {
  const int d = b - a;
  const int s = a + b;
  const double f = s == 0 ? 0.0 : double(s - (p + q)) / double(s);
  return roundcode(f * d);
}

std::int32_t crossedge(int x, int y, int dir) {
  const int l = ccdsample(x - 1, y), r = ccdsample(x + 1, y);
  const int u = ccdsample(x, y - 1), d = ccdsample(x, y + 1);
  return dir == 0 ? crossedgecode(l, r, u, d) : crossedgecode(u, d, l, r);
}

EdgeResult lineedgeline(int vm2, int vm1, int v0, int v1, int v2) {
  const double m = v1 / 2.0 + vm1;
  if (m == 0) return {};
  const double sl = v0 / 2.0 + vm2;
  const double sr = v0 / 2.0 + v2;
  const double t = vm1 / m - v1 / m;
  const double lt = sl == 0 ? 0.0 : (vm2 / sl - v0 / sl) - t;
  const double rt = sr == 0 ? 0.0 : (v0 / sr - v2 / sr) - t;
  const double g = (v1 - vm1) / m;
  EdgeResult e;
  e.code = roundcode(g * (lt - rt) * 200);
  e.strength = std::min(m, e.code > 0 ? sl : sr);
  return e;
}

EdgeResult lineedge(int x, int y, int dir) {
  if (dir == 0)
    return lineedgeline(ccdsample(x - 2, y), ccdsample(x - 1, y), ccdsample(x, y), ccdsample(x + 1, y),
                        ccdsample(x + 2, y));
  return lineedgeline(ccdsample(x, y - 2), ccdsample(x, y - 1), ccdsample(x, y), ccdsample(x, y + 1),
                      ccdsample(x, y + 2));
}

namespace {

// The refinement by a form with one division instead of seven, exact by a
// filter.
//
// With the doubled sums m2 = v1 + 2 v(-1), sl2 = v0 + 2 v(-2), sr2 = v0 + 2 v2
// (M, SL, SR times 2), the middle term T cancels from Lt - Rt, and the value
// that is rounded to the code is, in exact arithmetic,
//   Q = 800 (v1 - v(-1)) ((v(-2) - v0) sr2 - (v0 - v2) sl2) / (m2 sl2 sr2).
//
// The rule's own evaluation stays close to Q: every quotient in it has a
// non-negative numerator no larger than twice its denominator (v(-1)/M <= 1,
// v1/M <= 2, and so on), so T, Lt and Rt are at most 2, 3 and 3 in size;
// bounding each rounding by u times its operands (u = 2^-53) gives at most 5u
// on T, 14u on Lt and Rt, 34u on Lt - Rt, 2u on G, 92u on their product and
// 200 * 92u + 100u on the value before it is rounded: below 2.1e-12 wherever
// that value lies within -100..100.
//
// Two evaluations of Q filter it:
// - Ten-bit samples (every one of the five below 1024), eight lines in float
//   lanes: m2, sl2, sr2 are below 3072, (v(-2) - v0) sr2 and (v0 - v2) sl2
//   and their difference below 2^23, m2 sl2 below 2^24, and 800 (v1 - v(-1))
//   below 2^20, so all of these are exact; the numerator's last product,
//   the product with sr2 and the quotient round once each, so the lane
//   value q is within (1 + w)^2 / (1 - w) - 1 < 3.01 w of Q relatively (w =
//   2^-24): below 1.9e-5 wherever |Q| <= 101 (beyond that q and the rule
//   both clamp to 100 in size). refinelanes tests the margin its own way.
// - Any other line, four lines in double lanes: numerator (below 1.8e15) and
//   denominator (below 7.7e15) are exact, so q is within 2.2 u |Q| of Q.
// Where q lies farther than the margin (2^-14 and 2^-30; both exceed the two
// bounds added) from a rounding boundary (the halves between -99.5 and 99.5),
// q and the rule round to the same code. Lanes nearer a boundary, or with SL
// or SR 0 (where the rule drops a term instead, and q is 0 / 0), are
// recomputed by lineedgeline: a few hundred of the eight million lines on the
// benchmark's mosaics.
constexpr double tiemargin = 1.0 / (1 << 30);
constexpr float tiemarginf = 1.0f / (1 << 14);

// The refined code of a line where it is strong, else this mark (which no
// code takes, clamped or not).
constexpr std::int16_t notstrong = 0x7fff;

// The float sweeps in lanes of L: eight (32-byte vectors) where AVX2 runs,
// else four (16-byte vectors, which the baseline instruction set compares and
// selects in vector code). Every lane performs the same operations either way.
struct Lanes8 {
  typedef v8f F;
  typedef v8i I;
  typedef v8s S;
  typedef v8us U;
  typedef v16s MS;  // the code merge's lanes: rows per step
  static constexpr int width = 8, mergewidth = 16;
  ORVIK_VECTOR_INLINE static I everysecond(const std::uint16_t* p) { return everysecond8(p); }
  ORVIK_VECTOR_INLINE static bool any(I m) { return anylane8(m); }
  // Eight u16 from p widened, as the interleave with zeros: one instruction,
  // where the generic conversion compiles to five.
  ORVIK_VECTOR_INLINE static I widen(const std::uint16_t* p) {
    U v;
    std::memcpy(&v, p, sizeof v);
    const v16us w = __builtin_shufflevector(v, U{}, 0, 8, 1, 8, 2, 8, 3, 8, 4, 8, 5, 8, 6, 8, 7, 8);
    I r;
    std::memcpy(&r, &w, sizeof r);
    return r;
  }
};
struct Lanes4 {
  typedef v4f F;
  typedef v4i I;
  typedef v4s S;
  typedef v4us U;
  typedef v8s MS;
  static constexpr int width = 4, mergewidth = 8;
  ORVIK_VECTOR_INLINE static I everysecond(const std::uint16_t* p) { return everysecond4(p); }
  ORVIK_VECTOR_INLINE static bool any(I m) { return anylane4(m); }
  ORVIK_VECTOR_INLINE static I widen(const std::uint16_t* p) {
    U v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_convertvector(v, I);
  }
};

template <class L>
ORVIK_VECTOR_INLINE typename L::F tofloat(typename L::I v) {
  return __builtin_convertvector(v, typename L::F);
}
template <class F>
ORVIK_VECTOR_INLINE F loadf(const float* p) {
  F v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The lanes of q that lie within the margin of a rounding boundary, or are
// NaN, given r = roundevenf(q): |q - r| by clearing the sign bit.
template <class L>
ORVIK_VECTOR_INLINE typename L::I nearahalf(typename L::F q, typename L::F r) {
  const typename L::F off = q - r;
  typename L::I bits;
  std::memcpy(&bits, &off, sizeof off);
  bits &= 0x7fffffff;
  typename L::F distance;
  std::memcpy(&distance, &bits, sizeof distance);
  return ~(distance <= splatf<typename L::F>(0.5f - tiemarginf));
}

// A line whose strength cannot exceed 100 (the smaller of M and SL or SR, so
// M <= 100, or SL and SR both <= 100) is not strong.

// Refined codes (or notstrong) of four lines v(-2) .. v(2) into rows y .. y +
// 3, in double lanes.
ORVIK_VECTOR_INLINE void refine4(std::int16_t* refined, int y, v4d vm2, v4d vm1, v4d v0, v4d v1, v4d v2) {
  const v4d m2 = v1 + (vm1 + vm1), sl2 = v0 + (vm2 + vm2), sr2 = v0 + (v2 + v2);
  const v4d limit = splat(200);  // 100, doubled
  const v4l matters = (m2 > limit) & ((sl2 > limit) | (sr2 > limit));
  if (!anylane(matters)) {
    store16bits4(refined + y, splat(notstrong));
    return;
  }
  const v4d num = (v1 - vm1) * ((vm2 - v0) * sr2 - (v0 - v2) * sl2);
  const v4d den = (m2 * sl2) * sr2;
  const v4d q = clamp4((num / den) * splat(800), -100, 100);
  const v4d r = roundeven4(q);
  const v4d off = q - r;
  // NaN (SL or SR 0) fails both comparisons and counts as near.
  const v4l near = matters & ~((off <= splat(0.5 - tiemargin)) & (off >= splat(tiemargin - 0.5)));
  const v4l strong = matters & ~near & ((r > splat(0) ? sl2 : sr2) > limit);
  store16bits4(refined + y, strong != 0 ? r : splat(notstrong));
  if (!anylane(near)) return;
  for (int i = 0; i < 4; ++i)
    if (near[i]) {
      const EdgeResult e = lineedgeline(int(vm2[i]), int(vm1[i]), int(v0[i]), int(v1[i]), int(v2[i]));
      refined[y + i] = std::int16_t(e.strength > 100 ? e.code : notstrong);
    }
}

// The same for a lane's worth of lines of ten-bit samples into rows y ..,
// in float lanes. Lanes that lie near a boundary are left to the caller:
// their bits are set in the result.
//
// The code is not clamped here but where the merge reads it: |v1 - v(-1)|
// <= m2, (v(-2) - v0) / sl2 lies in -1..1/2 and (v0 - v2) / sr2 in
// -1/2..1, so |Q| <= 1600 and q stays far inside the range where adding
// 1.5 * 2^23 rounds it to an integer (halves to even) held in the low
// mantissa bits.
//
// Near a boundary: the lane rounds both q - m and q + m (m = tiemarginf) to
// integers. Where |q| < 101 each of the two sums is within 2^-18 of its
// exact value, so they lie more than 5.7e-5 below and above q: beyond the
// bound on |q - Q| (1.9e-5) plus the rule's error (2.1e-12). Where the two
// round to the same integer no half lies between them, so the rule's value,
// which lies between them, rounds to that integer as well; the others are
// near. Where |q| >= 101 the rule's value exceeds 100.5 in size too, and
// both clamp to the same code whatever the test says. NaN (SL or SR 0)
// gives NaN sums, which never compare equal.
template <class L, class F = typename L::F, class I = typename L::I>
ORVIK_VECTOR_INLINE I refinelanes(I& near, F vm2, F vm1, F v0, F v1, F v2, F twicevm2, F twicevm1, F twicev2) {
  const F m2 = v1 + twicevm1, sl2 = v0 + twicevm2, sr2 = v0 + twicev2;
  const F limit = splatf<F>(200);
  const F num = ((v1 - vm1) * splatf<F>(800)) * ((vm2 - v0) * sr2 - (v0 - v2) * sl2);
  const F den = (m2 * sl2) * sr2;
  const F q = num / den;
  const F shift = splatf<F>(12582912.0f);
  const F below = (q - splatf<F>(tiemarginf)) + shift, above = (q + splatf<F>(tiemarginf)) + shift;
  const I wide = m2 > limit;
  near = wide & (below != above);
  // Where the lane is not near, the code is positive exactly when q > 1/2.
  // Near lanes are written again by the caller.
  const I strong = wide & ((q > splatf<F>(0.5f) ? sl2 : sr2) > limit);
  I bits;
  std::memcpy(&bits, &below, sizeof bits);
  // The low 16 bits of the sum's bits are the code (1.5 * 2^23 has none);
  // storerefined keeps just those.
  return strong != 0 ? bits : I{} + notstrong;
}

// The low 16 bits of the lanes of h and v into rows y .. of refined[0] and
// refined[1], by one shuffle of both.
template <class L>
ORVIK_VECTOR_INLINE void storerefined(std::int16_t (*refined)[imgheight], int y, typename L::I h, typename L::I v) {
  typename L::MS hs, vs, both;
  std::memcpy(&hs, &h, sizeof hs);
  std::memcpy(&vs, &v, sizeof vs);
  if constexpr (L::width == 8)
    both = __builtin_shufflevector(hs, vs, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  else
    both = __builtin_shufflevector(hs, vs, 0, 2, 4, 6, 8, 10, 12, 14);
  std::memcpy(refined[0] + y, &both, sizeof both / 2);
  std::memcpy(refined[1] + y, reinterpret_cast<const char*>(&both) + sizeof both / 2, sizeof both / 2);
}

ORVIK_VECTOR_INLINE std::int16_t refinedline(float vm2, float vm1, float v0, float v1, float v2) {
  const EdgeResult e = lineedgeline(int(vm2), int(vm1), int(v0), int(v1), int(v2));
  return std::int16_t(e.strength > 100 ? e.code : notstrong);
}

// Sensor columns x - 2 .. x + 2 as floats (exact: samples are u16) and
// doubled, each converted once as the sweep moves right, and whether each
// holds a sample above 1023.
struct SampleWindow {
  alignas(32) float columns[5][planeheight + 7];
  alignas(32) float twice[5][planeheight + 7];
  bool wide[5];
  const float* s(int x) const { return columns[(x + 10) % 5]; }
  const float* doubled(int x) const { return twice[(x + 10) % 5]; }
  bool widecolumn(int x) const { return wide[(x + 10) % 5]; }
  template <class L>
  void load(int x);
};

template <class L>
ORVIK_VECTOR_INLINE void SampleWindow::load(int x) {
  const std::uint16_t* in = &ccd(x, 0);
  float* out = columns[(x + 10) % 5];
  float* outtwice = twice[(x + 10) % 5];
  typename L::I any{};
  int y = 0;
  for (; y + L::width <= planeheight; y += L::width) {
    const typename L::I v = L::widen(in + y);
    any |= v;
    const typename L::F f = tofloat<L>(v);
    const typename L::F f2 = f + f;
    std::memcpy(out + y, &f, sizeof f);
    std::memcpy(outtwice + y, &f2, sizeof f2);
  }
  std::uint16_t rest = 0;
  for (; y < planeheight; ++y) {
    rest |= in[y];
    out[y] = in[y];
    outtwice[y] = 2.0f * in[y];
  }
  for (int i = 0; i < L::width; ++i) rest |= any[i];
  wide[(x + 10) % 5] = rest >= 1024;
}

ORVIK_VECTOR_INLINE v4d atf(const float* p) {
  v4f v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_convertvector(v, v4d);
}
// The refinement of column x (3..2373) for rows 3..1725: refined[dir][y].
template <class L>
ORVIK_VECTOR_INLINE void refinecolumn(int x, const SampleWindow& w, std::int16_t (*refined)[imgheight]) {
  typedef typename L::F F;
  typedef typename L::I I;
  const float *c[5], *t[5];
  bool tenbit = true;
  for (int k = -2; k <= 2; ++k) {
    c[k + 2] = w.s(x + k);
    t[k + 2] = w.doubled(x + k);
    tenbit = tenbit && !w.widecolumn(x + k);
  }
  const float *mid = c[2], *tmid = t[2];
  int y = firstrefinedrow;
  if (!tenbit) {
    for (; y + 3 <= lastrefinedrow; y += 4) {
      refine4(refined[0], y, atf(c[0] + y), atf(c[1] + y), atf(mid + y), atf(c[3] + y), atf(c[4] + y));
      refine4(refined[1], y, atf(mid + y - 2), atf(mid + y - 1), atf(mid + y), atf(mid + y + 1), atf(mid + y + 2));
    }
  } else {
    // The lanes near a boundary are marked and recomputed after the column:
    // a test per step, whose answer waits for the division, cost more than
    // the rare lanes themselves.
    constexpr int steps = (lastrefinedrow - firstrefinedrow + 1) / L::width;
    I nearh[steps], nearv[steps], anynear{};
    for (int k = 0; k < steps; ++k, y += L::width) {
      const F v0 = loadf<F>(mid + y);
      const I h = refinelanes<L>(nearh[k], loadf<F>(c[0] + y), loadf<F>(c[1] + y), v0, loadf<F>(c[3] + y),
                                 loadf<F>(c[4] + y), loadf<F>(t[0] + y), loadf<F>(t[1] + y), loadf<F>(t[4] + y));
      const I v = refinelanes<L>(nearv[k], loadf<F>(mid + y - 2), loadf<F>(mid + y - 1), v0,
                                 loadf<F>(mid + y + 1), loadf<F>(mid + y + 2), loadf<F>(tmid + y - 2),
                                 loadf<F>(tmid + y - 1), loadf<F>(tmid + y + 2));
      storerefined<L>(refined, y, h, v);
      anynear |= nearh[k] | nearv[k];
    }
    if (L::any(anynear))
      for (int k = 0; k < steps; ++k) {
        if (!L::any(nearh[k] | nearv[k])) continue;
        for (int i = 0; i < L::width; ++i) {
          const int r = firstrefinedrow + k * L::width + i;
          if (nearh[k][i]) refined[0][r] = refinedline(c[0][r], c[1][r], mid[r], c[3][r], c[4][r]);
          if (nearv[k][i]) refined[1][r] = refinedline(mid[r - 2], mid[r - 1], mid[r], mid[r + 1], mid[r + 2]);
        }
      }
  }
  for (; y <= lastrefinedrow; ++y) {
    refined[0][y] = refinedline(c[0][y], c[1][y], mid[y], c[3][y], c[4][y]);
    refined[1][y] = refinedline(mid[y - 2], mid[y - 1], mid[y], mid[y + 1], mid[y + 2]);
  }
}

// crossedgecode on eight sites in float lanes. Sums and differences of u16
// samples are below 2^18, so d, s and s - (p + q) are exact; the quotient and
// the product round once each, so the lane value lies within 2.01 w |X| of
// the exact X = d (s - (p + q)) / s (w = 2^-24), below 2.1e-5 where |X| <=
// 101, and the rule's doubles within 2.3e-14. Lanes farther than 2^-14 from a
// rounding boundary therefore round like the rule; the others are marked in
// near and recomputed by the rule's operations in double lanes.
template <class L, class F = typename L::F>
ORVIK_VECTOR_INLINE F crosscodes(F a, F b, F p, F q, typename L::I& near) {
  const F d = b - a, sum = a + b;
  const F f = sum == splatf<F>(0) ? splatf<F>(0) : (sum - (p + q)) / sum;
  const F v = clampf(f * d, -100, 100);
  const F r = roundevenf(v);
  near = nearahalf<L>(v, r);
  return r;
}

// crossedgecode on four sites in double lanes: the rule's own operations
// (integer sums, one division and one product in doubles, the clamp, halves
// to even), so every lane gives the rule's code whatever its value.
ORVIK_VECTOR_INLINE v4i crossrule4(v4i a, v4i b, v4i p, v4i q) {
  const v4i s = a + b;
  const v4d d = __builtin_convertvector(b - a, v4d), sd = __builtin_convertvector(s, v4d),
            n = __builtin_convertvector(s - (p + q), v4d);
  const v4l zero = __builtin_convertvector(s == 0, v4l);
  const v4d f = zero != 0 ? splat(0) : n / sd;
  return __builtin_convertvector(roundeven4(clamp4(f * d, -100, 100)), v4i);
}
template <class L, class I = typename L::I>
ORVIK_VECTOR_INLINE I crossrule(I a, I b, I p, I q) {
  if constexpr (L::width == 4) {
    return crossrule4(a, b, p, q);
  } else {
    const auto low = [](v8i v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3); };
    const auto high = [](v8i v) { return __builtin_shufflevector(v, v, 4, 5, 6, 7); };
    const v4i lo = crossrule4(low(a), low(b), low(p), low(q)), hi = crossrule4(high(a), high(b), high(p), high(q));
    return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
  }
}

// Codes in -128..127 (in 32-bit lanes) as the 16-bit values of every second
// row from p, with 0 in the rows between: code, 0, code, 0, ...
template <class L>
ORVIK_VECTOR_INLINE void storeeverysecond(std::int16_t* p, typename L::I codes) {
  codes &= 0xffff;
  std::memcpy(p, &codes, sizeof codes);
}

// Cross codes of column x for both directions at the red and blue sites of
// the rectangle, 0 in the rows between, in rows 1 and 1727 and in columns
// outside the rectangle, which hold no codes. They are kept in 16 bits so
// that the merge reads them without widening. Only the red and blue sites of the column (every
// second row) are computed: the codes at green sites are never read, and
// each costs a division.
template <class L>
ORVIK_VECTOR_INLINE void crosscolumn(int x, std::int16_t (*cross)[imgheight]) {
  typedef typename L::F F;
  typedef typename L::I I;
  if (x < firstcol || x > lastcol) {
    std::memset(cross, 0, sizeof(std::int16_t) * 2 * imgheight);
    return;
  }
  const std::uint16_t *l = &ccd(x - 1, 0), *c = &ccd(x, 0), *r = &ccd(x + 1, 0);
  const int first = firstrow + ((x + firstrow) & 1);
  // The lanes' sites span twice as many rows; the lower neighbours' read
  // ends at most at the spare row. Lanes near a boundary are marked and
  // recomputed after the column, as in refinecolumn.
  constexpr int span = 2 * L::width, maxsteps = (lastrow - firstrow) / span + 1;
  const int steps = (lastrow - (span - 2) - first) / span + 1;
  I near[maxsteps][2], anynear{};
  // The steps write every row from first to the last step's end; the rest
  // is cleared.
  const int stepsend = first + steps * span;
  for (int d = 0; d < 2; ++d) {
    std::memset(cross[d], 0, sizeof(std::int16_t) * first);
    std::memset(cross[d] + stepsend, 0, sizeof(std::int16_t) * (imgheight - stepsend));
  }
  int y = first;
  for (int k = 0; k < steps; ++k, y += span) {
    const F lv = tofloat<L>(L::everysecond(l + y)), rv = tofloat<L>(L::everysecond(r + y)),
            uv = tofloat<L>(L::everysecond(c + y - 1)), dv = tofloat<L>(L::everysecond(c + y + 1));
    storeeverysecond<L>(cross[0] + y, __builtin_convertvector(crosscodes<L>(lv, rv, uv, dv, near[k][0]), I));
    storeeverysecond<L>(cross[1] + y, __builtin_convertvector(crosscodes<L>(uv, dv, lv, rv, near[k][1]), I));
    anynear |= near[k][0] | near[k][1];
  }
  if (L::any(anynear))
    for (int k = 0; k < steps; ++k) {
      if (!L::any(near[k][0] | near[k][1])) continue;
      const int s = first + k * span;
      const I lv = L::everysecond(l + s), rv = L::everysecond(r + s), uv = L::everysecond(c + s - 1),
              dv = L::everysecond(c + s + 1);
      storeeverysecond<L>(cross[0] + s, crossrule<L>(lv, rv, uv, dv));
      storeeverysecond<L>(cross[1] + s, crossrule<L>(uv, dv, lv, rv));
    }
  for (; y <= lastrow; y += 2) {
    cross[0][y] = std::int16_t(crossedgecode(l[y], r[y], c[y - 1], c[y + 1]));
    cross[1][y] = std::int16_t(crossedgecode(c[y - 1], c[y + 1], l[y], r[y]));
  }
}

template <class L>
ORVIK_VECTOR_INLINE typename L::MS loadcodes(const std::int16_t* p) {
  typename L::MS v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class MS>
ORVIK_VECTOR_INLINE MS clampcode(MS c) {
  c = c > 100 ? MS{} + 100 : c;
  return c < -100 ? MS{} - 100 : c;
}

// Half of a sum of two codes, truncated toward zero like the scalar division.
template <class MS>
ORVIK_VECTOR_INLINE MS halftowardzero(MS s) {
  return (s - (s >> 15)) >> 1;
}

// The codes of column x for rows y .. y + L::mergewidth - 1 from the cross
// codes of columns x - 1, x, x + 1 and the refinement of column x (step 3
// where strong, else step 1 at red and blue sites and step 2 at green ones),
// stored as cells: element 0 in the low byte of each 16-bit lane, element 1
// in the high.
template <class L>
ORVIK_VECTOR_INLINE void mergecodes(std::int8_t* cell, int x, int y, std::int16_t (*left)[imgheight],
                                    std::int16_t (*mid)[imgheight], std::int16_t (*right)[imgheight],
                                    std::int16_t (*refined)[imgheight]) {
  typedef typename L::MS MS;
  MS odd;
  if constexpr (L::mergewidth == 16)
    odd = MS{0, -1, 0, -1, 0, -1, 0, -1, 0, -1, 0, -1, 0, -1, 0, -1};
  else
    odd = MS{0, -1, 0, -1, 0, -1, 0, -1};
  const MS green = (x + y) & 1 ? ~odd : odd;
  const MS step2h = halftowardzero(loadcodes<L>(mid[0] + y - 1) + loadcodes<L>(mid[0] + y + 1));
  const MS step2v = halftowardzero(loadcodes<L>(left[1] + y) + loadcodes<L>(right[1] + y));
  const MS h = green != 0 ? step2h : loadcodes<L>(mid[0] + y);
  const MS v = green != 0 ? step2v : loadcodes<L>(mid[1] + y);
  const MS rh = loadcodes<L>(refined[0] + y), rv = loadcodes<L>(refined[1] + y);
  // The float lanes leave their codes unclamped.
  const MS hcode = rh != notstrong ? clampcode(rh) : h, vcode = rv != notstrong ? clampcode(rv) : v;
  const MS packed = (hcode & 0xff) | (vcode << 8);
  std::memcpy(cell + 2 * y, &packed, sizeof packed);
}

// Rows 2..1726 in blocks, the last block overlapping the one before.
template <class L>
ORVIK_VECTOR_INLINE void mergecolumn(int x, std::int16_t (*left)[imgheight], std::int16_t (*mid)[imgheight],
                                     std::int16_t (*right)[imgheight], std::int16_t (*refined)[imgheight]) {
  std::int8_t* cell = pair(x, 0);  // element d of row y at cell[2 * y + d]
  int y = firstrow;
  for (; y + L::mergewidth <= lastrow + 1; y += L::mergewidth) mergecodes<L>(cell, x, y, left, mid, right, refined);
  mergecodes<L>(cell, x, lastrow + 1 - L::mergewidth, left, mid, right, refined);
}

// The three steps (cross codes at red and blue sites, their means at green
// sites, the refinement) fold into one function of ccdplane per cell: a code
// is the refined one where lineedge is strong enough, and otherwise the cross
// code or the mean of the neighbours' cross codes. So every cell is
// independent, the sweep runs down the columns on all workers, and pairplane
// is never read back. Each worker keeps the cross codes of three columns.
//
// The columns go out in blocks to whichever worker is free: on a busy
// machine a worker that the system holds back then delays one block, not a
// fifteenth of the image.
constexpr int blockcolumns = 24;

template <class L>
ORVIK_VECTOR_INLINE void profilecolumns(int first, int last) {
  // Rows outside the refinement (2 and 1726, and every row of column 2) are
  // never strong.
  std::int16_t refined[2][imgheight];
  std::fill(&refined[0][0], &refined[0][0] + 2 * imgheight, notstrong);
  std::int16_t crossbuf[3][2][imgheight];
  std::int16_t(*left)[imgheight] = crossbuf[0];
  std::int16_t(*mid)[imgheight] = crossbuf[1];
  std::int16_t(*right)[imgheight] = crossbuf[2];
  crosscolumn<L>(first - 1, left);
  crosscolumn<L>(first, mid);
  SampleWindow w;
  for (int x = first - 2; x < first + 2; ++x) w.load<L>(x);
  for (int x = first; x < last; ++x) {
    crosscolumn<L>(x + 1, right);
    w.load<L>(x + 2);
    if (x >= firstrefinedcol) refinecolumn<L>(x, w, refined);
    mergecolumn<L>(x, left, mid, right, refined);
    std::int16_t(*spare)[imgheight] = left;
    left = mid;
    mid = right;
    right = spare;
  }
}

// The sweep built twice: for the baseline instruction set in 16-byte lanes,
// and for AVX2 in 32-byte ones.
void profilebaseline(int first, int last) { profilecolumns<Lanes4>(first, last); }
#if defined(__x86_64__)
[[gnu::target("avx2")]] void profileavx2(int first, int last) { profilecolumns<Lanes8>(first, last); }
#endif

std::atomic<Isa> chosenkernel{Isa::automatic};

}  // namespace

void useedgekernel(Isa k) { chosenkernel.store(k); }

void edgeprofile() {
  void (*sweep)(int, int) = profilebaseline;
#if defined(__x86_64__)
  if (isafor(chosenkernel.load()) == Isa::avx2) sweep = profileavx2;
#endif
  parallelblocks(firstcol, lastcol + 1, blockcolumns, sweep);
}

void lineedgecodes(int first, int xlast, int ylast) {
  // lineedge reads only ccdplane and each site writes only its own pair.
  parallelfor(first, xlast + 1, [=](int from, int to) {
    for (int x = from; x < to; ++x)
      for (int y = first; y <= ylast; ++y) {
        std::int8_t* c = pair(x, y);
        c[0] = std::int8_t(lineedge(x, y, 0).code);
        c[1] = std::int8_t(lineedge(x, y, 1).code);
      }
  });
}

}  // namespace orvik
