#include "reconstruct/fixedges.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/parallel.h"
#include "image/planes.h"
#include "reconstruct/border.h"
#include "reconstruct/roundeven.h"

namespace orvik {

namespace {

double lum(const std::uint16_t* c) { return (0.3 * c[redidx] + 0.59 * c[greenidx]) + 0.11 * c[blueidx]; }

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
bool huefrom(int sx, int sy, Hue& hue) {
  const std::uint16_t* s = rgb(sx, sy);
  const double ls = lum(s);
  if (ls == 0) return false;
  hue = {s[redidx] / ls, s[greenidx] / ls, s[blueidx] / ls};
  return true;
}

void paint(int tx, int ty, const Hue& hue) {
  std::uint16_t* t = rgb(tx, ty);
  const double lt = lum(t);
  t[redidx] = stored(lt * hue.kr);
  t[greenidx] = stored(lt * hue.kg);
  t[blueidx] = stored(lt * hue.kb);
}

// What one site does in one direction, decided by the edge codes alone: no
// recolouring, recolor(target, source), or recolor2(source, target, second).
struct Plan {
  enum Kind { none, single, pair } kind = none;
  int sx = 0, sy = 0, tx = 0, ty = 0, t2x = 0, t2y = 0;
};

int code(int x, int y, int d) { return codesample(x, y, d); }

Plan strongplan(int x, int y, int d) {
  const int dx = d == 0, dy = d == 1;
  const int c = code(x, y, d);
  int step;  // from (x, y) towards the two sites behind it
  if (c > 0 && code(x + dx, y + dy, d) < 0)
    step = -1;
  else if (c < 0 && code(x - dx, y - dy, d) > 0)
    step = 1;
  else
    return {};
  const int s1x = x + step * dx, s1y = y + step * dy;
  const int s2x = x + 2 * step * dx, s2y = y + 2 * step * dy;
  if (c * code(s1x, s1y, d) < 0) return {};
  if (c * code(s2x, s2y, d) < 0) return {Plan::single, s1x, s1y, x, y};
  return {Plan::pair, s2x, s2y, x, y, s1x, s1y};
}

Plan weakplan(int x, int y, int d) {
  const int dx = d == 0, dy = d == 1;
  if (code(x - dx, y - dy, d) > 20 && code(x + dx, y + dy, d) < 20) {
    const int sx = x - 2 * dx, sy = y - 2 * dy;
    if (code(x, y, d) * code(sx, sy, d) >= 0) return {Plan::single, sx, sy, x - dx, y - dy};
  }
  return {};
}

Plan siteplan(int x, int y, int d) {
  return std::abs(code(x, y, d)) > 20 ? strongplan(x, y, d) : weakplan(x, y, d);
}

void carryout(const Plan& p) {
  if (p.kind == Plan::single)
    recolor(p.tx, p.ty, p.sx, p.sy);
  else if (p.kind == Plan::pair)
    recolor2(p.sx, p.sy, p.tx, p.ty, p.t2x, p.t2y);
}

void visit(int x, int y) {
  const std::uint16_t* c = rgb(x, y);
  if (int(c[redidx]) + c[greenidx] + c[blueidx] <= 50) return;
  carryout(siteplan(x, y, 0));
  carryout(siteplan(x, y, 1));
}

}  // namespace

double luminance(int x, int y) { return lum(rgb(x, y)); }

void recolor(int tx, int ty, int sx, int sy) {
  if (!inplane(tx, ty) || !inplane(sx, sy)) return;
  Hue hue;
  if (huefrom(sx, sy, hue)) paint(tx, ty, hue);
}

void recolor2(int sx, int sy, int t1x, int t1y, int t2x, int t2y) {
  if (!inplane(sx, sy) || !inplane(t1x, t1y) || !inplane(t2x, t2y)) return;
  Hue hue;
  if (!huefrom(sx, sy, hue)) return;
  paint(t1x, t1y, hue);
  paint(t2x, t2y, hue);
}

void fixstrong(int x, int y, int d) { carryout(strongplan(x, y, d)); }
void fixweak(int x, int y, int d) { carryout(weakplan(x, y, d)); }

// Whether a site acts depends on the edge codes only, which the pass never
// changes; colours decide only how. So the sites that can act are found first,
// down the columns on all workers, into a row-major bit mask, and only those
// are then visited, in the sweep order, on the planes as they change. The
// skipped sites would have done nothing, so the result is the same.
void fixedges() {
  constexpr int words = (imgwidth + 63) / 64;  // mask words per row
  std::vector<std::uint64_t> mask(std::size_t(words) * imgheight, 0);
  parallelfor(0, words, [&](int first, int last) {
    for (int w = first; w < last; ++w) {
      const int x1 = std::min(imgwidth, 64 * w + 64);
      for (int x = 64 * w; x < x1; ++x)
        for (int y = 0; y < imgheight; ++y)
          if (siteplan(x, y, 0).kind != Plan::none || siteplan(x, y, 1).kind != Plan::none)
            mask[std::size_t(y) * words + w] |= std::uint64_t(1) << (x - 64 * w);
    }
  });
  for (int y = 0; y < imgheight; ++y)
    for (int w = 0; w < words; ++w)
      for (std::uint64_t bits = mask[std::size_t(y) * words + w]; bits; bits &= bits - 1)
        visit(64 * w + std::countr_zero(bits), y);
}

void fixedgesClick(Platform&) { fixedges(); }

}  // namespace orvik
