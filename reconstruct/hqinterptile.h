// Inside "HQ interp": the tile geometry and the working buffers shared by the
// pass (hqinterp.cpp) and its steps (hqinterpsteps.h), which are built twice,
// for the baseline processor and for AVX2 (hqinterpbase.cpp,
// hqinterpavx2.cpp).
#pragma once

#include <cstdint>

#include "image/planes.h"

namespace orvik::hq {

using i32 = std::int32_t;

// The image is cut into tiles, each worked on in a buffer with a margin
// wide enough for the whole chain of steps: each step reads up to three
// sites further out than the step after it needs. Every step's inner loop
// runs down a column over a multiple of 8 rows, so that the compiler turns it
// into eight-lane vector code without a remainder loop; the margin is deeper
// along the columns than across them because those spans are rounded up to
// multiples of 8, and tiles are tall to keep that deeper margin a small share
// of their work (288 rows against 144: about 10% less time on one worker).
// 2376 = 18 x 132 and 1728 = 6 x 288, so no tile is partial.
constexpr int tilewidth = 132;
constexpr int tileheight = 288;
constexpr int tilecols = imgwidth / tilewidth;
constexpr int tilerows = imgheight / tileheight;
static_assert(tilecols * tilewidth == imgwidth && tilerows * tileheight == imgheight);
constexpr int halo = 14;  // columns each side
constexpr int top = 22;   // rows above (and about as many below)
constexpr int bufwidth = tilewidth + 2 * halo;
constexpr int rows = 336;
constexpr int col = rows;  // buffers are column-major like the planes
constexpr int bufcells = bufwidth * rows;
// Even tile origins and an even margin keep the mosaic colour of a buffer site
// that of its image site: red at (even, even), blue at (odd, odd).
static_assert(tilewidth % 2 == 0 && tileheight % 2 == 0 && halo % 2 == 0 && top % 2 == 0);

// The columns [first, end) and rows [first, first + count) a step covers:
// those the next step reads.
struct Span {
  int first, count;
  constexpr int end() const { return first + count; }
};
constexpr Span estimatecols{halo - 11, tilewidth + 22}, estimaterows{top - 20, tileheight + 40};
constexpr Span smoothcols{halo - 8, tilewidth + 16}, smoothrows{top - 16, tileheight + 32};
constexpr Span lmmsecols{halo - 5, tilewidth + 10}, lmmserows{top - 12, tileheight + 24};
constexpr Span refinecols{halo - 3, tilewidth + 6}, refinerows{top - 8, tileheight + 16};
constexpr Span sitecols{halo - 1, tilewidth + 2}, siterows{top - 4, tileheight + 8};
// Each span reads `reach` sites beyond itself from the span before it.
constexpr bool within(Span inner, int reach, Span outer) {
  return inner.first - reach >= outer.first && inner.end() + reach <= outer.end();
}
static_assert(estimaterows.count % 8 == 0 && smoothrows.count % 8 == 0 &&
              lmmserows.count % 8 == 0 && refinerows.count % 8 == 0 && siterows.count % 8 == 0);
static_assert(within(estimatecols, 2, {0, bufwidth}) && within(estimaterows, 2, {0, rows}));
static_assert(within(smoothcols, 3, estimatecols) && within(smoothrows, 3, estimaterows));
static_assert(within(lmmsecols, 3, smoothcols) && within(lmmserows, 3, smoothrows));
static_assert(within(refinecols, 2, lmmsecols) && within(refinerows, 2, lmmserows));
static_assert(within(sitecols, 2, refinecols) && within(siterows, 2, refinerows));
static_assert(within({halo, tilewidth}, 1, sitecols) && within({top, tileheight}, 1, siterows));

// One worker's buffers (bufcells each; red, green and blue one tile column).
struct Buffers {
  i32 *m, *nh, *nv, *k, *k2;
  float *sh, *sv, *qh, *qv, *wh, *he;
  i32 *red, *green, *blue;
};

// The whole chain for one tile, built for the baseline and for AVX2.
void tilebase(const Buffers& b, int tile);
void tileavx2(const Buffers& b, int tile);

}  // namespace orvik::hq
