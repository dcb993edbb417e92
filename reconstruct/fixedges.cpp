#include "reconstruct/fixedges.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <chrono>
#include <cstdio>

#include "image/parallel.h"
#include "image/planes.h"
#include "reconstruct/border.h"
#include "reconstruct/roundeven.h"
#include "reconstruct/vectors.h"

namespace orvik {

namespace {

[[gnu::always_inline]] inline double lum(const std::uint16_t* c) { return (0.3 * c[redidx] + 0.59 * c[greenidx]) + 0.11 * c[blueidx]; }

// Only a test pattern can push a recoloured value past the 16 bits; it is
// held at 65535 instead of wrapping round to a dark value.
std::uint16_t stored(double v) {
  const double r = roundeven(v);
  return r > 65535.0 ? std::uint16_t(65535) : std::uint16_t(std::int32_t(r));
}

struct Hue {
  double kr, kg, kb;
};

// false when the source's luminance is 0 (nothing is recoloured then).
bool huefrom(const std::uint16_t* s, Hue& hue) {
  const double ls = lum(s);
  if (ls == 0) return false;
  hue = {s[redidx] / ls, s[greenidx] / ls, s[blueidx] / ls};
  return true;
}

void paint(std::uint16_t* t, const Hue& hue) {
  const double lt = lum(t);
  t[redidx] = stored(lt * hue.kr);
  t[greenidx] = stored(lt * hue.kg);
  t[blueidx] = stored(lt * hue.kb);
}

void recolorcells(std::uint16_t* target, const std::uint16_t* source) {
  Hue hue;
  if (huefrom(source, hue)) paint(target, hue);
}

void recolor2cells(const std::uint16_t* source, std::uint16_t* first, std::uint16_t* second) {
  Hue hue;
  if (!huefrom(source, hue)) return;
  paint(first, hue);
  paint(second, hue);
}

// What one site does in one direction is decided by the edge codes alone, and
// fits in three bits: nothing; recolor of the site from the site one step
// behind it; recolor2 of the site and the one behind from the one two steps
// behind ("behind" being the lower or the higher side); or the weak case,
// recolor of the lower neighbour from the one beyond it.
enum Action : std::uint8_t { none, singlelower, singlehigher, pairlower, pairhigher, weak };

// The tables of fixstrong and fixweak, written once for one site (T = int)
// and for thirty-two sites at once (T = v32c, a lane each, used by the
// sweep), without branches: the codes of a busy image are noise to the branch
// predictor. p2, p1, c, n1, n2 are the codes at offsets -2..2 along the
// direction, -128..127; the sign of a product of two codes is read from their
// signs, so the byte lanes never overflow. Conditions are masks of all ones
// or zeros, so that they select bitwise.
typedef std::int8_t v32c __attribute__((vector_size(32)));
inline int ones(bool b) { return -int(b); }
ORVIK_VECTOR_INLINE v32c ones(v32c m) { return m; }
template <class T>
ORVIK_VECTOR_INLINE T select(T mask, T a, T b) {
  return (mask & a) | (~mask & b);
}

template <class T>
ORVIK_VECTOR_INLINE T code(int v) {
  return T{} + std::int8_t(v);
}

// fixstrong: the sign changes towards the higher side (the sites behind are
// the lower ones: c > 0 > n1, and c x p1 >= 0), or towards the lower side
// (c < 0 < p1, and c x n1 >= 0); a single recolor where the far site's code
// has the other sign (c x s2 < 0), else a recolor2.
template <class T>
ORVIK_VECTOR_INLINE T strongdecision(T p2, T p1, T c, T n1, T n2) {
  const T zero{};
  const T lower = ones(c > zero) & ones(n1 < zero) & ~ones(p1 < zero);
  const T higher = ones(c < zero) & ones(p1 > zero) & ~ones(n1 > zero);
  return (lower & select(ones(p2 < zero), code<T>(singlelower), code<T>(pairlower))) |
         (higher & select(ones(n2 > zero), code<T>(singlehigher), code<T>(pairhigher)));
}

// fixweak: a strong code behind, a weaker one ahead, and c x p2 >= 0.
template <class T>
ORVIK_VECTOR_INLINE T weakdecision(T p2, T p1, T c, T n1) {
  const T zero{};
  const T opposite = (ones(c > zero) & ones(p2 < zero)) | (ones(c < zero) & ones(p2 > zero));
  return ones(p1 > code<T>(20)) & ones(n1 < code<T>(20)) & ~opposite & code<T>(weak);
}

// A site's visit: fixstrong where the code's magnitude is above 20, else
// fixweak.
template <class T>
ORVIK_VECTOR_INLINE T decision(T p2, T p1, T c, T n1, T n2) {
  return select(ones(c > code<T>(20)) | ones(c < code<T>(-20)), strongdecision(p2, p1, c, n1, n2),
                weakdecision(p2, p1, c, n1));
}

// The five codes along d around (x, y), read as border.h says (0 outside the
// plane). The sweep reads the interior's codes sixteen rows at a time below.
struct Codes {
  int p2, p1, c, n1, n2;
};
Codes codesalong(int x, int y, int d) {
  const int dx = d == 0, dy = d == 1;
  return {codesample(x - 2 * dx, y - 2 * dy, d), codesample(x - dx, y - dy, d), codesample(x, y, d),
          codesample(x + dx, y + dy, d), codesample(x + 2 * dx, y + 2 * dy, d)};
}

Action strongaction(int x, int y, int d) {
  const Codes k = codesalong(x, y, d);
  return Action(strongdecision(k.p2, k.p1, k.c, k.n1, k.n2));
}
Action weakaction(int x, int y, int d) {
  const Codes k = codesalong(x, y, d);
  return Action(weakdecision(k.p2, k.p1, k.c, k.n1));
}
Action siteaction(int x, int y, int d) {
  const Codes k = codesalong(x, y, d);
  return Action(decision(k.p2, k.p1, k.c, k.n1, k.n2));
}

// Near the border, an action is kept only if the sites it recolours are image
// sites and its source lies in the plane (a spare cell reads 0 and changes
// nothing). The edge profile leaves every code there 0, so this only guards
// against codes that another writer left where none belong.
Action withinplane(int x, int y, int d, Action a) {
  const int dx = d == 0, dy = d == 1;
  auto image = [](int sx, int sy) { return sx >= 0 && sx < imgwidth && sy >= 0 && sy < imgheight; };
  auto plane = [](int sx, int sy) { return sx >= 0 && sx <= imgwidth && sy >= 0 && sy <= imgheight; };
  switch (a) {
    case none: return none;
    case singlelower: return image(x, y) && plane(x - dx, y - dy) ? a : none;
    case singlehigher: return image(x, y) && plane(x + dx, y + dy) ? a : none;
    case pairlower: return image(x, y) && image(x - dx, y - dy) && plane(x - 2 * dx, y - 2 * dy) ? a : none;
    case pairhigher: return image(x, y) && image(x + dx, y + dy) && plane(x + 2 * dx, y + 2 * dy) ? a : none;
    case weak: return image(x - dx, y - dy) && plane(x - 2 * dx, y - 2 * dy) ? a : none;
  }
  return none;
}

std::uint8_t borderactions(int x, int y) {
  return std::uint8_t(withinplane(x, y, 0, siteaction(x, y, 0)) | withinplane(x, y, 1, siteaction(x, y, 1)) << 3);
}

void carryout(int x, int y, int d, Action a) {
  const int dx = d == 0, dy = d == 1;
  switch (a) {
    case none: return;
    case singlelower: return recolorcells(rgb(x, y), rgb(x - dx, y - dy));
    case singlehigher: return recolorcells(rgb(x, y), rgb(x + dx, y + dy));
    case pairlower: return recolor2cells(rgb(x - 2 * dx, y - 2 * dy), rgb(x, y), rgb(x - dx, y - dy));
    case pairhigher: return recolor2cells(rgb(x + 2 * dx, y + 2 * dy), rgb(x, y), rgb(x + dx, y + dy));
    case weak: return recolorcells(rgb(x - dx, y - dy), rgb(x - 2 * dx, y - 2 * dy));
  }
}

// One element of thirty-two cells of pairplane from `cell` on (0 horizontal,
// 1 vertical), a byte each, with its sign.
template <int element>
[[gnu::always_inline]] inline v32c loadcodes(const std::int8_t (*cell)[2]) {
  v32c a, b;
  std::memcpy(&a, cell, sizeof a);
  std::memcpy(&b, cell + 16, sizeof b);
  constexpr int e = element;
  return __builtin_shufflevector(a, b, e, e + 2, e + 4, e + 6, e + 8, e + 10, e + 12, e + 14, e + 16, e + 18, e + 20,
                                 e + 22, e + 24, e + 26, e + 28, e + 30, e + 32, e + 34, e + 36, e + 38, e + 40, e + 42,
                                 e + 44, e + 46, e + 48, e + 50, e + 52, e + 54, e + 56, e + 58, e + 60, e + 62);
}

// Actions of column x (2..2374) for rows first .. first + 31 (2..1726 all).
[[gnu::always_inline]] inline void columnactions(int x, int first, std::uint8_t* out) {
  const std::int8_t(*col)[2] = pairplane + cellindex(x, first);
  const v32c h = decision(loadcodes<0>(col - 2 * planeheight), loadcodes<0>(col - planeheight), loadcodes<0>(col),
                          loadcodes<0>(col + planeheight), loadcodes<0>(col + 2 * planeheight));
  const v32c v = decision(loadcodes<1>(col - 2), loadcodes<1>(col - 1), loadcodes<1>(col), loadcodes<1>(col + 1),
                          loadcodes<1>(col + 2));
  const v32c packed = h | (v << 3);
  std::memcpy(out + first, &packed, sizeof packed);
}

// The interior rows of column x within [top, end) (rows 2..1726 only), in
// blocks of thirty-two, the last block overlapping the one before; `out` is
// indexed by the row. A block may run past end (never past row 1726): the
// caller's column holds every row.
constexpr int vectorrows = 32;
ORVIK_VECTOR_CLONES void interioractions(int x, int top, int end, std::uint8_t* out) {
  constexpr int block = vectorrows;
  const int first = std::max(top, 2), last = std::min(end, imgheight - 1);
  if (first >= last) return;
  int y = first;
  for (; y + block <= last; y += block) columnactions(x, y, out);
  if (y < last) columnactions(x, std::max(2, last - block), out);
}

// The actions of the sites of rows top .. end - 1, packed d0 | d1 << 3, row by
// row as the visits read them, in a table of the worker's own: a band's rows
// found just before they are visited stay in the cache, where a table of the
// whole image went out to memory and back.
struct Actions {
  std::uint8_t* packed;
  int top;
  const std::uint8_t* row(int y) const { return packed + std::size_t(y - top) * imgwidth; }
};

// Eight columns at a time, so that each row takes their actions in one
// eight-byte store instead of eight scattered ones (the turn from columns to
// rows cost more than finding the actions).
constexpr int groupcolumns = 8;
static_assert(imgwidth % groupcolumns == 0);

// The eight columns' actions turned into rows: row y of the table gets
// columns[k][y] at byte k, sixteen rows at a time by three rounds of byte
// interleaving (the last sixteen overlapping the ones before; a table of
// fewer rows row by row).
ORVIK_VECTOR_INLINE v16u8 rows16(const std::uint8_t* p) {
  v16u8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
ORVIK_VECTOR_CLONES void torows(const std::uint8_t (*columns)[imgheight], const Actions& found, int end,
                                int firstcolumn) {
  static_assert(groupcolumns == 8);
  const int top = found.top;
  if (end - top < 16) {
    for (int y = top; y < end; ++y)
      for (int k = 0; k < 8; ++k) found.packed[std::size_t(y - top) * imgwidth + firstcolumn + k] = columns[k][y];
    return;
  }
  for (int block = top;; block += 16) {
    const int y = std::min(block, end - 16);
    v16u8 a[8];
    for (int k = 0; k < 8; ++k) a[k] = rows16(columns[k] + y);
    v16u8 b[8], c[8], d[8];
    for (int k = 0; k < 4; ++k) {  // bytes of columns 2k, 2k + 1
      b[2 * k] = __builtin_shufflevector(a[2 * k], a[2 * k + 1], 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
      b[2 * k + 1] =
          __builtin_shufflevector(a[2 * k], a[2 * k + 1], 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    }
    for (int h = 0; h < 2; ++h)    // rows 0..7 (h 0) and 8..15 (h 1)
      for (int k = 0; k < 2; ++k) {  // pairs of columns 4k .. 4k + 3
        const v16u8 p = b[4 * k + h], q = b[4 * k + 2 + h];
        c[4 * h + 2 * k] = __builtin_shufflevector(p, q, 0, 1, 16, 17, 2, 3, 18, 19, 4, 5, 20, 21, 6, 7, 22, 23);
        c[4 * h + 2 * k + 1] = __builtin_shufflevector(p, q, 8, 9, 24, 25, 10, 11, 26, 27, 12, 13, 28, 29, 14, 15, 30, 31);
      }
    for (int h = 0; h < 2; ++h)
      for (int k = 0; k < 2; ++k) {  // rows 8h + 4k .. + 3: columns 0..3 in c[4h + k], 4..7 in c[4h + 2 + k]
        const v16u8 p = c[4 * h + k], q = c[4 * h + 2 + k];
        d[4 * h + 2 * k] = __builtin_shufflevector(p, q, 0, 1, 2, 3, 16, 17, 18, 19, 4, 5, 6, 7, 20, 21, 22, 23);
        d[4 * h + 2 * k + 1] = __builtin_shufflevector(p, q, 8, 9, 10, 11, 24, 25, 26, 27, 12, 13, 14, 15, 28, 29, 30, 31);
      }
    std::uint8_t* out = found.packed + std::size_t(y - top) * imgwidth + firstcolumn;
    for (int r = 0; r < 8; ++r) {  // d[r] holds rows 2r and 2r + 1
      std::memcpy(out + std::size_t(2 * r) * imgwidth, &d[r], 8);
      std::memcpy(out + std::size_t(2 * r + 1) * imgwidth, reinterpret_cast<const char*>(&d[r]) + 8, 8);
    }
    if (y + 16 >= end) break;
  }
}

// Whether any code that an action at the border depends on is not 0: those
// of columns 0..3 and 2373..2376 and of rows 0..3 and 1725..1728. The edge
// profile leaves them all 0, and then no border site acts; only a test's
// stray codes make the border sites take the scalar rules one by one.
bool bordercodes() {
  auto any = [](int x, int y, int count) {  // count cells down column x from row y
    const std::int8_t* c = pairplane[cellindex(x, y)];
    int found = 0;
    for (int k = 0; k < 2 * count; ++k) found |= c[k];
    return found != 0;
  };
  for (int x : {0, 1, 2, 3, imgwidth - 3, imgwidth - 2, imgwidth - 1, imgwidth})
    if (any(x, 0, planeheight)) return true;
  for (int x = 0; x < planewidth; ++x)
    if (any(x, 0, 4) || any(x, imgheight - 3, 4)) return true;
  return false;
}

// Fills the table `found` for its rows top .. end - 1 (border: what
// bordercodes() says). Found down the columns, since the codes never change
// during the pass.
void findactions(const Actions& found, int end, bool border) {
  const int top = found.top;
  std::uint8_t columns[groupcolumns][imgheight];
  // A band's codes are short pieces of columns 3.5 kB apart, which the
  // processor does not fetch ahead by itself: each piece is asked for two
  // groups before its columns' actions are found.
  const char* const codes = reinterpret_cast<const char*>(pairplane);
  const std::ptrdiff_t from = 2 * cellindex(0, std::max(0, top - 2)), to = 2 * cellindex(0, std::min(imgheight, end + 2));
  for (int g = 0; g < imgwidth / groupcolumns; ++g) {
    const int ahead = (g + 2) * groupcolumns + 2;
    for (int x = ahead; x < std::min(ahead + groupcolumns, planewidth); ++x)
      for (std::ptrdiff_t at = from; at < to + 64; at += 64) __builtin_prefetch(codes + 2 * cellindex(x, 0) + std::min(at, to));
    for (int k = 0; k < groupcolumns; ++k) {
      const int x = g * groupcolumns + k;
      std::uint8_t* column = columns[k];
      if (x < 2 || x > imgwidth - 2) {
        for (int y = top; y < end; ++y) column[y] = border ? borderactions(x, y) : 0;
      } else {
        for (int y : {0, 1, imgheight - 1})
          if (y >= top && y < end) column[y] = border ? borderactions(x, y) : 0;
        interioractions(x, top, end, column);
      }
    }
    torows(columns, found, end, g * groupcolumns);
  }
}

// The visits as the sweep makes them, with the hue and the painting of a
// target done on the three colours at once: each lane performs the scalar
// operation of recolor on one colour (the same quotient, product and
// rounding), so the cells get the same values; a division of four lanes costs
// about what one costs alone.
[[gnu::always_inline]] inline v4d colours(const std::uint16_t* c) {
  return v4d{double(c[0]), double(c[1]), double(c[2]), 0.0};
}

[[gnu::always_inline]] inline void paintlanes(std::uint16_t* t, v4d hue) {
  const v4d lt = v4d{} + lum(t);
  const v4d shift = v4d{} + 6755399441055744.0, top = v4d{} + 65535.0;
  v4d v = (lt * hue + shift) - shift;  // roundeven, lane by lane
  v = v > top ? top : v;
  for (int k = 0; k < 3; ++k) t[k] = std::uint16_t(std::int32_t(v[k]));
}

// Where an action's source and targets lie, in steps along its direction
// from the visited site: a table instead of a switch, whose jump went astray
// at nearly every visit on a busy image.
struct Reach {
  std::int8_t source, first, second;  // second: 0 when there is none
};
constexpr Reach reaches[8] = {
    {0, 0, 0},    // none: never looked up
    {-1, 0, 0},   // singlelower
    {1, 0, 0},    // singlehigher
    {-2, 0, -1},  // pairlower
    {2, 0, 1},    // pairhigher
    {-2, -1, 0},  // weak
    {0, 0, 0},
    {0, 0, 0},
};

// One direction's action (not none) at the cell `c`, `step` cells apart along it.
[[gnu::always_inline]] inline void act(std::uint16_t (*c)[3], std::ptrdiff_t step, int a) {
  const Reach r = reaches[a];
  const std::uint16_t* source = c[r.source * step];
  const double ls = lum(source);
  if (ls == 0) return;
  const v4d hue = colours(source) / (v4d{} + ls);
  paintlanes(c[r.first * step], hue);
  if (r.second) paintlanes(c[r.second * step], hue);
}

// The visit of the site x of row y with the actions a (not 0).
constexpr int prefetchcolumns = 32;
[[gnu::always_inline]] inline void visit(int x, int y, unsigned a) {
  std::uint16_t(*c)[3] = rgbplane + cellindex(x, y);
  // A row steps from column to column, 10 kB apart: without a hint each
  // site's cells come from memory (a third of the time on a busy image).
  if (x + prefetchcolumns < imgwidth) __builtin_prefetch(c + prefetchcolumns * planeheight + 2, 1);
  if (int(c[0][redidx]) + c[0][greenidx] + c[0][blueidx] > 50) {
    if (a & 7) act(c, planeheight, a & 7);
    if (a >> 3) act(c, 1, a >> 3);
  }
}

// f(x, a) for each site x of a row of the table (or a copy of it) whose
// actions a are not 0, in increasing x: eight actions at a time, and within
// them only the sites that act, lowest first.
template <class F>
[[gnu::always_inline]] inline void eachacting(const std::uint8_t* row, F f) {
  static_assert(imgwidth % 8 == 0);
  for (int x = 0; x < imgwidth; x += 8) {
    // Most of a quiet image's row has no action: 32 columns at a time.
    for (; x + 32 <= imgwidth; x += 32) {
      std::uint64_t quad[4];
      std::memcpy(quad, row + x, sizeof quad);
      if (quad[0] | quad[1] | quad[2] | quad[3]) break;
    }
    if (x >= imgwidth) break;
    std::uint64_t eight;
    std::memcpy(&eight, row + x, 8);
    while (eight) {
      const int k = __builtin_ctzll(eight) >> 3;
      const unsigned a = unsigned(eight >> (8 * k)) & 0xff;
      eight &= ~(std::uint64_t(0xff) << (8 * k));
      f(x + k, a);
    }
  }
}

// The visits of row y in increasing x, with the actions `row`.
ORVIK_VECTOR_CLONES void visitrow(const std::uint8_t* row, int y) {
  // Inlined, so that the visits take this clone's instruction set.
  eachacting(row, [y](int x, unsigned a) __attribute__((always_inline)) { visit(x, y, a); });
}

// The visits are shared over the workers in bands of whole rows, taken in
// increasing order; each worker finds a band's actions (and those of the four
// rows above it) in its own table just before it visits the band. A visit
// reads and writes only sites at most 2 away along its row or its column, so
// two visits can touch a common site only if their rows are at most 4 apart;
// with bands at least 4 rows high, a band's visits can share sites with the
// band above only. Those of its visits that touch a site an earlier visit of
// the band above touches, and, in the sweep order, those that touch a site of
// such a dependent visit, are its dependents; every other visit of the band
// shares no site with a dependent or with the band above, so the band does
// those first, in the sweep order, while the band above is still at work. Its
// dependents follow in the sweep order once the band above is complete,
// whichever of the two workers gets there last. Each pair of visits that
// share a site then keeps its order, so the bytes are the sweep's. Below a
// band's top the dependents die out within a few rows, as a chain goes down
// only through vertical actions: on the built-in chart and on noise they are
// well under 1 % of the visits.
constexpr int bandmin = 4;
// A few bands per worker, so that one whose visits cost more than the others'
// does not hold them up at the end; at most 64 rows, whose actions (150 kB)
// stay in the worker's cache.
constexpr int bandsperworker = 4, blockrows = 64;

// The sites a visit with the actions a touches (its own, whose sum it reads,
// and its actions' sources and targets), as steps from it.
struct Touches {
  int count;
  std::int8_t dx[7], dy[7];
};
constexpr Touches touchesof(unsigned a) {
  Touches t{1, {0}, {0}};
  for (int d = 0; d < 2; ++d) {
    const unsigned one = d == 0 ? a & 7 : a >> 3;
    if (one == none || one > weak) continue;
    const Reach r = reaches[one];
    for (int step : {r.source, r.first, r.second})
      if (step) {
        t.dx[t.count] = std::int8_t(d == 0 ? step : 0);
        t.dy[t.count] = std::int8_t(d == 1 ? step : 0);
        ++t.count;
      }
  }
  return t;
}
constexpr std::array<Touches, 64> touchtable = [] {
  std::array<Touches, 64> t{};
  for (unsigned a = 0; a < 64; ++a) t[a] = touchesof(a);
  return t;
}();

struct Visit {
  std::int32_t x, y;
  unsigned a;
};

// The dependents of the band that starts at row b (b >= bandmin) and ends
// before row end, in the sweep order; found holds rows b - 4 .. end - 1. The
// sites touched so far by the band above and by dependents are marked in a
// ring of rows: a visit in row y touches rows y - 2 .. y + 2 only, so eight
// rows hold all that its test can meet, and once a row lies 2 below the
// lowest marked one, nothing further down can depend.
std::vector<Visit> dependents(const Actions& found, int b, int end, bool& beyond) {
  constexpr int ring = 8, ringwidth = imgwidth + 3;  // columns -1 .. imgwidth + 1
  static std::uint8_t thread_local marks[ring][ringwidth];
  // near[x + 2]: the ring rows with a mark in column x, so that a visit far
  // from every mark (nearly all below the first rows) is passed over after one
  // look.
  static std::uint8_t thread_local near[imgwidth + 5];
  std::memset(marks, 0, sizeof marks);
  std::memset(near, 0, sizeof near);
  int lowest = -1;  // the lowest marked row
  auto mark = [&](int x, int y, const Touches& t) {
    for (int i = 0; i < t.count; ++i) {
      const int ty = y + t.dy[i], tx = x + t.dx[i];
      if (ty < b - 2) continue;  // out of reach of the band's visits
      marks[ty & (ring - 1)][tx + 1] = 1;
      near[tx + 2] |= std::uint8_t(1u << (ty & (ring - 1)));
      lowest = std::max(lowest, ty);
    }
  };
  for (int y = b - 4; y < b; ++y) eachacting(found.row(y), [&](int x, unsigned a) { mark(x, y, touchtable[a]); });
  std::vector<Visit> out;
  for (int y = b; y < end && y - 2 <= lowest; ++y) {
    // The ring row of y + 2 last held row y - 6.
    const int slot = (y + 2) & (ring - 1);
    std::memset(marks[slot], 0, ringwidth);
    const std::uint8_t keep = std::uint8_t(~(1u << slot));
    for (std::uint8_t& n : near) n &= keep;
    eachacting(found.row(y), [&](int at, unsigned a) {
      const std::uint8_t* n = near + at + 2;  // a visit touches columns at - 2 .. at + 2
      if (!(n[-2] | n[-1] | n[0] | n[1] | n[2])) return;
      const Touches& t = touchtable[a];
      bool met = false;
      for (int i = 0; i < t.count; ++i) met |= marks[(y + t.dy[i]) & (ring - 1)][at + t.dx[i] + 1] != 0;
      if (!met) return;
      out.push_back({at, y, a});
      mark(at, y, t);
    });
  }
  // A visit below end can touch a marked site: the chain goes on.
  beyond = lowest >= end - 2;
  return out;
}

// The band [b, end) without the visits `skip` (its dependents, in the sweep
// order).
void visitindependent(const Actions& found, int b, int end, const std::vector<Visit>& skip) {
  std::uint8_t copy[imgwidth];
  std::size_t next = 0;
  for (int y = b; y < end; ++y) {
    const std::uint8_t* row = found.row(y);
    if (next < skip.size() && skip[next].y == y) {
      std::memcpy(copy, row, sizeof copy);
      for (; next < skip.size() && skip[next].y == y; ++next) copy[skip[next].x] = 0;
      row = copy;
    }
    visitrow(row, y);
  }
}

// The bands, band r covering the rows starts[r] .. starts[r + 1] - 1: large
// ones first and smaller ones towards the end (each a share of the rows left),
// so that there are few band boundaries, whose dependents cost a look at the
// rows around them, and yet the workers end nearly together.
struct Bands {
  std::vector<int> starts;
  int count() const { return int(starts.size()) - 1; }
  int first(int r) const { return starts[r]; }
  int end(int r) const { return starts[r + 1]; }
};
Bands bandsfor(int workers) {
  Bands bands{{0}};
  if (workers > 1) {
    const int least = std::clamp(imgheight / (bandsperworker * workers), 16, blockrows);
    static_assert(16 >= bandmin);
    for (int at = 0; imgheight - at >= 2 * least;) {
      // A band's table holds the four rows above it too (the first band's
      // none): its rows then come in whole blocks of the vector sweep, which
      // otherwise overlaps its last block with the one before.
      const int above = at == 0 ? 0 : 4;
      at += (std::max(least, (imgheight - at) / (2 * workers)) + above + vectorrows - 1) / vectorrows * vectorrows - above;
      if (imgheight - at < least) break;
      bands.starts.push_back(at);
    }
  }
  bands.starts.push_back(imgheight);
  return bands;
}

// A worker's table: the actions of one block of rows and the four above it.
Actions table(int top) {
  static thread_local std::unique_ptr<std::uint8_t[]> cells;
  if (!cells) cells.reset(new std::uint8_t[std::size_t(blockrows + 4) * imgwidth]);
  return {cells.get(), top};
}

// The rows [from, end) of a band, block by block, every visit in order.
void visitblocks(int from, int end, bool border) {
  for (int top = from; top < end; top += blockrows) {
    const int last = std::min(end, top + blockrows);
    const Actions found = table(top);
    findactions(found, last, border);
    for (int y = top; y < last; ++y) visitrow(found.row(y), y);
  }
}

// What waits in a band for the band above: its first block's dependents, in
// the sweep order, and the rows from `rest` on when the dependents reach down
// to the block's end (a chain the first block cannot contain; rest == end
// otherwise).
struct Later {
  std::vector<Visit> visits;
  int rest = 0, end = 0;
};

// The bands over the workers. waiting[r] counts what band r's dependents
// still wait for: the rest of band r, and band r - 1 complete. Whoever brings
// it to 0 runs them, which completes band r, and goes on down the bands whose
// dependents that releases; no worker ever waits. Within a band, the first
// block's visits that share no site with the band above run first, the rest
// of the band (when no dependent reaches it) after them.
void visitbands(int workers) {
  const Bands bands = bandsfor(workers);
  const bool border = bordercodes();
  if (bands.count() == 1) return visitblocks(0, imgheight, border);
  std::vector<Later> later(bands.count());
  std::vector<std::atomic<int>> waiting(bands.count());
  for (int r = 0; r < bands.count(); ++r) waiting[r].store(r == 0 ? 1 : 2, std::memory_order_relaxed);
  std::atomic<int> next{0};
  auto complete = [&](int r) {
    // Band r has done its part for r + 1 (r's own rest, or r - 1 complete).
    for (; r < bands.count() && waiting[r].fetch_sub(1, std::memory_order_acq_rel) == 1; ++r) {
      for (const Visit& v : later[r].visits) visit(v.x, v.y, v.a);
      visitblocks(later[r].rest, later[r].end, border);
    }
  };
  parallelfor(
      0, workers,
      [&](int, int) {
        for (int r; (r = next.fetch_add(1)) < bands.count();) {
          // The first block's table begins 4 rows above the band.
          const int b = bands.first(r), end = bands.end(r), blockend = std::min(end, b + blockrows - (r > 0 ? 4 : 0));
          const Actions found = table(std::max(0, b - 4));
          findactions(found, blockend, border);
          bool beyond = false;
          if (r > 0) later[r].visits = dependents(found, b, blockend, beyond);
          visitindependent(found, b, blockend, later[r].visits);
          later[r].rest = later[r].end = end;
          if (beyond)
            later[r].rest = blockend;
          else
            visitblocks(blockend, end, border);
          complete(r);
        }
      },
      workers);
}

}  // namespace

void recolor(int tx, int ty, int sx, int sy) {
  if (!inplane(tx, ty) || !inplane(sx, sy)) return;
  recolorcells(rgb(tx, ty), rgb(sx, sy));
}

void recolor2(int sx, int sy, int t1x, int t1y, int t2x, int t2y) {
  if (!inplane(sx, sy) || !inplane(t1x, t1y) || !inplane(t2x, t2y)) return;
  recolor2cells(rgb(sx, sy), rgb(t1x, t1y), rgb(t2x, t2y));
}

void fixstrong(int x, int y, int d) { carryout(x, y, d, withinplane(x, y, d, strongaction(x, y, d))); }
void fixweak(int x, int y, int d) { carryout(x, y, d, withinplane(x, y, d, weakaction(x, y, d))); }

int edgeaction(int p2, int p1, int c, int n1, int n2) { return decision(p2, p1, c, n1, n2); }

// In place and in the sweep order, yet on all workers, with the same result:
// which sites act, and how, depends on the edge codes only, so it is found
// first and sites without an action are skipped; the visits then run in the
// bands above.
void fixedges() { visitbands(std::max(1, workerthreads())); }

int fixedgesactingsites() {
  const bool border = bordercodes();
  int acting = 0;
  for (int top = 0; top < imgheight; top += blockrows) {
    const int last = std::min(imgheight, top + blockrows);
    const Actions found = table(top);
    findactions(found, last, border);
    for (int y = top; y < last; ++y)
      for (int x = 0; x < imgwidth; ++x) acting += found.row(y)[x] != 0;
  }
  return acting;
}

}  // namespace orvik
