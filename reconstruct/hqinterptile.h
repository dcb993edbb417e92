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
// sites further out than the step after it needs.
//
// A buffer column holds the column's even rows first, then its odd rows:
// half the sites of a column are green and the other half red or blue, one
// kind in each half, so the steps that concern only red and blue sites run
// over half the sites, and every step's inner loop runs down one half over
// consecutive cells, in eight-lane vector code without a remainder loop
// (spans of a multiple of 8 cells). A row step of 2 is one cell within the
// half; a row step of 1 or 3 lands in the other half.
//
// The margin is deeper along the columns than across them because the
// spans are rounded up to multiples of 8 cells of a half, and tiles are tall
// to keep that margin a small share of their work: 576 rows instead of 288
// took about 4 % off the pass on one worker; 864 and 1728 rows, whose
// columns in flight outgrow the core's caches, and wider tiles were no
// faster. 2376 = 18 x 132 and 1728 = 3 x 576, so no tile is partial.
constexpr int tilewidth = 132;
constexpr int tileheight = 576;
constexpr int tilecols = imgwidth / tilewidth;
constexpr int tilerows = imgheight / tileheight;
static_assert(tilecols * tilewidth == imgwidth && tilerows * tileheight == imgheight);
constexpr int halo = 16;  // columns each side
constexpr int top = 44;   // rows above (and about as many below)
constexpr int bufwidth = tilewidth + 2 * halo;
constexpr int half = tileheight / 2 + top;  // cells of a half column
constexpr int rows = 2 * half;
constexpr int col = rows;  // buffers are column-major like the planes
constexpr int bufcells = bufwidth * rows;
// Even tile origins and an even margin keep the mosaic colour of a buffer site
// that of its image site: red at (even, even), blue at (odd, odd); so the
// red or blue half of buffer column i is half i % 2.
static_assert(tilewidth % 2 == 0 && tileheight % 2 == 0 && halo % 2 == 0 && top % 2 == 0);

// The columns [first, end) and the cells of a half [first, first + count) a
// step covers: those the next step reads.
struct Span {
  int first, count;
  constexpr int end() const { return first + count; }
};
constexpr int tilefirst = top / 2;  // the tile's first cell in either half
constexpr Span estimatecols{halo - 13, tilewidth + 26}, estimatecells{tilefirst - 20, tileheight / 2 + 40};
constexpr Span smoothcols{halo - 10, tilewidth + 20}, smoothcells{tilefirst - 16, tileheight / 2 + 32};
constexpr Span lmmsecols{halo - 7, tilewidth + 14}, lmmsecells{tilefirst - 12, tileheight / 2 + 24};
constexpr Span refinecols{halo - 5, tilewidth + 10}, refinecells{tilefirst - 8, tileheight / 2 + 16};
constexpr Span sitecols{halo - 3, tilewidth + 6}, sitecells{tilefirst - 4, tileheight / 2 + 8};
// The last two steps reach one site (row or column) each way, so their spans
// are not rounded up to multiples of 8 cells.
constexpr Span differencecols{halo - 2, tilewidth + 4}, differencecells{tilefirst - 2, tileheight / 2 + 4};
constexpr Span mediancols{halo - 1, tilewidth + 2}, mediancells{tilefirst - 1, tileheight / 2 + 2};
// Each span reads `reach` sites (columns) or cells of a half (rows: a row
// step of up to 3 is up to 2 cells) beyond itself from the span before it.
constexpr bool within(Span inner, int reach, Span outer) {
  return inner.first - reach >= outer.first && inner.end() + reach <= outer.end();
}
static_assert(estimatecells.count % 8 == 0 && smoothcells.count % 8 == 0 &&
              lmmsecells.count % 8 == 0 && refinecells.count % 8 == 0 &&
              sitecells.count % 8 == 0 && (tileheight / 2) % 8 == 0);
static_assert(within(estimatecols, 2, {0, bufwidth}) && within(estimatecells, 1, {0, half}));
static_assert(within(smoothcols, 3, estimatecols) && within(smoothcells, 2, estimatecells));
static_assert(within(lmmsecols, 3, smoothcols) && within(lmmsecells, 2, smoothcells));
static_assert(within(refinecols, 2, lmmsecols) && within(refinecells, 1, lmmsecells));
static_assert(within(sitecols, 2, refinecols) && within(sitecells, 1, refinecells));
static_assert(within(differencecols, 1, sitecols) && within(differencecells, 1, sitecells));
static_assert(within(mediancols, 1, differencecols) && within(mediancells, 1, differencecells));
static_assert(within({halo, tilewidth}, 1, mediancols) &&
              within({tilefirst, tileheight / 2}, 1, mediancells));

// One worker's buffers (bufcells each; red, green and blue one tile column,
// even rows then odd ones).
struct Buffers {
  i32 *m, *nh, *nv, *k, *k2;
  float *sh, *sv, *wh, *he;
  i32 *red, *green, *blue;
  i32* db;
};

// The whole chain for one tile, built for the baseline and for AVX2.
void tilebase(const Buffers& b, int tile);
void tileavx2(const Buffers& b, int tile);

}  // namespace orvik::hq
