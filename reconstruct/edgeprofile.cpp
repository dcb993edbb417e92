#include "reconstruct/edgeprofile.h"

#include <algorithm>
#include <cmath>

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

// The three steps (cross codes at red and blue sites, their means at green
// sites, the refinement) fold into one function of ccdplane per cell: a code
// is the refined one where lineedge is strong enough, and otherwise the cross
// code or the mean of the neighbours' cross codes, computed only then. So
// every cell is independent, the sweep runs down the columns on all workers,
// and pairplane is never read back.
void edgeprofile() {
  parallelfor(firstcol, lastcol + 1, [](int first, int last) {
    for (int x = first; x < last; ++x) {
      const std::uint16_t* c[5];
      for (int k = -2; k <= 2; ++k) c[k + 2] = &ccd(std::max(x + k, 0), 0);
      // Cross code dir at a red or blue site of the rectangle, 0 elsewhere.
      auto cross = [&](int cx, int cy, int dir) -> std::int32_t {
        if (!incoderect(cx, cy)) return 0;
        const std::uint16_t* col = c[cx - x + 2];
        const int l = c[cx - x + 1][cy], r = c[cx - x + 3][cy], u = col[cy - 1], d = col[cy + 1];
        return dir == 0 ? crossedgecode(l, r, u, d) : crossedgecode(u, d, l, r);
      };
      const bool refinedcol = x >= firstrefinedcol;
      for (int y = firstrow; y <= lastrow; ++y) {
        const bool refined = refinedcol && y >= firstrefinedrow && y <= lastrefinedrow;
        const bool green = (x + y) & 1;
        std::int8_t* cell = pair(x, y);
        for (int dir = 0; dir < 2; ++dir) {
          if (refined) {
            const EdgeResult e = dir == 0 ? lineedgeline(c[0][y], c[1][y], c[2][y], c[3][y], c[4][y])
                                          : lineedgeline(c[2][y - 2], c[2][y - 1], c[2][y], c[2][y + 1], c[2][y + 2]);
            if (e.strength > 100) {
              cell[dir] = std::int8_t(e.code);
              continue;
            }
          }
          std::int32_t code;
          if (!green)
            code = cross(x, y, dir);
          else if (dir == 0)
            code = (cross(x, y - 1, 0) + cross(x, y + 1, 0)) / 2;
          else
            code = (cross(x - 1, y, 1) + cross(x + 1, y, 1)) / 2;
          cell[dir] = std::int8_t(code);
        }
      }
    }
  });
}

}  // namespace orvik
