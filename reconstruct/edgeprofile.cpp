#include "reconstruct/edgeprofile.h"

// The 32-byte vectors below are passed only to always-inlined helpers: a call
// that is not inlined would pass them one way from an AVX2 clone and expect
// them another way in default code, so keep every vector-taking function
// always_inline (the note about the GCC 4.6 ABI change is silenced).
#pragma GCC diagnostic ignored "-Wpsabi"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/parallel.h"
#include "image/planes.h"
#include "reconstruct/border.h"
#include "reconstruct/roundeven.h"

namespace orvik {

namespace {

// Clamped before the conversion: a quotient can lie far outside the int range.
std::int32_t roundcode(double v) { return std::int32_t(roundeven(std::clamp(v, -100.0, 100.0))); }

// The rectangle that holds codes, and the part of it the refinement covers.
constexpr int firstcol = 2, lastcol = imgwidth - 3, firstrow = 2, lastrow = imgheight - 2;
constexpr int firstrefinedcol = 3, firstrefinedrow = 3, lastrefinedrow = imgheight - 3;

constexpr bool incoderect(int x, int y) {
  return x >= firstcol && x <= lastcol && y >= firstrow && y <= lastrow;
}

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

// Four lines at once, one per lane: the same operations as lineedgeline, in
// the same order, so every lane gives the scalar result bit for bit. Lanes
// whose M, SL or SR is 0 compute garbage that the selects then replace by the
// fallback values; the default floating-point environment masks the faults.
typedef double v4d __attribute__((vector_size(32)));

struct Lines4 {
  v4d code, strength;
};

[[gnu::always_inline]] inline Lines4 lineedge4(v4d vm2, v4d vm1, v4d v0, v4d v1, v4d v2) {
  const v4d zero = {0, 0, 0, 0}, half = {0.5, 0.5, 0.5, 0.5};
  const v4d hundred = {100, 100, 100, 100}, twohundred = {200, 200, 200, 200};
  const v4d shift = {6755399441055744.0, 6755399441055744.0, 6755399441055744.0, 6755399441055744.0};
  const v4d m = v1 * half + vm1;  // v / 2 is exactly v * 0.5
  const v4d sl = v0 * half + vm2;
  const v4d sr = v0 * half + v2;
  const v4d t = vm1 / m - v1 / m;
  const v4d lt = sl == zero ? zero : (vm2 / sl - v0 / sl) - t;
  const v4d rt = sr == zero ? zero : (v0 / sr - v2 / sr) - t;
  const v4d g = (v1 - vm1) / m;
  v4d r = g * (lt - rt) * twohundred;
  r = r > hundred ? hundred : r;
  r = r < -hundred ? -hundred : r;
  r = (r + shift) - shift;  // roundeven
  const v4d side = r > zero ? sl : sr;
  v4d strength = side < m ? side : m;
  r = m == zero ? zero : r;
  strength = m == zero ? zero : strength;
  return {r, strength};
}

// Whether any of four lines can reach a strength above 100: the strength is
// the smaller of M and SL or SR, so a line with M <= 100, or with SL and SR
// both <= 100, cannot, whatever its code. Dark areas skip the divisions.
[[gnu::always_inline]] inline bool maybestrong4(v4d vm2, v4d vm1, v4d v0, v4d v1, v4d v2) {
  const v4d half = {0.5, 0.5, 0.5, 0.5}, hundred = {100, 100, 100, 100};
  const v4d m = v1 * half + vm1, sl = v0 * half + vm2, sr = v0 * half + v2;
  const auto can = (m > hundred) & ((sl > hundred) | (sr > hundred));
  return (can[0] | can[1] | can[2] | can[3]) != 0;
}

[[gnu::always_inline]] inline v4d load4(const std::uint16_t* p) {
  return v4d{double(p[0]), double(p[1]), double(p[2]), double(p[3])};
}

// Four lines' codes and whether they are strong, into rows y .. y + 3.
[[gnu::always_inline]] inline void refine4(std::int8_t* code, bool* strong, int y, v4d vm2, v4d vm1, v4d v0,
                                           v4d v1, v4d v2) {
  if (!maybestrong4(vm2, vm1, v0, v1, v2)) {
    for (int i = 0; i < 4; ++i) code[y + i] = 0, strong[y + i] = false;
    return;
  }
  const Lines4 e = lineedge4(vm2, vm1, v0, v1, v2);
  for (int i = 0; i < 4; ++i) {
    code[y + i] = std::int8_t(std::int32_t(e.code[i]));
    strong[y + i] = e.strength[i] > 100;
  }
}

// The refinement of column x (3..2373) for rows 3..1725: code[dir][y], and
// strong[dir][y] where the strength is above 100. Built for AVX2 as well, and
// chosen at run time: a division of four doubles then costs about one.
[[gnu::target_clones("avx2", "default")]] void refinecolumn(int x, std::int8_t (*code)[imgheight],
                                                             bool (*strong)[imgheight]) {
  const std::uint16_t* c[5];
  for (int k = -2; k <= 2; ++k) c[k + 2] = &ccd(x + k, 0);
  int y = firstrefinedrow;
  for (; y + 3 <= lastrefinedrow; y += 4) {
    refine4(code[0], strong[0], y, load4(c[0] + y), load4(c[1] + y), load4(c[2] + y), load4(c[3] + y),
            load4(c[4] + y));
    const std::uint16_t* col = c[2] + y;
    refine4(code[1], strong[1], y, load4(col - 2), load4(col - 1), load4(col), load4(col + 1), load4(col + 2));
  }
  for (; y <= lastrefinedrow; ++y) {
    const EdgeResult h = lineedgeline(c[0][y], c[1][y], c[2][y], c[3][y], c[4][y]);
    const EdgeResult v = lineedgeline(c[2][y - 2], c[2][y - 1], c[2][y], c[2][y + 1], c[2][y + 2]);
    code[0][y] = std::int8_t(h.code), strong[0][y] = h.strength > 100;
    code[1][y] = std::int8_t(v.code), strong[1][y] = v.strength > 100;
  }
}

// Cross codes of column x for both directions at the red and blue sites of
// the rectangle, 0 in rows 1 and 1727 and in columns outside the rectangle,
// which hold no codes.
// crossedgecode on four sites: the sums and differences are integers, exact
// in doubles, so the lanes give the scalar results.
[[gnu::always_inline]] inline v4d crosscode4(v4d a, v4d b, v4d p, v4d q) {
  const v4d zero = {0, 0, 0, 0}, hundred = {100, 100, 100, 100};
  const v4d shift = {6755399441055744.0, 6755399441055744.0, 6755399441055744.0, 6755399441055744.0};
  const v4d d = b - a, sum = a + b;
  const v4d f = sum == zero ? zero : (sum - (p + q)) / sum;
  v4d v = f * d;
  v = v > hundred ? hundred : v;
  v = v < -hundred ? -hundred : v;
  return (v + shift) - shift;
}

[[gnu::always_inline]] inline v4d load4every2(const std::uint16_t* p) {
  return v4d{double(p[0]), double(p[2]), double(p[4]), double(p[6])};
}

// Only the red and blue sites of the column (every second row) are computed:
// the codes at green sites are never read, and each costs a division.
[[gnu::target_clones("avx2", "default")]] void crosscolumn(int x, std::int8_t (*cross)[imgheight]) {
  std::memset(cross, 0, sizeof(std::int8_t) * 2 * imgheight);
  if (x < firstcol || x > lastcol) return;
  const std::uint16_t *l = &ccd(x - 1, 0), *c = &ccd(x, 0), *r = &ccd(x + 1, 0);
  int y = firstrow + ((x + firstrow) & 1);
  for (; y + 6 <= lastrow; y += 8) {
    const v4d lv = load4every2(l + y), rv = load4every2(r + y), uv = load4every2(c + y - 1),
              dv = load4every2(c + y + 1);
    const v4d h = crosscode4(lv, rv, uv, dv), v = crosscode4(uv, dv, lv, rv);
    for (int i = 0; i < 4; ++i) {
      cross[0][y + 2 * i] = std::int8_t(std::int32_t(h[i]));
      cross[1][y + 2 * i] = std::int8_t(std::int32_t(v[i]));
    }
  }
  for (; y <= lastrow; y += 2) {
    cross[0][y] = std::int8_t(crossedgecode(l[y], r[y], c[y - 1], c[y + 1]));
    cross[1][y] = std::int8_t(crossedgecode(c[y - 1], c[y + 1], l[y], r[y]));
  }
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
  std::int8_t refined[2][imgheight];
  bool strong[2][imgheight];
  std::int8_t crossbuf[3][2][imgheight];
  std::int8_t(*left)[imgheight] = crossbuf[0];
  std::int8_t(*mid)[imgheight] = crossbuf[1];
  std::int8_t(*right)[imgheight] = crossbuf[2];
  crosscolumn(first - 1, left);
  crosscolumn(first, mid);
  for (int x = first; x < last; ++x) {
    crosscolumn(x + 1, right);
    const bool refinedcol = x >= firstrefinedcol;
    if (refinedcol) refinecolumn(x, refined, strong);
    std::int8_t* cell = pair(x, 0);  // element d of row y at cell[2 * y + d]
    for (int y = firstrow; y <= lastrow; ++y) {
      const bool inrefinement = refinedcol && y >= firstrefinedrow && y <= lastrefinedrow;
      const bool green = (x + y) & 1;
      const int fallback0 = green ? (mid[0][y - 1] + mid[0][y + 1]) / 2 : mid[0][y];
      const int fallback1 = green ? (left[1][y] + right[1][y]) / 2 : mid[1][y];
      cell[2 * y] = inrefinement && strong[0][y] ? refined[0][y] : std::int8_t(fallback0);
      cell[2 * y + 1] = inrefinement && strong[1][y] ? refined[1][y] : std::int8_t(fallback1);
    }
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
