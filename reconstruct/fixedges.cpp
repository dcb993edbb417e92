#include "reconstruct/fixedges.h"

// The 32-byte vectors below are passed only to always-inlined helpers: a call
// that is not inlined would pass them one way from an AVX2 clone and expect
// them another way in default code, so keep every vector-taking function
// always_inline (the note about the GCC 4.6 ABI change is silenced).
#pragma GCC diagnostic ignored "-Wpsabi"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/parallel.h"
#include "image/planes.h"
#include "reconstruct/border.h"
#include "reconstruct/roundeven.h"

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

// Code access: Inside for sites whose five-cell line lies in the plane, Border
// for the rest (border.h).
struct Inside {
  [[gnu::always_inline]] static int c(int x, int y, int d) { return pairplane[cellindex(x, y)][d]; }
};
struct Border {
  static int c(int x, int y, int d) { return codesample(x, y, d); }
};

template <class A>
[[gnu::always_inline]] inline Action strongaction(int x, int y, int d) {
  const int dx = d == 0, dy = d == 1;
  const int c = A::c(x, y, d);
  int step;  // from (x, y) towards the two sites behind it
  if (c > 0 && A::c(x + dx, y + dy, d) < 0)
    step = -1;
  else if (c < 0 && A::c(x - dx, y - dy, d) > 0)
    step = 1;
  else
    return none;
  if (c * A::c(x + step * dx, y + step * dy, d) < 0) return none;
  if (c * A::c(x + 2 * step * dx, y + 2 * step * dy, d) < 0) return step < 0 ? singlelower : singlehigher;
  return step < 0 ? pairlower : pairhigher;
}

template <class A>
[[gnu::always_inline]] inline Action weakaction(int x, int y, int d) {
  const int dx = d == 0, dy = d == 1;
  if (A::c(x - dx, y - dy, d) > 20 && A::c(x + dx, y + dy, d) < 20 &&
      A::c(x, y, d) * A::c(x - 2 * dx, y - 2 * dy, d) >= 0)
    return weak;
  return none;
}

template <class A>
[[gnu::always_inline]] inline Action siteaction(int x, int y, int d) {
  return std::abs(A::c(x, y, d)) > 20 ? strongaction<A>(x, y, d) : weakaction<A>(x, y, d);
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
  return std::uint8_t(withinplane(x, y, 0, siteaction<Border>(x, y, 0)) |
                      withinplane(x, y, 1, siteaction<Border>(x, y, 1)) << 3);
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

// The actions of sixteen sites at once, in one direction, from the codes at
// offsets -2..2 along it: the decisions of siteaction, lane by lane, without
// branches (the codes of a busy image are noise to the branch predictor).
// Codes are -128..127, so every product fits the 16-bit lanes.
typedef std::int16_t v16s __attribute__((vector_size(32)));

[[gnu::always_inline]] inline v16s lineactions(v16s p2, v16s p1, v16s c, v16s n1, v16s n2) {
  const v16s zero = {}, one = zero + 1, twenty = zero + 20;
  const v16s lower = (c > zero) & (n1 < zero), higher = (c < zero) & (p1 > zero);
  const v16s s1 = lower ? p1 : n1, s2 = lower ? p2 : n2;
  const v16s strong = ((lower | higher) & (c * s1 >= zero)) ? one + (higher & one) + ((c * s2 >= zero) & (one + one)) : zero;
  const v16s weakone = ((p1 > twenty) & (n1 < twenty) & (c * p2 >= zero)) ? zero + std::int16_t(weak) : zero;
  const v16s magnitude = c < zero ? -c : c;
  return magnitude > twenty ? strong : weakone;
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
  const v16s h = lineactions(horizontalcodes(loadcodes(col - 2 * planeheight)),
                             horizontalcodes(loadcodes(col - planeheight)), horizontalcodes(loadcodes(col)),
                             horizontalcodes(loadcodes(col + planeheight)),
                             horizontalcodes(loadcodes(col + 2 * planeheight)));
  const v16s v = lineactions(verticalcodes(loadcodes(col - 2)), verticalcodes(loadcodes(col - 1)),
                             verticalcodes(loadcodes(col)), verticalcodes(loadcodes(col + 1)),
                             verticalcodes(loadcodes(col + 2)));
  const v16s packed = h | (v << 3);
  for (int i = 0; i < 16; ++i) out[first + i] = std::uint8_t(packed[i]);
}

// The interior of column x: rows 2..1726 in blocks of sixteen, the last block
// overlapping the one before.
[[gnu::target_clones("avx2", "default")]] void interioractions(int x, std::uint8_t* out) {
  int y = 2;
  for (; y + 16 <= imgheight - 1; y += 16) columnactions(x, y, out);
  columnactions(x, imgheight - 1 - 16, out);
}

// The actions of every site, packed d0 | d1 << 3, row by row as the visits
// read them. Found down the columns on all workers, since the codes never
// change during the pass. Returns how many sites act.
struct Actions {
  std::vector<std::uint8_t> packed = std::vector<std::uint8_t>(std::size_t(imgwidth) * imgheight);
  const std::uint8_t* row(int y) const { return packed.data() + std::size_t(y) * imgwidth; }
};

// Eight columns at a time, so that each row takes their actions in one
// eight-byte store instead of eight scattered ones (the turn from columns to
// rows cost more than finding the actions).
constexpr int groupcolumns = 8;
static_assert(imgwidth % groupcolumns == 0);

int findactions(Actions& found) {
  std::atomic<int> acting{0};
  parallelfor(0, imgwidth / groupcolumns, [&](int firstgroup, int lastgroup) {
    int n = 0;
    std::uint8_t columns[groupcolumns][imgheight];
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
        for (int y = 0; y < imgheight; ++y) n += column[y] != 0;
      }
      std::uint8_t* out = found.packed.data() + g * groupcolumns;
      for (int y = 0; y < imgheight; ++y, out += imgwidth) {
        std::uint64_t eight = 0;
        for (int k = 0; k < groupcolumns; ++k) eight |= std::uint64_t(columns[k][y]) << (8 * k);
        std::memcpy(out, &eight, 8);  // little-endian: column g * 8 + k at byte k
      }
    }
    acting += n;
  });
  return acting;
}

// The visits as the sweep makes them, with the hue and the painting of a
// target done on the three colours at once: each lane performs the scalar
// operation of recolor on one colour (the same quotient, product and
// rounding), so the cells get the same values; a division of four lanes costs
// about what one costs alone.
typedef double v4d __attribute__((vector_size(32)));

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

// One direction's action at the cell `c`, `step` cells apart along it.
[[gnu::always_inline]] inline void act(std::uint16_t (*c)[3], std::ptrdiff_t step, Action a) {
  std::uint16_t *source, *first, *second = nullptr;
  switch (a) {
    case none: return;
    case singlelower: source = c[-step], first = c[0]; break;
    case singlehigher: source = c[step], first = c[0]; break;
    case pairlower: source = c[-2 * step], first = c[0], second = c[-step]; break;
    case pairhigher: source = c[2 * step], first = c[0], second = c[step]; break;
    default: source = c[-2 * step], first = c[-step]; break;  // weak
  }
  const double ls = lum(source);
  if (ls == 0) return;
  const v4d hue = colours(source) / (v4d{} + ls);
  paintlanes(first, hue);
  if (second) paintlanes(second, hue);
}

// The visits of row y in the columns [first, last), in increasing x; runs of
// eight sites without an action are passed over at once.
constexpr int prefetchcolumns = 32;
[[gnu::target_clones("avx2", "default")]] void visitrow(const Actions& found, int y, int first, int last) {
  const std::uint8_t* row = found.row(y);
  for (int x = first; x < last;) {
    std::uint64_t eight;
    if (x + 8 <= last && (std::memcpy(&eight, row + x, 8), eight == 0)) {
      x += 8;
      continue;
    }
    if (const std::uint8_t a = row[x]) {
      std::uint16_t(*c)[3] = rgbplane + cellindex(x, y);
      // A row steps from column to column, 10 kB apart: without a hint each
      // site's cells come from memory (a third of the time on a busy image).
      if (x + prefetchcolumns < last) __builtin_prefetch(c + prefetchcolumns * planeheight + 2, 1);
      if (int(c[0][redidx]) + c[0][greenidx] + c[0][blueidx] > 50) {
        act(c, planeheight, Action(a & 7));
        act(c, 1, Action(a >> 3));
      }
    }
    ++x;
  }
}

// The visits are shared over the workers in tiles of a grid that is slanted
// by two columns per row: tile (i, r) holds the sites of rows r * tileheight
// .. + tileheight - 1 whose x + 2y lies in i * tilewidth .. + tilewidth - 1.
//
// A visit reads and writes only sites at most 2 away along its row or its
// column, so two visits can touch a common site only if they lie in one row
// at most 4 apart, in rows 1 or 2 apart and columns at most 2 apart, or in
// one column at most 4 apart. For such a pair, the later one in the sweep
// order has an x + 2y that is 0 to 8 larger and a row 0 to 4 larger (and a
// larger x + 2y when the rows are equal). With tiles at least 8 wide and 4
// high, its tile is the same one or the next one to the right, below, or
// both. A tile runs its rows in order and each row in increasing x, and starts
// only after the tiles on its left and above are done (and so, through them,
// the one above on the left). So every two visits that touch a common site
// run in the sweep order; visits that touch no common site cannot see each
// other, whenever they run.
constexpr int tilewidth = 32, tileheight = 16;
constexpr int tilecols = (imgwidth - 1 + 2 * (imgheight - 1)) / tilewidth + 1;
constexpr int tilerows = (imgheight + tileheight - 1) / tileheight;
static_assert(tilewidth >= 8 && tileheight >= 4);

void visittile(const Actions& found, int i, int r) {
  const int last = std::min(imgheight, (r + 1) * tileheight);
  for (int y = r * tileheight; y < last; ++y) {
    const int a = std::max(0, i * tilewidth - 2 * y), b = std::min(imgwidth, (i + 1) * tilewidth - 2 * y);
    if (a < b) visitrow(found, y, a, b);
  }
}

// Tiles whose predecessors are done, handed to whichever worker asks next:
// a worker that the system holds back delays only the tiles that wait for
// its own, not every tile after it.
class TileQueue {
 public:
  TileQueue() : waiting_(tiles), slots_(tiles) {
    for (int r = 0; r < tilerows; ++r)
      for (int i = 0; i < tilecols; ++i) waiting_[std::size_t(r) * tilecols + i] = (i > 0) + (r > 0);
    for (auto& s : slots_) s.store(empty, std::memory_order_relaxed);
    slots_[0].store(0);
    pushed_.store(1);
  }

  // Runs tiles until all are done.
  void work(const Actions& found) {
    for (;;) {
      // Each worker claims the next slot of the queue and waits until a tile
      // is put there, or until every tile is done.
      const int k = taken_.fetch_add(1);
      if (k >= tiles) return;
      int t = take(k);
      if (t == stop) return;
      // Runs along the tile row while the next tile is ready, handing the
      // ones below to the queue.
      for (;;) {
        const int i = t % tilecols, r = t / tilecols;
        visittile(found, i, r);
        const bool right = i + 1 < tilecols && --waiting_[t + 1] == 0;
        if (r + 1 < tilerows && --waiting_[t + tilecols] == 0) put(t + tilecols);
        if (done_.fetch_add(1) + 1 == tiles) finish();
        if (!right) break;
        t = t + 1;
      }
    }
  }

 private:
  static constexpr int tiles = tilecols * tilerows, empty = -1, stop = -2;

  int take(int k) {
    for (int spins = 0;; ++spins) {
      const int t = slots_[k].load(std::memory_order_acquire);
      if (t != empty) return t;
      if (done_.load() == tiles) return stop;
      // Spin a little (the next tile is usually a few microseconds away),
      // then sleep, so that on a busy machine a waiting worker leaves its
      // core to the ones it waits for.
      if (spins < 2000)
        __builtin_ia32_pause();
      else
        slots_[k].wait(empty);
    }
  }

  void put(int t) {
    const int k = pushed_.fetch_add(1);
    slots_[k].store(t, std::memory_order_release);
    slots_[k].notify_one();
  }

  // Wakes the workers that wait on slots no tile will fill.
  void finish() {
    const int last = std::min(taken_.load(), tiles);
    for (int k = pushed_.load(); k < last; ++k) {
      slots_[k].store(stop);
      slots_[k].notify_all();
    }
  }

  std::vector<std::atomic<int>> waiting_;  // predecessors not yet done
  std::vector<std::atomic<int>> slots_;    // the tiles in the order they became ready
  std::atomic<int> pushed_{0}, taken_{0}, done_{0};
};

}  // namespace

void recolor(int tx, int ty, int sx, int sy) {
  if (!inplane(tx, ty) || !inplane(sx, sy)) return;
  recolorcells(rgb(tx, ty), rgb(sx, sy));
}

void recolor2(int sx, int sy, int t1x, int t1y, int t2x, int t2y) {
  if (!inplane(sx, sy) || !inplane(t1x, t1y) || !inplane(t2x, t2y)) return;
  recolor2cells(rgb(sx, sy), rgb(t1x, t1y), rgb(t2x, t2y));
}

void fixstrong(int x, int y, int d) { carryout(x, y, d, withinplane(x, y, d, strongaction<Border>(x, y, d))); }
void fixweak(int x, int y, int d) { carryout(x, y, d, withinplane(x, y, d, weakaction<Border>(x, y, d))); }

// In place and in the sweep order, yet on all workers, with the same result:
// which sites act, and how, depends on the edge codes only, so it is found
// first and sites without an action are skipped; the visits then run in the
// slanted tiles above.
void fixedges() {
  Actions found;
  const int acting = findactions(found);
  const int workers = acting < fixedgesparallelsites ? 1 : workerthreads();
  if (workers == 1) {
    for (int y = 0; y < imgheight; ++y) visitrow(found, y, 0, imgwidth);
    return;
  }
  TileQueue tiles;
  parallelfor(0, workers, [&](int, int) { tiles.work(found); }, workers);
}

int fixedgesactingsites() {
  Actions found;
  return findactions(found);
}

}  // namespace orvik
