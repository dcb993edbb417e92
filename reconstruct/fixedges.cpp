#include "reconstruct/fixedges.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "image/parallel.h"
#include "image/tiles.h"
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
// and for sixteen sites at once (T = v16s, a lane each, used by the sweep),
// without branches: the codes of a busy image are noise to the branch
// predictor. p2, p1, c, n1, n2 are the codes at offsets -2..2 along the
// direction. Codes are -128..127, so every product fits the 16-bit lanes.
// Conditions are masks of all ones or zeros, so that they select bitwise.
inline int ones(bool b) { return -int(b); }
ORVIK_VECTOR_INLINE v16s ones(v16s m) { return m; }
template <class T>
ORVIK_VECTOR_INLINE T select(T mask, T a, T b) {
  return (mask & a) | (~mask & b);
}

template <class T>
ORVIK_VECTOR_INLINE T strongdecision(T p2, T p1, T c, T n1, T n2) {
  const T zero{};
  // The sign changes towards the higher side (the sites behind are the lower
  // ones), or towards the lower side.
  const T lower = ones(c > zero) & ones(n1 < zero);
  const T higher = ~lower & ones(c < zero) & ones(p1 > zero);
  const T s1 = select(lower, p1, n1), s2 = select(lower, p2, n2);
  const T acts = (lower | higher) & ones(c * s1 >= zero);
  const T single = select(lower, zero + std::int16_t(singlelower), zero + std::int16_t(singlehigher));
  const T both = select(lower, zero + std::int16_t(pairlower), zero + std::int16_t(pairhigher));
  return acts & select(ones(c * s2 < zero), single, both);
}

template <class T>
ORVIK_VECTOR_INLINE T weakdecision(T p2, T p1, T c, T n1) {
  const T zero{}, twenty = zero + 20;
  return ones(p1 > twenty) & ones(n1 < twenty) & ones(c * p2 >= zero) & (zero + std::int16_t(weak));
}

// A site's visit: fixstrong where the code's magnitude is above 20, else fixweak.
template <class T>
ORVIK_VECTOR_INLINE T decision(T p2, T p1, T c, T n1, T n2) {
  const T zero{}, twenty = zero + 20;
  const T magnitude = select(ones(c < zero), -c, c);
  return select(ones(magnitude > twenty), strongdecision(p2, p1, c, n1, n2), weakdecision(p2, p1, c, n1));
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

// Sixteen cells of pairplane from `cell` on: each lane holds element 1 in its
// high byte and element 0 in its low byte, so arithmetic shifts split them
// with their signs.
[[gnu::always_inline]] inline v16s loadcodes(const std::int8_t (*cell)[2]) {
  v16s v;
  std::memcpy(&v, cell, sizeof v);
  return v;
}
[[gnu::always_inline]] inline v16s horizontalcodes(v16s v) { return v16s(v << 8) >> 8; }
[[gnu::always_inline]] inline v16s verticalcodes(v16s v) { return v >> 8; }

// Actions of column x (2..2374) for rows first .. first + 15 (2..1726 all).
[[gnu::always_inline]] inline void columnactions(int x, int first, std::uint8_t* out) {
  const std::int8_t(*col)[2] = pairplane + cellindex(x, first);
  const v16s h = decision(horizontalcodes(loadcodes(col - 2 * planeheight)),
                             horizontalcodes(loadcodes(col - planeheight)), horizontalcodes(loadcodes(col)),
                             horizontalcodes(loadcodes(col + planeheight)),
                             horizontalcodes(loadcodes(col + 2 * planeheight)));
  const v16s v = decision(verticalcodes(loadcodes(col - 2)), verticalcodes(loadcodes(col - 1)),
                             verticalcodes(loadcodes(col)), verticalcodes(loadcodes(col + 1)),
                             verticalcodes(loadcodes(col + 2)));
  const v16s packed = h | (v << 3);
  // The low byte of each lane, picked by a shuffle (a narrowing conversion
  // compiles to sixteen scalar stores).
  typedef std::uint8_t v32u8 __attribute__((vector_size(32)));
  v32u8 bytes;
  std::memcpy(&bytes, &packed, sizeof bytes);
  const v16u8 low = __builtin_shufflevector(bytes, bytes, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  std::memcpy(out + first, &low, sizeof low);
}

// The interior of column x: rows 2..1726 in blocks of sixteen, the last block
// overlapping the one before.
ORVIK_VECTOR_CLONES void interioractions(int x, std::uint8_t* out) {
  int y = 2;
  for (; y + 16 <= imgheight - 1; y += 16) columnactions(x, y, out);
  columnactions(x, imgheight - 1 - 16, out);
}

// The actions of every site, packed d0 | d1 << 3, row by row as the visits
// read them. Found down the columns on all workers, since the codes never
// change during the pass. Returns how many sites act.
// Every byte is written by findactions. The table lives as long as the planes
// (one command runs at a time): a fresh 4 MB one each pass cost its zeroing
// and a thousand page faults, about a millisecond.
struct Actions {
  std::uint8_t* packed;
  const std::uint8_t* row(int y) const { return packed + std::size_t(y) * imgwidth; }
};
Actions actiontable() {
  static std::uint8_t table[std::size_t(imgwidth) * imgheight];
  return {table};
}

// Eight columns at a time, so that each row takes their actions in one
// eight-byte store instead of eight scattered ones (the turn from columns to
// rows cost more than finding the actions).
constexpr int groupcolumns = 8;
static_assert(imgwidth % groupcolumns == 0);

// The eight columns' actions turned into rows: row y of the table gets
// columns[k][y] at byte k, sixteen rows at a time by three rounds of byte
// interleaving.
ORVIK_VECTOR_INLINE v16u8 rows16(const std::uint8_t* p) {
  v16u8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
ORVIK_VECTOR_CLONES void torows(const std::uint8_t (*columns)[imgheight], std::uint8_t* out) {
  static_assert(groupcolumns == 8 && imgheight % 16 == 0);
  for (int y = 0; y < imgheight; y += 16) {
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
    for (int r = 0; r < 8; ++r) {  // d[r] holds rows 2r and 2r + 1
      std::memcpy(out + std::size_t(y + 2 * r) * imgwidth, &d[r], 8);
      std::memcpy(out + std::size_t(y + 2 * r + 1) * imgwidth, reinterpret_cast<const char*>(&d[r]) + 8, 8);
    }
  }
}

// Also counts the acting sites of each row into perrow (imgheight entries),
// which the sharing of the visits over the workers balances on.
int findactions(Actions& found, int* perrow) {
  std::atomic<int> acting{0};
  std::vector<std::atomic<int>> rows(imgheight);
  parallelfor(0, imgwidth / groupcolumns, [&](int firstgroup, int lastgroup) {
    int n = 0;
    std::uint8_t columns[groupcolumns][imgheight];
    std::uint16_t counts[imgheight] = {};
    for (int g = firstgroup; g < lastgroup; ++g) {
      for (int k = 0; k < groupcolumns; ++k) {
        const int x = g * groupcolumns + k;
        std::uint8_t* column = columns[k];
        if (x < 2 || x > imgwidth - 2) {
          for (int y = 0; y < imgheight; ++y) column[y] = borderactions(x, y);
        } else {
          for (int y : {0, 1, imgheight - 1}) column[y] = borderactions(x, y);
          interioractions(x, column);
        }
        for (int y = 0; y < imgheight; ++y) counts[y] += column[y] != 0;
      }
      torows(columns, found.packed + g * groupcolumns);
    }
    for (int y = 0; y < imgheight; ++y) {
      n += counts[y];
      if (counts[y]) rows[y].fetch_add(counts[y], std::memory_order_relaxed);
    }
    acting += n;
  });
  for (int y = 0; y < imgheight; ++y) perrow[y] = rows[y].load(std::memory_order_relaxed);
  return acting;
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

// The visits of row y in the columns [first, last), in increasing x: eight
// actions at a time, and within them only the sites that act, lowest first.
ORVIK_VECTOR_CLONES void visitrow(const Actions& found, int y, int first, int last) {
  const std::uint8_t* row = found.row(y);
  for (int x = first; x < last; x += 8) {
    // Most of a quiet image's row has no action: 32 columns at a time.
    for (; x + 32 <= last; x += 32) {
      std::uint64_t quad[4];
      std::memcpy(quad, row + x, sizeof quad);
      if (quad[0] | quad[1] | quad[2] | quad[3]) break;
    }
    if (x >= last) break;
    std::uint64_t eight = 0;
    if (x + 8 <= last)
      std::memcpy(&eight, row + x, 8);
    else
      for (int k = 0; k < last - x; ++k) eight |= std::uint64_t(row[x + k]) << (8 * k);
    while (eight) {
      const int k = __builtin_ctzll(eight) >> 3;
      const unsigned a = unsigned(eight >> (8 * k)) & 0xff;
      eight &= ~(std::uint64_t(0xff) << (8 * k));
      visit(x + k, y, a);
    }
  }
}

// The visits are shared over the workers in tiles of a grid that is slanted
// by two columns per row: tile (i, r) holds the sites of band r's rows whose
// x + 2y lies in i * tilewidth .. + tilewidth - 1. A worker takes a whole band
// and runs its tiles in increasing i, each tile's rows in order and each row
// in increasing x; bands are taken in increasing r.
//
// A visit reads and writes only sites at most 2 away along its row or its
// column, so two visits can touch a common site only if they lie in one row
// at most 4 apart, in rows 1 or 2 apart and columns at most 2 apart, or in
// one column at most 4 apart; for such a pair, the later one in the sweep
// order has an x + 2y that is 0 to 8 larger. Within a band the worker keeps
// the sweep order of every such pair. Bands are at least 4 rows high, so a
// pair in different bands lies in two adjacent ones, both rows within 4 of
// the boundary between them, and it touches a common site only through a
// visit with a vertical action there: two visits whose actions are both
// horizontal touch only their own rows. So before a tile, the worker waits
// until the band above has done the tiles that hold such visits' partners
// (as far as the tile's x + 2y: the earlier visit's tile is never to the
// right of the later one's). A long vertical edge, whose visits act
// horizontally, then no longer holds every band below it back tile by tile;
// where vertical actions are everywhere, this is the plain wavefront.
//
// Tiles 256 wide: tiles of 32 x 16 handed out 20,000 hand-offs a pass, which
// cost more than their finer balance gained. The bands are cut by the acting
// sites instead of by a fixed height, so that a long horizontal edge, which
// puts much of the work into a few rows, gets bands of its own.
constexpr int tilewidth = 256;
constexpr int tilecols = (imgwidth - 1 + 2 * (imgheight - 1)) / tilewidth + 1;
// The tallest band, the shortest, and how many bands a pass aims at.
constexpr int bandrows = 64, bandmin = 4, bandsper = 96;
static_assert(bandmin >= 4);

// The first row of each band, and imgheight after the last: a band closes
// when its acting sites reach a share of the whole or it is bandrows high.
std::vector<int> cutbands(const int* perrow, int acting) {
  const long share = std::max(1L, long(acting) / bandsper);
  std::vector<int> first{0};
  long inband = 0;
  for (int y = 0; y < imgheight; ++y) {
    inband += perrow[y];
    const int high = y + 1 - first.back();
    if (imgheight - (y + 1) >= bandmin && high >= bandmin && (inband >= share || high >= bandrows)) {
      first.push_back(y + 1);
      inband = 0;
    }
  }
  first.push_back(imgheight);
  return first;
}

// For the band that starts at row b (b >= 4): before its tile i, the band
// above must have done its tiles 0 .. wait[i] (-1: none). A visit that a
// later one across b depends on lies in a column at most 2 from a column cv
// with a vertical action in rows b - 4 .. b + 3, in a row before b: its
// x + 2y is at most cv + 2b. Its partner below lies within 2 columns of cv
// too, so only the columns cv up to the tile's reach count.
void bandwaits(const Actions& found, int b, int* wait) {
  static_assert(imgwidth % 8 == 0);
  std::uint64_t vertical[imgwidth / 8] = {};
  for (int y = b - 4; y < std::min(imgheight, b + 4); ++y) {
    const std::uint8_t* row = found.row(y);
    for (int w = 0; w < imgwidth / 8; ++w) {
      std::uint64_t eight;
      std::memcpy(&eight, row + 8 * w, 8);
      vertical[w] |= eight & 0x3838383838383838ull;
    }
  }
  // latest[t]: the highest such column cv <= t, or -1.
  int latest[imgwidth];
  int last = -1;
  for (int w = 0; w < imgwidth / 8; ++w)
    for (int k = 0; k < 8; ++k) {
      if ((vertical[w] >> (8 * k)) & 0xff) last = 8 * w + k;
      latest[8 * w + k] = last;
    }
  for (int i = 0; i < tilecols; ++i) {
    // Columns cv whose partners below can lie in tile i: cv <= reach.
    const int reach = std::min(imgwidth - 1, (i + 1) * tilewidth + 1 - 2 * b);
    const int cv = reach < 0 ? -1 : latest[reach];
    wait[i] = cv < 0 ? -1 : std::min(i, (cv + 2 * b) / tilewidth);
  }
}

void visittile(const Actions& found, int i, int top, int end) {
  for (int y = top; y < end; ++y) {
    const int a = std::max(0, i * tilewidth - 2 * y), b = std::min(imgwidth, (i + 1) * tilewidth - 2 * y);
    if (a < b) visitrow(found, y, a, b);
  }
}

// The bands over the workers: done[r] counts band r's finished tiles.
void visitbands(const Actions& found, const std::vector<int>& bands, int workers) {
  const int count = int(bands.size()) - 1;
  std::vector<std::atomic<int>> done(count);
  for (auto& d : done) d.store(0, std::memory_order_relaxed);
  std::atomic<int> next{0};
  const bool spin = workers <= availablecores();
  parallelfor(
      0, workers,
      [&](int, int) {
        int wait[tilecols];
        for (int r; (r = next.fetch_add(1)) < count;) {
          if (r > 0) bandwaits(found, bands[r], wait);
          for (int i = 0; i < tilecols; ++i) {
            if (r > 0) {
              for (int spins = 0; done[r - 1].load(std::memory_order_acquire) <= wait[i]; ++spins) {
                if (spin && spins < 4000)
                  cpupause();
                else
                  std::this_thread::yield();
              }
            }
            visittile(found, i, bands[r], bands[r + 1]);
            done[r].store(i + 1, std::memory_order_release);
          }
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
// slanted tiles above.
void fixedges() {
  Actions found = actiontable();
  std::vector<int> perrow(imgheight);
  const int acting = findactions(found, perrow.data());
  const int workers = acting < fixedgesparallelsites ? 1 : workerthreads();
  if (workers == 1) {
    for (int y = 0; y < imgheight; ++y) visitrow(found, y, 0, imgwidth);
    return;
  }
  visitbands(found, cutbands(perrow.data(), acting), workers);
}

int fixedgesactingsites() {
  Actions found = actiontable();
  std::vector<int> perrow(imgheight);
  return findactions(found, perrow.data());
}

}  // namespace orvik
