#include "reconstruct/hqinterp.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/parallel.h"
#include "image/planes.h"
#include "reconstruct/border.h"

namespace orvik {
namespace {

using i32 = std::int32_t;

// Every value in the chain is an integer with four fractional bits (weights
// come from correctly rounded single-precision divisions): the first
// estimates are exact on that scale, and the result does not depend on how the
// image is cut into tiles or how many workers run.
constexpr int fracbits = 4;
constexpr i32 one = 1 << fracbits;
constexpr i32 maxvalue = 1023;

// The image is cut into tiles, each worked on in a buffer with a margin of
// `halo` sites on every side. Each step reads at most two sites further out
// than the step after it needs (step 6 and the store one), so the margin
// shrinks step by step and ten sites cover the whole chain. 2376 = 18 x 132
// and 1728 = 12 x 144, so no tile is partial.
constexpr int halo = 10;
constexpr int tilewidth = 132;
constexpr int tileheight = 144;
constexpr int tilecols = (imgwidth + tilewidth - 1) / tilewidth;
constexpr int tilerows = (imgheight + tileheight - 1) / tileheight;
// Even tile origins and an even halo keep the mosaic colour of a buffer site
// that of its image site: red at (even, even), blue at (odd, odd).
static_assert(std::endian::native == std::endian::little, "cells are stored as words");
static_assert(tilewidth % 2 == 0 && tileheight % 2 == 0 && halo % 2 == 0);

// Buffers are laid out like the planes: column by column, so a step of one row
// is +1 and a step of one column is +rows. Every step's inner loop runs down
// a column over a multiple of 8 rows, so that the compiler turns it into
// eight-lane vector code without a remainder loop; the sites near a span's
// ends that read beyond what the step before computed get values no later
// step reads for a site of the tile.
constexpr int bufwidth = tilewidth + 2 * halo;
constexpr int rows = (tileheight + 2 * halo + 7) / 8 * 8;
constexpr int bufcells = bufwidth * rows;
constexpr int col = rows;
static_assert(tileheight % 8 == 0);
// The rows each step's loop covers, [first, first + count): those the next
// step reads, widened to a multiple of 8 (the tile is rows halo to halo +
// tileheight - 1; the store reads step 5 one row beyond it, step 5 reads step
// 4 two rows beyond that, and so on).
struct Rowspan {
  int first, count;
  constexpr int end() const { return first + count; }
};
constexpr Rowspan estimaterows{halo - 8, tileheight + 16};  // steps 1 and 2
constexpr Rowspan deciderows{halo - 6, tileheight + 16};
constexpr Rowspan refinerows{halo - 4, tileheight + 8};
constexpr Rowspan siterows{halo - 2, tileheight + 8};
constexpr bool fits(Rowspan r, int reach) {
  return r.count % 8 == 0 && r.first - reach >= 0 && r.end() + reach <= rows;
}
static_assert(fits(estimaterows, 2) && fits(deciderows, 2) && fits(refinerows, 2) &&
              fits(siterows, 2));

// The weight of the vertical direction, in 256ths.
constexpr int weightbits = 8;
constexpr i32 wholeweight = 1 << weightbits;

inline i32 blend(i32 wv, i32 vertical, i32 horizontal) {
  return (wv * vertical + (wholeweight - wv) * horizontal) >> weightbits;
}

// `ifgreen` at a green site, `otherwise` elsewhere, without a branch: the
// steps' loops have no control flow, so they compile to vector code.
inline i32 bysite(int i, int j, i32 ifgreen, i32 otherwise) {
  const i32 green = -((i + j) & 1);
  return (ifgreen & green) | (otherwise & ~green);
}

// The steps are built twice, for AVX2 and for the baseline, and the first call
// picks the one the processor runs. Integer steps and IEEE single-precision
// arithmetic (no contraction into fused multiply-adds) give the same bits
// either way.
#define HQSTEP [[gnu::target_clones("avx2", "default")]]

// The working buffers of one worker, allocated once per pass.
struct Scratch {
  // A colour difference c = m - e stands for the estimate e too, and k = m -
  // green for the green, so that fewer buffers have to stay in the cache.
  std::vector<i32> m, ch, cv, dh, dv, wv, k, k2;
  std::vector<i32> red, green, blue;  // one column of results
  Scratch()
      : m(bufcells),
        ch(bufcells),
        cv(bufcells),
        dh(bufcells),
        dv(bufcells),
        wv(bufcells),
        k(bufcells),
        k2(bufcells),
        red(tileheight),
        green(tileheight),
        blue(tileheight) {}
};

// The mosaic of the tile and its margin, on the fixed-point scale; sites beyond
// the image are the mirrored image sites (same mosaic colour).
HQSTEP void loadtile(i32* __restrict m, int bx, int by) {
  const bool inside = by >= 0 && by + rows <= imgheight;
  for (int i = 0; i < bufwidth; ++i) {
    const std::uint16_t* __restrict column = &ccdplane[cellindex(mirrorcol(bx + i), 0)];
    i32* __restrict out = m + i * col;
    if (inside)
      for (int j = 0; j < rows; ++j) out[j] = i32(column[by + j]) << fracbits;
    else
      for (int j = 0; j < rows; ++j) out[j] = i32(column[mirrorrow(by + j)]) << fracbits;
  }
}

// Step 1: at every site, the horizontal and vertical estimates of the colour the
// row (column) lacks there: the mean of the two neighbours plus a share of the
// own colour's second difference. The paper's filter [-1 2 2 2 -1] / 4 takes a
// quarter; three sixteenths did better on six of seven test photographs (by
// 0.1 to 0.7 dB; the seventh lost 0.2 dB): real colour channels follow each
// other less closely than that filter assumes. At a red or blue
// site it estimates green; at a green site the other colour of that row
// (column). m - e is then a colour difference of either sign. Exact on the
// fixed-point scale: the inputs are multiples of 16.
HQSTEP void directionalestimates(const i32* __restrict m, i32* __restrict ch, i32* __restrict cv) {
  for (int i = 2; i < bufwidth - 2; ++i) {
    const int o = i * col;
    for (int j = estimaterows.first; j < estimaterows.end(); ++j) {
      const int s = o + j;
      const i32 h =
          (8 * (m[s - col] + m[s + col]) + 3 * (2 * m[s] - m[s - 2 * col] - m[s + 2 * col])) >> 4;
      const i32 v = (8 * (m[s - 1] + m[s + 1]) + 3 * (2 * m[s] - m[s - 2] - m[s + 2])) >> 4;
      ch[s] = m[s] - h;
      cv[s] = m[s] - v;
    }
  }
}

// Step 2: the gradients of the colour differences between sites two apart
// (same mosaic colour, so the sign of the difference cancels), stored at the
// site between them: dh(x, y) = |c(x - 1, y) - c(x + 1, y)|, and so on.
HQSTEP void differencegradients(const i32* __restrict ch, const i32* __restrict cv,
                                i32* __restrict dh, i32* __restrict dv) {
  for (int i = 3; i < bufwidth - 3; ++i) {
    const int o = i * col;
    for (int j = estimaterows.first; j < estimaterows.end(); ++j)
      dh[o + j] = std::abs(ch[o + j - col] - ch[o + j + col]);
  }
  for (int i = 2; i < bufwidth - 2; ++i) {
    const int o = i * col;
    for (int j = estimaterows.first; j < estimaterows.end(); ++j)
      dv[o + j] = std::abs(cv[o + j - 1] - cv[o + j + 1]);
  }
}

// Step 3, the decision: the horizontal gradients of the site's 5 x 5
// neighbourhood summed (those just left and right of it in its own row three
// times, those of the rows next to it at its column, those of the rows two
// away just left and right of it), and the vertical ones likewise. The paper
// takes green from the direction along which the colour difference varies
// less; here the two estimates are blended in proportion to the other
// direction's sum instead, which keeps that choice where one direction clearly
// wins and averages where neither does (fine diagonal texture, noise): 0.5 to
// 1.2 dB better than the hard choice on seven test photographs, measured when
// this was chosen. wv is the weight of the vertical estimate; it steers the
// refinement too. k = sensor colour - green at red and blue sites, 0 at green
// sites.
HQSTEP void decide(const i32* __restrict m, const i32* __restrict ch, const i32* __restrict cv,
                   const i32* __restrict dh, const i32* __restrict dv, i32* __restrict wv,
                   i32* __restrict k) {
  for (int i = 4; i < bufwidth - 4; ++i) {
    const int o = i * col;
    for (int j = deciderows.first; j < deciderows.end(); ++j) {
      const int s = o + j;
      const i32 sh = 3 * (dh[s - col] + dh[s + col]) + dh[s - 1] + dh[s + 1] + dh[s - col - 2] +
                     dh[s + col - 2] + dh[s - col + 2] + dh[s + col + 2];
      const i32 sv = 3 * (dv[s - 1] + dv[s + 1]) + dv[s - col] + dv[s + col] + dv[s - 2 * col - 1] +
                     dv[s - 2 * col + 1] + dv[s + 2 * col - 1] + dv[s + 2 * col + 1];
      // One more in each sum gives a flat neighbourhood equal weights.
      const i32 w = i32(float(sh + 1) * float(wholeweight) / float(sh + sv + 2) + 0.5f);
      const i32 value = bysite(i, j, m[s], blend(w, m[s] - cv[s], m[s] - ch[s]));
      wv[s] = w;
      k[s] = m[s] - value;
    }
  }
}

// Step 4, the refinement: green at a red or blue site again, from the colour
// difference green - own colour low-pass filtered along the decided direction
// with weights 2:1:1 over the site and its two green neighbours there. A
// green neighbour's own-colour value is its green plus the mean of the colour
// differences on either side of it, so its green - own colour is minus that
// mean. The refined value replaces step 3's in proportion to how clearly the
// decision went: where neither direction won there is no direction to filter
// along. Measured against the full refinement: fine or flat texture gains up
// to 0.6 dB, the sharpest photographs give back up to 1.1 dB of a 4 to 5 dB
// lead over VNG. k2 is k again, from the refined green.
HQSTEP void refinegreen(const i32* __restrict m, const i32* __restrict k, const i32* __restrict wv,
                        i32* __restrict k2) {
  for (int i = 6; i < bufwidth - 6; ++i) {
    const int o = i * col;
    for (int j = refinerows.first; j < refinerows.end(); ++j) {
      const int s = o + j;
      const i32 d0 = -k[s];
      const i32 left = (k[s - 2 * col] + k[s]) >> 1, right = (k[s] + k[s + 2 * col]) >> 1;
      const i32 up = (k[s - 2] + k[s]) >> 1, down = (k[s] + k[s + 2]) >> 1;
      const i32 gh = m[s] + ((2 * d0 - left - right) >> 2);
      const i32 gv = m[s] + ((2 * d0 - up - down) >> 2);
      const i32 sure = std::abs(2 * wv[s] - wholeweight);
      const i32 value = bysite(i, j, m[s], blend(sure, blend(wv[s], gv, gh), m[s] - k[s]));
      k2[s] = m[s] - value;
    }
  }
}

inline i32 outvalue(i32 v) { return std::clamp((v + one / 2) >> fracbits, 0, maxvalue); }

// How far a colour follows green near a site, in 256ths: from the colour's
// variation over a few of its own samples (v) and the variation of its
// differences from green over the same samples (w), the share is
// (4v)^2 / ((4v)^2 + w^2). Where the difference varies no more than the
// colour itself, the colour follows green and takes over nearly all of
// green's detail (16/17 when both vary alike); where the difference varies
// four times as much, half; beyond that green's detail is foreign to it (grain
// in one channel, say) and the colour's own mean is the better guess. The
// factor 4 was picked from 1, 2 and 4 on the thirteen photographs of the
// quality run: against carrying green's detail everywhere, the three where
// HQ led VNG least gain 0.12 to 0.53 dB, the others move by -0.12 to +0.08 dB.
inline i32 share(i32 vcolour, i32 vdifference) {
  const float c = float(4 * vcolour + 1), d = float(vdifference + 1);
  return i32(c * c * float(wholeweight) / (c * c + d * d) + 0.5f);
}

// Step 5: at every red and blue site of the tile and a ring of one site
// around it, the share above for the sensor's own colour (f), from its
// samples two sites away along either axis, and the opposite colour's
// difference from green (k3). That comes from the four diagonal neighbours:
// the mean of their differences, weighted towards the diagonal along which
// those vary less, with green's detail (this site's green against theirs)
// held back by the share. Both are computed at green sites too, where
// step 6 never reads them, so that the loop has no branch.
HQSTEP void sitedifferences(const i32* __restrict m, const i32* __restrict k2, i32* __restrict f,
                            i32* __restrict k3) {
  for (int i = halo - 1; i < halo + tilewidth + 1; ++i) {
    const int o = i * col;
    for (int j = siterows.first; j < siterows.end(); ++j) {
      const int s = o + j;
      const i32 a = k2[s - col - 1], b = k2[s + col + 1], c = k2[s - col + 1], d = k2[s + col - 1];
      const i32 ma = m[s - col - 1], mb = m[s + col + 1], mc = m[s - col + 1], md = m[s + col - 1];
      const i32 va = std::abs(a - b), vc = std::abs(c - d);
      // The c-d diagonal's weight is va / (va + vc): the smoother one counts more.
      const i32 meanab = (a + b) >> 1, meancd = (c + d) >> 1;
      const i32 mean = meanab + i32(float(meancd - meanab) * (float(va + 1) / float(va + vc + 2)));
      const i32 detail = m[s] - k2[s] - ((ma - a + mb - b + mc - c + md - d) >> 2);
      const i32 foreign = share(std::abs(ma - mb) + std::abs(mc - md), va + vc);
      k3[s] = mean - (((wholeweight - foreign) * detail) >> weightbits);
      f[s] = share(std::abs(m[s - 2 * col] - m[s + 2 * col]) + std::abs(m[s - 2] - m[s + 2]),
                   std::abs(k2[s - 2 * col] - k2[s + 2 * col]) + std::abs(k2[s - 2] - k2[s + 2]));
    }
  }
}

// Step 6 and the store. A red or blue site takes the opposite colour as its
// green plus k3. A green site takes the colour of its horizontal neighbours
// and of its vertical ones as its green plus the mean colour difference of
// those two neighbours, with its own green's detail against theirs held back
// by the mean of their shares. A column's three channels are worked out in
// vector code first, then stored a word per cell, the three values in its low
// 48 bits: each store's top 16 bits land on the next cell's first value, which
// the next store writes, and the column's last cell is written value by
// value, so that nothing beyond it is touched.
HQSTEP void storetile(const i32* __restrict m, const i32* __restrict k2, const i32* __restrict f,
                      const i32* __restrict k3, i32* __restrict red, i32* __restrict green,
                      i32* __restrict blue, int x0, int y0, int width, int height) {
  for (int i = halo; i < halo + width; ++i) {
    const int o = i * col;
    const i32 evencol = -((i & 1) == 0);
    for (int j = 0; j < tileheight; ++j) {
      const int s = o + halo + j;
      const i32 g2 = m[s] - k2[s];
      const auto fromneighbours = [&](int step) {
        const i32 detail = g2 - ((m[s - step] - k2[s - step] + m[s + step] - k2[s + step]) >> 1);
        const i32 kept = (f[s - step] + f[s + step]) >> 1;
        return g2 + ((k2[s - step] + k2[s + step]) >> 1) -
               (((wholeweight - kept) * detail) >> weightbits);
      };
      const i32 across = fromneighbours(col), along = fromneighbours(1);
      const i32 opposite = g2 + k3[s];
      // Red sites are at even columns and rows, blue at odd ones; a green site
      // of a red row (even row) has red to its left and right.
      const i32 evenrow = -((j & 1) == 0);
      const i32 r = (evencol & ((evenrow & m[s]) | (~evenrow & along))) |
                    (~evencol & ((evenrow & across) | (~evenrow & opposite)));
      const i32 b = (evencol & ((evenrow & opposite) | (~evenrow & across))) |
                    (~evencol & ((evenrow & along) | (~evenrow & m[s])));
      red[j] = outvalue(r);
      green[j] = outvalue(g2);
      blue[j] = outvalue(b);
    }
    const auto word = [&](int j) {
      return std::uint64_t(red[j]) << (16 * redidx) | std::uint64_t(green[j]) << (16 * greenidx) |
             std::uint64_t(blue[j]) << (16 * blueidx);
    };
    std::uint16_t* cell = rgb(x0 + i - halo, y0);
    for (int j = 0; j < height - 1; ++j, cell += 3) {
      const std::uint64_t w = word(j);
      std::memcpy(cell, &w, 8);
    }
    const std::uint64_t last = word(height - 1);
    for (int c = 0; c < 3; ++c) cell[c] = std::uint16_t(last >> (16 * c));
  }
}

void hqtile(Scratch& t, int tile) {
  // Tiles one below the other follow each other, so that a worker reads and
  // writes on down the same columns of the planes.
  const int x0 = (tile / tilerows) * tilewidth, y0 = (tile % tilerows) * tileheight;
  const int width = std::min(tilewidth, imgwidth - x0),
            height = std::min(tileheight, imgheight - y0);
  loadtile(t.m.data(), x0 - halo, y0 - halo);
  directionalestimates(t.m.data(), t.ch.data(), t.cv.data());
  differencegradients(t.ch.data(), t.cv.data(), t.dh.data(), t.dv.data());
  decide(t.m.data(), t.ch.data(), t.cv.data(), t.dh.data(), t.dv.data(), t.wv.data(), t.k.data());
  refinegreen(t.m.data(), t.k.data(), t.wv.data(), t.k2.data());
  // Steps 1 to 3 are done with dh and dv: step 5 reuses them.
  sitedifferences(t.m.data(), t.k2.data(), t.dh.data(), t.dv.data());
  storetile(t.m.data(), t.k2.data(), t.dh.data(), t.dv.data(), t.red.data(), t.green.data(),
            t.blue.data(), x0, y0, width, height);
}

}  // namespace

void hqinterp(int threads) {
  parallelfor(
      0, tilecols * tilerows,
      [](int first, int last) {
        Scratch scratch;
        for (int tile = first; tile < last; ++tile) hqtile(scratch, tile);
      },
      threads);
}

}  // namespace orvik
