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
// spans are rounded up to multiples of 8 cells of a half. The buffers are
// rings of columns (below), so a tile's width and height cost no more than a
// few of its columns in memory. Tiles are whole columns of the image (no
// margin rows but the mirrored ones at the image's top and bottom, and each
// column of the mosaic read in one run): against 132 x 576 tiles that took
// about 10 % off the pass on one worker; 132 x 1728 and 264 x 576 were in
// between. Cutting the whole-width tile of one worker into bands of rows as
// well, so that a worker's rings (2.3 MB with whole columns) fit its core's
// 512 kB cache, was slower at every height tried, alternating with whole
// columns on one core: 864 rows 6 to 19 % slower, 432 22 to 25 %, 288 34 to
// 40 %, 144 about 95 %; the margin rows each band works out again and the
// mosaic's and colour plane's columns read and written in short pieces cost
// more than the cache saves. The tiles' width follows the number of workers
// (hqinterp.cpp, stripwidth): the margin columns on either side are worked out by both
// tiles that share them, about 15 % more columns for the early steps at the
// narrowest width. Spans across the columns below are given for that
// narrowest width; a wider tile widens each by the same number of columns.
// 2376 = 12 x 198, so no tile is partial.
constexpr int tilewidth = 198;
constexpr int tileheight = 1728;
constexpr int tilecols = imgwidth / tilewidth;
static_assert(tilecols * tilewidth == imgwidth && tileheight == imgheight);
constexpr int halo = 16;  // columns each side
constexpr int top = 44;   // rows above (and about as many below)
constexpr int bufwidth = tilewidth + 2 * halo;
constexpr int half = tileheight / 2 + top;  // cells of a half column
constexpr int rows = 2 * half;
constexpr int col = rows;  // buffers are column-major like the planes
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

// The steps sweep across the tile together, each this many columns behind
// the load: as many as it reaches sideways into the result of the step
// before it (reconstruct/hqinterpsteps.h, run).
constexpr int lestimate = 2, lsmooth = lestimate + 3, lfuse = lsmooth + 3, lrefine = lfuse + 2,
              lsite = lrefine + 2, ldifference = lsite + 1, lmedian = ldifference + 1,
              lstore = lmedian + 1;

// A buffer holds a ring of the few columns its readers still need, not the
// whole tile, so that a worker's buffers stay in its core's own caches
// whatever the tile's width: buffer column i lives at slot pad + i % size.
// The columns within `pad` of either end of the ring are kept a second time
// beyond the other end, so that a step that reads up to `pad` columns either
// side of its own finds them side by side, at the distances of a whole-tile
// buffer. size and pad are even: a slot holds columns of one parity, so that
// its red or blue half stays the same half.
struct Ring {
  int size, pad;
  constexpr int slots() const { return size + 2 * pad; }
  constexpr int slot(int i) const { return pad + i % size; }
};
// A ring is large enough when no column is overwritten by the column `size`
// further on before the last step that reads it (at lag `last`, reaching
// `reach` columns sideways) is done with it: the first step to write the
// buffer in a sweep does so at lag `first`.
constexpr bool holds(Ring r, int first, int last, int reach) {
  return r.size % 2 == 0 && r.pad % 2 == 0 && r.size > last + reach - first && r.size >= 2 * r.pad;
}
// Longer than the fewest columns that hold: the second copies at a ring's
// ends cost a column's copy for every reach columns in size (rings of the
// fewest columns, about 1 MB a worker instead of 2.3, copied three times as
// much and were no faster).
constexpr Ring mring{32, 2};   // the mosaic: read up to the store, up to 2 columns sideways
constexpr Ring nring{32, 4};   // nh, nv, then f, k3 and the medians over them
constexpr Ring sring{32, 4};   // sh, sv: read by the fusion, 3 columns sideways
constexpr Ring kring{32, 2};   // k, then dr over it
constexpr Ring wring{4, 0};    // wh and the error: read at their own column
constexpr Ring k2ring{32, 2};   // k2: read up to the store
constexpr Ring dbring{32, 2};   // db: read by the medians, 1 column sideways
static_assert(holds(mring, 0, lstore, 1) && holds(mring, 0, lsite, 2) && mring.pad >= 2);
static_assert(holds(nring, lestimate, lstore, 1) && holds(nring, lestimate, lfuse, 3) &&
              nring.pad >= 3);
static_assert(holds(sring, lsmooth, lfuse, 3) && sring.pad >= 3);
static_assert(holds(kring, lfuse, lmedian, 1) && holds(kring, lfuse, lrefine, 2) &&
              kring.pad >= 2);
static_assert(holds(wring, lfuse, lrefine, 0));
static_assert(holds(k2ring, lrefine, lstore, 0) && holds(k2ring, lrefine, lsite, 2) &&
              k2ring.pad >= 2);
static_assert(holds(dbring, ldifference, lmedian, 1) && dbring.pad >= 1);

// One worker's buffers (each ring's slots() columns; red, green and blue
// one tile column of 16-bit values, even rows then odd ones).
struct Buffers {
  i32 *m, *nh, *nv, *k, *k2;
  float *sh, *sv, *wh, *he;
  std::uint16_t *red, *green, *blue;
  i32* db;
};

// The whole chain for one tile of whole columns, built for the baseline and for AVX2.
// The tile covers image columns [x0, x0 + width); width is even and at
// least tilewidth.
void tilebase(const Buffers& b, int x0, int width);
void tileavx2(const Buffers& b, int x0, int width);

}  // namespace orvik::hq
