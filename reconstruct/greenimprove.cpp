#include "reconstruct/greenimprove.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "image/parallel.h"
#include "image/planes.h"
#include "reconstruct/border.h"
#include "reconstruct/roundeven.h"
#include "reconstruct/sidefactors.h"
#include "reconstruct/vectors.h"

namespace orvik {

namespace {

[[gnu::always_inline]] inline std::uint16_t mean(int gl, int gr, int gu, int gd, int h, int v) {
  const double wl = sidefactors.low[h + 128], wr = sidefactors.high[h + 128];
  const double wu = sidefactors.low[v + 128], wd = sidefactors.high[v + 128];
  const double sum = ((gl * wl + gr * wr) + gu * wu) + gd * wd;
  return std::uint16_t(std::int32_t(roundeven(sum / 4)));
}

}  // namespace

// Any int code here; the sweep's table covers the codes a cell can hold.
std::uint16_t greenmean(int gl, int gr, int gu, int gd, int h, int v) {
  const double wl = (h + 100) / 100.0, wr = (100 - h) / 100.0;
  const double wu = (v + 100) / 100.0, wd = (100 - v) / 100.0;
  const double sum = ((gl * wl + gr * wr) + gu * wu) + gd * wd;
  return std::uint16_t(std::int32_t(roundeven(sum / 4)));
}

namespace {

// The site (x, y) by the rule, for x >= 1: every neighbour, spare cells
// included, lies inside the plane.
ORVIK_VECTOR_INLINE void plainsite(int x, int y) {
  std::uint16_t* cell = rgb(x, y);
  const std::int8_t* code = pair(x, y);
  // Row 0: the upper neighbour is the spare-row cell of column x - 1.
  cell[greenidx] = mean(cell[greenidx - 3 * planeheight], cell[greenidx + 3 * planeheight], cell[greenidx - 3],
                        cell[greenidx + 3], code[0], code[1]);
}

// Column x by the rule, site by site. Column 0 needs the border reads.
void plaincolumn(int x) {
  if (x > 0) {
    for (int y = x & 1; y < imgheight; y += 2) plainsite(x, y);
    return;
  }
  for (int y = 0; y < imgheight; y += 2) {
    const std::int8_t* code = pair(0, y);
    rgb(0, y)[greenidx] = mean(rgbsample(-1, y, greenidx), rgbsample(1, y, greenidx), rgbsample(0, y - 1, greenidx),
                               rgbsample(0, y + 1, greenidx), code[0], code[1]);
  }
}

// The sweep in float lanes, exact by an integer form.
//
// With c the code, the rule's weights are (100 + c) / 100 and (100 - c) /
// 100, so its value is, in exact arithmetic, S / 400 with the integer
//   S = gl (100 + h) + gr (100 - h) + gu (100 + v) + gd (100 - v).
// The rule's doubles stay close to it: each weight is within u of its
// quotient (u = 2^-53), each product adds u, each of the three sums u times
// the sum of the magnitudes T of the four terms (T <= 5.12 times the largest
// green, the weights' magnitudes adding up to at most 5.12 for any signed
// byte), so the rule's sum / 4 lies within 5.01 u T / 4 < 7.3e-11 of S / 400
// for greens below 2^16. S / 400 is a multiple of 1/400: either a half
// (S mod 400 = 200) or at least 1/400 away from one. Off a half, the rule
// therefore rounds as S / 400 does.
//
// In the lanes, greens below 2^14: every product (below 2^14 * 228) and
// partial sum (|S| <= 512 (2^14 - 1) < 2^23) is an integer below 2^24, exact
// in floats, and q = S / 400 rounds once, by at most half a float step at
// |q| < 2^15: 2^-10 < 1/400. So off a half q lies on the same side of it as
// S / 400, and roundevenf(q) is the rule's result. A half is exact in floats
// (k + 1/2 with |k| < 2^15), so q is the half itself, |q - round(q)| = 1/2
// tells it, and nothing else passes that test. At a half the rule's doubles
// decide; they are exactly S / 400 when both codes are multiples of 25 (every
// weight a multiple of 1/4, every product and sum then exact), where the
// lane's even rounding is the rule's. The other halves (0.07 % of the sites
// on the built-in chart, 1 % on a photograph) and columns holding a green of
// 2^14 or more take the rule.
//
// The cells: a column holds planeheight cells (odd), so the cell i = x *
// planeheight + y is a red or blue site exactly when i is even. Read as 32-bit
// words from an even cell c, the cells c, c + 1 are the words blue | green <<
// 16, red | blue' << 16, green' | red' << 16: a site's green is the high half
// of word 3k and the green of the cell after it the low half of word 3k + 2.
// So L::width sites of column x, from the even cell n, read their lower
// greens from the block at n, their upper ones from the same shifted by one
// lane, and the left and right ones from the blocks at n - planeheight - 1
// and n + planeheight - 1 (the green sites of the columns beside, all at odd
// cells); their own greens go into the block at n.
//
// A block rewrites the green sites it holds with the values they had, and
// the blocks beside it read bytes of the neighbouring columns' red and blue
// sites: a worker's chunk therefore takes its first and last columns by the
// rule, so that no two workers touch the same bytes.

// Lanes of eight (AVX2) or four (baseline): three vectors of 32-bit words
// hold 2 * width cells.
template <class I>
struct Words {
  I w0, w1, w2;
};

struct GreenLanes8 {
  typedef v8f F;
  typedef v8i I;
  typedef v16us H;
  static constexpr int width = 8;
  // The low halves of words 2, 5, .., 23: the greens of the block's odd cells.
  ORVIK_VECTOR_INLINE static I oddgreens(const Words<I>& w) {
    const I t = __builtin_shufflevector(w.w0, w.w1, 2, 5, 8, 11, 14, 0, 0, 0);
    return __builtin_shufflevector(t, w.w2, 0, 1, 2, 3, 4, 9, 12, 15) & 0xffff;
  }
  // The last lane of a, then the first ones of b.
  ORVIK_VECTOR_INLINE static I shiftin(I a, I b) { return __builtin_shufflevector(a, b, 7, 8, 9, 10, 11, 12, 13, 14); }
  // g (16 bits a lane) into the high halves of words 0, 3, .., 21.
  ORVIK_VECTOR_INLINE static void putsites(Words<I>& w, I g) {
    const I p = g << 16;
    const I keep0{0xffff, -1, -1, 0xffff, -1, -1, 0xffff, -1}, keep1{-1, 0xffff, -1, -1, 0xffff, -1, -1, 0xffff},
        keep2{-1, -1, 0xffff, -1, -1, 0xffff, -1, -1};
    w.w0 = (w.w0 & keep0) | (__builtin_shufflevector(p, p, 0, 0, 0, 1, 1, 1, 2, 2) & ~keep0);
    w.w1 = (w.w1 & keep1) | (__builtin_shufflevector(p, p, 3, 3, 3, 3, 4, 4, 4, 5) & ~keep1);
    w.w2 = (w.w2 & keep2) | (__builtin_shufflevector(p, p, 6, 6, 6, 6, 6, 7, 7, 7) & ~keep2);
  }
  ORVIK_VECTOR_INLINE static bool any(I m) { return anylane8(m); }
};
struct GreenLanes4 {
  typedef v4f F;
  typedef v4i I;
  typedef v8us H;
  static constexpr int width = 4;
  ORVIK_VECTOR_INLINE static I oddgreens(const Words<I>& w) {
    const I t = __builtin_shufflevector(w.w0, w.w1, 2, 5, 0, 0);
    return __builtin_shufflevector(t, w.w2, 0, 1, 4, 7) & 0xffff;
  }
  ORVIK_VECTOR_INLINE static I shiftin(I a, I b) { return __builtin_shufflevector(a, b, 3, 4, 5, 6); }
  ORVIK_VECTOR_INLINE static void putsites(Words<I>& w, I g) {
    const I p = g << 16;
    const I keep0{0xffff, -1, -1, 0xffff}, keep1{-1, -1, 0xffff, -1}, keep2{-1, 0xffff, -1, -1};
    w.w0 = (w.w0 & keep0) | (__builtin_shufflevector(p, p, 0, 0, 0, 1) & ~keep0);
    w.w1 = (w.w1 & keep1) | (__builtin_shufflevector(p, p, 2, 2, 2, 2) & ~keep1);
    w.w2 = (w.w2 & keep2) | (__builtin_shufflevector(p, p, 3, 3, 3, 3) & ~keep2);
  }
  ORVIK_VECTOR_INLINE static bool any(I m) { return anymask4(m); }
};

template <class I>
ORVIK_VECTOR_INLINE I loadword(const std::uint16_t* p) {
  I v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class I>
ORVIK_VECTOR_INLINE Words<I> loadwords(const std::uint16_t* p) {
  constexpr int step = sizeof(I) / 2;
  return {loadword<I>(p), loadword<I>(p + step), loadword<I>(p + 2 * step)};
}
template <class I>
ORVIK_VECTOR_INLINE void storewords(std::uint16_t* p, const Words<I>& w) {
  constexpr int step = sizeof(I) / 2;
  std::memcpy(p, &w.w0, sizeof(I));
  std::memcpy(p + step, &w.w1, sizeof(I));
  std::memcpy(p + 2 * step, &w.w2, sizeof(I));
}

// Whether both codes of a lane are multiples of 25, by the divisibility test
// of multiplying by the inverse of 25 modulo 2^16 (25 * 23593 = 9 * 2^16 + 1):
// for 0 <= n < 2^16, n * 23593 mod 2^16 <= (2^16 - 1) / 25 = 2621 exactly when
// 25 divides n (Granlund and Montgomery, 1994). The codes are shifted by 150
// (a multiple of 25) to 22..277 and tested in the two halves of each lane at
// once.
template <class L, class I = typename L::I>
ORVIK_VECTOR_INLINE I multiplesof25(I h, I v) {
  typedef typename L::H H;
  const I n = (h + 150) | ((v + 150) << 16);
  H m;
  std::memcpy(&m, &n, sizeof m);
  m *= 23593;
  const H ok = m <= 2621;
  I both;
  std::memcpy(&both, &ok, sizeof both);
  return both == -1;
}

// Column x (1..2375) in lanes of L. The lanes the rule decides are rare, but
// a branch on them in the loop, taken at random and resolved only after the
// division, cost a third of the sweep: they are marked, and taken by the
// rule after the column.
template <class L>
ORVIK_VECTOR_INLINE void lanecolumn(int x) {
  typedef typename L::F F;
  typedef typename L::I I;
  constexpr int width = L::width, blocks = imgheight / 2 / width;
  std::uint16_t* mid = rgb(x, x & 1);  // the column's first red or blue site
  const std::uint16_t* left = mid - 3 * (planeheight + 1);
  const std::uint16_t* right = mid + 3 * (planeheight - 1);
  const std::int8_t* codes = pair(x, x & 1);
  I upper = I{} + int(mid[greenidx - 3]);  // the last lane: the green above the first site
  I greens = upper, halves{}, ruled[blocks];
  for (int b = 0; b < blocks; ++b, mid += 6 * width, left += 6 * width, right += 6 * width, codes += 4 * width) {
    Words<I> w = loadwords<I>(mid);
    const I gd = L::oddgreens(w), gl = L::oddgreens(loadwords<I>(left)), gr = L::oddgreens(loadwords<I>(right));
    const I gu = L::shiftin(upper, gd);
    upper = gd;
    greens |= (gl | gr) | gd;
    I c;
    std::memcpy(&c, codes, sizeof c);
    const I h = (c << 24) >> 24, v = (c << 16) >> 24;
    const F wl = __builtin_convertvector(h + 100, F), wu = __builtin_convertvector(v + 100, F);
    const F wr = splatf<F>(200) - wl, wd = splatf<F>(200) - wu;
    const F s = ((__builtin_convertvector(gl, F) * wl + __builtin_convertvector(gr, F) * wr) +
                 __builtin_convertvector(gu, F) * wu) +
                __builtin_convertvector(gd, F) * wd;
    const F q = s / splatf<F>(400);
    const F rounded = roundevenf(q);
    const F off = q - rounded;
    ruled[b] = ((off == splatf<F>(0.5f)) | (off == splatf<F>(-0.5f))) & ~multiplesof25<L>(h, v);
    halves |= ruled[b];
    L::putsites(w, __builtin_convertvector(rounded, I) & 0xffff);
    storewords(mid, w);
  }
  if (L::any((greens >> 14) != 0)) {
    plaincolumn(x);  // a green of 2^14 or more
    return;
  }
  if (!L::any(halves)) return;
  for (int b = 0; b < blocks; ++b)
    if (L::any(ruled[b]))
      for (int i = 0; i < width; ++i)
        if (ruled[b][i]) plainsite(x, (x & 1) + 2 * (b * width + i));
}

// Columns [first, last) of one worker's chunk: its first and last column by
// the rule (see above), the others in lanes.
template <class L>
ORVIK_VECTOR_INLINE void lanecolumns(int first, int last) {
  for (int x = first; x < last; ++x)
    if (x == 0 || x == first || x == last - 1)
      plaincolumn(x);
    else
      lanecolumn<L>(x);
}

void improveplain(int first, int last) {
  for (int x = first; x < last; ++x) plaincolumn(x);
}
void improvebaseline(int first, int last) { lanecolumns<GreenLanes4>(first, last); }
#if defined(__x86_64__)
[[gnu::target("avx2")]] void improveavx2(int first, int last) { lanecolumns<GreenLanes8>(first, last); }
#endif

std::atomic<Isa> chosenkernel{Isa::automatic};

}  // namespace

void usegreenkernel(Isa k) { chosenkernel.store(k); }

// Reads only green sites and writes only red and blue ones, so the sweep runs
// down the columns on all workers.
void greenimprove() {
  const Isa k = isafor(chosenkernel.load());
  void (*sweep)(int, int) = k == Isa::plain ? improveplain : improvebaseline;
#if defined(__x86_64__)
  if (k == Isa::avx2) sweep = improveavx2;
#endif
  parallelfor(0, imgwidth, sweep);
}

}  // namespace orvik
