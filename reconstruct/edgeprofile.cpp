#include "reconstruct/edgeprofile.h"

#include <algorithm>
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

// The refinement, four lines at a time (one per lane), by a form with one
// division instead of seven; it is exact by a filter.
//
// With the doubled sums m2 = v1 + 2 v(-1), sl2 = v0 + 2 v(-2), sr2 = v0 + 2 v2
// (M, SL, SR times 2), the middle term T cancels from Lt - Rt, and the value
// that is rounded to the code is, in exact arithmetic,
//   Q = 800 (v1 - v(-1)) ((v(-2) - v0) sr2 - (v0 - v2) sl2) / (m2 sl2 sr2).
// For u16 samples the numerator (below 1.8e15) and the denominator (below
// 7.7e15) are integers below 2^53, so they are exact in doubles, and the lane
// value q = (num / den) * 800 is within 2.2 u |Q| of Q (u = 2^-53).
//
// The rule's own evaluation stays close to Q as well: every quotient in it
// has a non-negative numerator no larger than twice its denominator (v(-1)/M
// <= 1, v1/M <= 2, and so on), so T, Lt and Rt are at most 2, 3 and 3 in
// size; bounding each rounding by u times its operands gives at most 5u on T,
// 14u on Lt and Rt, 34u on Lt - Rt, 2u on G, 92u on their product and
// 200 * 92u + 100u on the value before it is rounded: below 2.1e-12 wherever
// that value lies within -100..100. So where q lies farther than 2^-30 from a
// rounding boundary (the halves between -99.5 and 99.5), both round to the
// same code. Lanes nearer a boundary, or with SL or SR 0 (where the rule
// drops a term instead, and q is 0 / 0), are recomputed by lineedgeline: a
// few dozen of the eight million lines on the benchmark's chart and random
// mosaics.
constexpr double tiemargin = 1.0 / (1 << 30);

// Sensor columns x - 2 .. x + 2 as doubles, each converted once as the sweep
// moves right.
struct SampleWindow {
  double columns[5][planeheight];
  const double* s(int x) const { return columns[(x + 10) % 5]; }
  void load(int x);
};

// A fixed count, so that the AVX2 clone converts eight values at a time.
ORVIK_VECTOR_CLONES void widencolumn(const std::uint16_t* in, double* out) {
  for (int y = 0; y < imgheight; ++y) out[y] = in[y];
  out[imgheight] = in[imgheight];
}
void SampleWindow::load(int x) { widencolumn(&ccd(x, 0), columns[(x + 10) % 5]); }

// Rows y, y + 2, y + 4, y + 6.
ORVIK_VECTOR_INLINE v4d everysecond(const double* p) { return __builtin_shufflevector(at(p), at(p + 4), 0, 2, 4, 6); }

// The refined code of a line where it is strong, else this mark.
constexpr std::int16_t notstrong = 127;

// Refined codes (or notstrong) of four lines v(-2) .. v(2) into rows y .. y +
// 3. A line whose strength cannot exceed 100 (the smaller of M and SL or SR,
// so M <= 100, or SL and SR both <= 100) is not strong.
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
  // SL = 0 means v(-2) = v0 = 0, and SR = 0 means v0 = v2 = 0; either makes
  // the numerator and the denominator 0, so q is NaN, which fails both
  // comparisons and counts as near.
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

// The refinement of column x (3..2373) for rows 3..1725: refined[dir][y].
ORVIK_VECTOR_CLONES void refinecolumn(int x, const SampleWindow& w, std::int16_t (*refined)[imgheight]) {
  const double* c[5];
  for (int k = -2; k <= 2; ++k) c[k + 2] = w.s(x + k);
  int y = firstrefinedrow;
  for (; y + 3 <= lastrefinedrow; y += 4) {
    refine4(refined[0], y, at(c[0] + y), at(c[1] + y), at(c[2] + y), at(c[3] + y), at(c[4] + y));
    const double* col = c[2] + y;
    refine4(refined[1], y, at(col - 2), at(col - 1), at(col), at(col + 1), at(col + 2));
  }
  for (; y <= lastrefinedrow; ++y) {
    const EdgeResult h = lineedgeline(int(c[0][y]), int(c[1][y]), int(c[2][y]), int(c[3][y]), int(c[4][y]));
    const EdgeResult v =
        lineedgeline(int(c[2][y - 2]), int(c[2][y - 1]), int(c[2][y]), int(c[2][y + 1]), int(c[2][y + 2]));
    refined[0][y] = std::int16_t(h.strength > 100 ? h.code : notstrong);
    refined[1][y] = std::int16_t(v.strength > 100 ? v.code : notstrong);
  }
}

// crossedgecode on four sites: the sums and differences are integers, exact
// in doubles, so the lanes give the scalar results.
ORVIK_VECTOR_INLINE v4d crosscode4(v4d a, v4d b, v4d p, v4d q) {
  const v4d d = b - a, sum = a + b;
  const v4d f = sum == splat(0) ? splat(0) : (sum - (p + q)) / sum;
  return roundeven4(clamp4(f * d, -100, 100));
}

// Cross codes of column x for both directions at the red and blue sites of
// the rectangle, 0 in rows 1 and 1727 and in columns outside the rectangle,
// which hold no codes. Only the red and blue sites of the column (every
// second row) are computed: the codes at green sites are never read, and
// each costs a division.
ORVIK_VECTOR_CLONES void crosscolumn(int x, const SampleWindow& w, std::int8_t (*cross)[imgheight]) {
  std::memset(cross, 0, sizeof(std::int8_t) * 2 * imgheight);
  if (x < firstcol || x > lastcol) return;
  const double *l = w.s(x - 1), *c = w.s(x), *r = w.s(x + 1);
  int y = firstrow + ((x + firstrow) & 1);
  for (; y + 6 <= lastrow; y += 8) {
    const v4d lv = everysecond(l + y), rv = everysecond(r + y), uv = everysecond(c + y - 1),
              dv = everysecond(c + y + 1);
    const v4i h = __builtin_convertvector(crosscode4(lv, rv, uv, dv), v4i);
    const v4i v = __builtin_convertvector(crosscode4(uv, dv, lv, rv), v4i);
    for (int i = 0; i < 4; ++i) {
      cross[0][y + 2 * i] = std::int8_t(h[i]);
      cross[1][y + 2 * i] = std::int8_t(v[i]);
    }
  }
  for (; y <= lastrow; y += 2) {
    cross[0][y] = std::int8_t(crossedgecode(int(l[y]), int(r[y]), int(c[y - 1]), int(c[y + 1])));
    cross[1][y] = std::int8_t(crossedgecode(int(c[y - 1]), int(c[y + 1]), int(l[y]), int(r[y])));
  }
}

ORVIK_VECTOR_INLINE v16s widen16(const std::int8_t* p) {
  v16c v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_convertvector(v, v16s);
}
ORVIK_VECTOR_INLINE v16s load16(const std::int16_t* p) {
  v16s v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Half of a sum of two codes, truncated toward zero like the scalar division.
ORVIK_VECTOR_INLINE v16s halftowardzero(v16s s) { return (s - (s >> 15)) >> 1; }

// The codes of column x for rows y .. y + 15 from the cross codes of columns
// x - 1, x, x + 1 and the refinement of column x (step 3 where strong, else
// step 1 at red and blue sites and step 2 at green ones), stored as sixteen
// cells: element 0 in the low byte of each 16-bit lane, element 1 in the high.
ORVIK_VECTOR_INLINE void merge16(std::int8_t* cell, int x, int y, std::int8_t (*left)[imgheight],
                                 std::int8_t (*mid)[imgheight], std::int8_t (*right)[imgheight],
                                 std::int16_t (*refined)[imgheight]) {
  const v16s odd = {0, -1, 0, -1, 0, -1, 0, -1, 0, -1, 0, -1, 0, -1, 0, -1};
  const v16s green = (x + y) & 1 ? ~odd : odd;
  const v16s step2h = halftowardzero(widen16(mid[0] + y - 1) + widen16(mid[0] + y + 1));
  const v16s step2v = halftowardzero(widen16(left[1] + y) + widen16(right[1] + y));
  const v16s h = green != 0 ? step2h : widen16(mid[0] + y);
  const v16s v = green != 0 ? step2v : widen16(mid[1] + y);
  const v16s rh = load16(refined[0] + y), rv = load16(refined[1] + y);
  const v16s hcode = rh != notstrong ? rh : h, vcode = rv != notstrong ? rv : v;
  const v16s packed = (hcode & 0xff) | (vcode << 8);
  std::memcpy(cell + 2 * y, &packed, sizeof packed);
}

// Rows 2..1726 in blocks of sixteen, the last block overlapping the one before.
ORVIK_VECTOR_CLONES void mergecolumn(int x, std::int8_t (*left)[imgheight], std::int8_t (*mid)[imgheight],
                                     std::int8_t (*right)[imgheight], std::int16_t (*refined)[imgheight]) {
  std::int8_t* cell = pair(x, 0);  // element d of row y at cell[2 * y + d]
  int y = firstrow;
  for (; y + 16 <= lastrow + 1; y += 16) merge16(cell, x, y, left, mid, right, refined);
  merge16(cell, x, lastrow + 1 - 16, left, mid, right, refined);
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

void profilecolumns(int first, int last) {
  // Rows outside the refinement (2 and 1726, and every row of column 2) are
  // never strong.
  std::int16_t refined[2][imgheight];
  std::fill(&refined[0][0], &refined[0][0] + 2 * imgheight, notstrong);
  std::int8_t crossbuf[3][2][imgheight];
  std::int8_t(*left)[imgheight] = crossbuf[0];
  std::int8_t(*mid)[imgheight] = crossbuf[1];
  std::int8_t(*right)[imgheight] = crossbuf[2];
  SampleWindow w;
  for (int x = first - 2; x < first + 2; ++x) w.load(x);
  crosscolumn(first - 1, w, left);
  crosscolumn(first, w, mid);
  for (int x = first; x < last; ++x) {
    w.load(x + 2);
    crosscolumn(x + 1, w, right);
    if (x >= firstrefinedcol) refinecolumn(x, w, refined);
    mergecolumn(x, left, mid, right, refined);
    std::int8_t(*spare)[imgheight] = left;
    left = mid;
    mid = right;
    right = spare;
  }
}

}  // namespace

void edgeprofile() {
  parallelblocks(firstcol, lastcol + 1, blockcolumns, profilecolumns);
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
