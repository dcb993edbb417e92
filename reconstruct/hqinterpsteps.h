// The steps of "HQ interp" on one tile. Included once by hqinterpbase.cpp and
// once by hqinterpavx2.cpp, each defining HQTARGET (the functions' target)
// and HQENTRY (the name of the tile function). Integer steps and IEEE
// single-precision arithmetic with correctly rounded divisions and no
// contraction into fused multiply-adds give the same bits either way; a test
// runs both. Nothing here calls a library template, so that no out-of-line
// copy built for one target can stand in for the other's.
//
// Values are integers with four fractional bits where they are stored as
// i32: the mosaic and the first estimates are exact on that scale.
#include <cstring>

#include "reconstruct/hqinterptile.h"

namespace orvik::hq {
namespace {

constexpr int fracbits = 4;
constexpr i32 one = 1 << fracbits;
constexpr i32 maxvalue = 1023;
constexpr int weightbits = 8;  // shares in 256ths
constexpr i32 wholeweight = 1 << weightbits;

inline i32 absolute(i32 v) { return v < 0 ? -v : v; }
inline float squared(float v) { return v * v; }

// Nearest integer, halves up, for |v| < 2^15: the offset makes the truncation
// a floor.
inline i32 nearest(float v) { return i32(v + 65536.5f) - 65536; }

// `ifgreen` at a green site, `otherwise` elsewhere, without a branch: the
// steps' loops have no control flow, so they compile to vector code.
inline i32 bysite(int i, int j, i32 ifgreen, i32 otherwise) {
  const i32 green = -((i + j) & 1);
  return (ifgreen & green) | (otherwise & ~green);
}

// Step 1 (Menon, Andriani and Calvagno 2007; Zhang and Wu 2005): at every
// site, the colour the row (column) lacks there, from the mean of the two
// neighbours plus a share of the own colour's second difference, and from it
// the noisy observation of green minus the other colour of the row (column).
// The papers' filter [-1 2 2 2 -1] / 4 takes a quarter; three sixteenths did
// better on the tuned half of the photographs (by 0.19 dB on average): real
// colour channels follow each other less closely than that filter assumes.
// Exact on the fixed-point scale: the inputs are multiples of 16.
HQTARGET void estimate(const i32* __restrict m, i32* __restrict nh, i32* __restrict nv) {
  for (int i = estimatecols.first; i < estimatecols.end(); ++i) {
    const int o = i * col;
    for (int j = estimaterows.first; j < estimaterows.end(); ++j) {
      const int s = o + j;
      const i32 h =
          (8 * (m[s - col] + m[s + col]) + 3 * (2 * m[s] - m[s - 2 * col] - m[s + 2 * col])) >> 4;
      const i32 v = (8 * (m[s - 1] + m[s + 1]) + 3 * (2 * m[s] - m[s - 2] - m[s + 2])) >> 4;
      nh[s] = bysite(i, j, m[s] - h, h - m[s]);
      nv[s] = bysite(i, j, m[s] - v, v - m[s]);
    }
  }
}

// The low-pass kernel of step 2: a Gaussian of standard deviation 1.5 over
// seven sites, exp(-k^2 / 4.5) normalised. Zhang and Wu take nine sites and
// a deviation of 2; the shorter kernel and window cost less and scored 0.12
// dB better on the tuned half of the photographs (nine sites at a deviation
// of 1.5 scored the same as seven).
constexpr float gauss0 = 0.270682149f, gauss1 = 0.216745321f, gauss2 = 0.111280758f,
                gauss3 = 0.0366328454f;

// Step 2: each observation low-passed along its own line: the estimate of
// the colour difference signal without the interpolation error; and the
// square of that error (the observation's departure from it), which step 3
// sums over windows.
HQTARGET void smooth(const i32* __restrict nh, const i32* __restrict nv, float* __restrict sh,
                     float* __restrict sv, float* __restrict qh, float* __restrict qv) {
  for (int i = smoothcols.first; i < smoothcols.end(); ++i) {
    const int o = i * col;
    for (int j = smoothrows.first; j < smoothrows.end(); ++j) {
      const int s = o + j;
      const float h = gauss0 * float(nh[s]) + gauss1 * float(nh[s - col] + nh[s + col]) +
                      gauss2 * float(nh[s - 2 * col] + nh[s + 2 * col]) +
                      gauss3 * float(nh[s - 3 * col] + nh[s + 3 * col]);
      const float v = gauss0 * float(nv[s]) + gauss1 * float(nv[s - 1] + nv[s + 1]) +
                      gauss2 * float(nv[s - 2] + nv[s + 2]) + gauss3 * float(nv[s - 3] + nv[s + 3]);
      sh[s] = h;
      sv[s] = v;
      qh[s] = squared(float(nh[s]) - h);
      qv[s] = squared(float(nv[s]) - v);
    }
  }
}

// One direction's linear minimum mean square-error estimate of the colour
// difference at a site (Zhang and Wu 2005): from the mean and variance of
// the low-passed signal over seven sites along the line and the variance of
// the observation's departure from it (the noise), the observation shrunk
// towards the mean by signal / (signal + noise); its error variance is that
// gain times the noise. Both variances are left as sums of seven, which
// changes neither the gain nor the ratio of the two directions' errors. The
// small constants keep flat patches away from 0 / 0.
struct Lmmse {
  float value, error;
};
template <int step>
[[gnu::always_inline]] inline Lmmse lmmse(const float* sm, const float* q, const i32* n, int s) {
  const float mean = (sm[s - 3 * step] + sm[s - 2 * step] + sm[s - step] + sm[s] + sm[s + step] +
                      sm[s + 2 * step] + sm[s + 3 * step]) *
                     (1.0f / 7.0f);
  const float noise = 0.07f + (q[s - 3 * step] + q[s - 2 * step] + q[s - step] + q[s] +
                               q[s + step] + q[s + 2 * step] + q[s + 3 * step]);
  float signal = 0.07f;
#pragma GCC unroll 7
  for (int k = -3; k <= 3; ++k) signal += squared(sm[s + k * step] - mean);
  const float gain = signal / (signal + noise);
  return {mean + gain * (float(n[s]) - mean), gain * noise};
}

// Step 3a: the horizontal estimate and its error variance.
HQTARGET void horizontal(const i32* __restrict nh, const float* __restrict sh,
                         const float* __restrict qh, float* __restrict value,
                         float* __restrict error) {
  for (int i = lmmsecols.first; i < lmmsecols.end(); ++i) {
    const int o = i * col;
    for (int j = lmmserows.first; j < lmmserows.end(); ++j) {
      const Lmmse h = lmmse<col>(sh, qh, nh, o + j);
      value[o + j] = h.value;
      error[o + j] = h.error;
    }
  }
}

// Step 3b: the vertical estimate, and the two directions' estimates fused in
// inverse proportion to their error variances (Zhang and Wu), which weighs
// the directions by how well each explains its own line instead of choosing
// one. wh, which held the horizontal value, becomes the horizontal
// estimate's weight; k = sensor colour - green at red and blue sites, 0 at
// green sites.
HQTARGET void fuse(const i32* __restrict nv, const float* __restrict sv,
                   const float* __restrict qv, const float* __restrict herror,
                   float* __restrict wh, i32* __restrict k) {
  for (int i = lmmsecols.first; i < lmmsecols.end(); ++i) {
    const int o = i * col;
    for (int j = lmmserows.first; j < lmmserows.end(); ++j) {
      const int s = o + j;
      const Lmmse v = lmmse<1>(sv, qv, nv, s);
      const float w = v.error / (herror[s] + v.error);
      k[s] = bysite(i, j, 0, -nearest(v.value + w * (wh[s] - v.value)));
      wh[s] = w;
    }
  }
}

// Step 4: the difference at a red or blue site moved a little towards the
// mean of its same-colour neighbours two sites away, horizontal and vertical
// pairs weighted like the directions of step 3: the colour difference of
// real scenes varies more slowly than the fused estimate, whose remaining
// error is mostly from site to site. The share, 0.15, was picked from 0,
// 0.15 and 0.3 on the tuned half: against 0 it lifts that half's worst
// photograph by 0.3 dB for 0.01 dB of the mean; 0.3 cost about 0.1 dB of
// the mean. Green sites and their same-colour neighbours hold 0 and keep it.
HQTARGET void refine(const i32* __restrict k, const float* __restrict wh, i32* __restrict k2) {
  for (int i = refinecols.first; i < refinecols.end(); ++i) {
    const int o = i * col;
    for (int j = refinerows.first; j < refinerows.end(); ++j) {
      const int s = o + j;
      const float across = float(k[s - 2 * col] + k[s + 2 * col]) * 0.5f;
      const float along = float(k[s - 2] + k[s + 2]) * 0.5f;
      const float neighbours = along + wh[s] * (across - along);
      k2[s] = nearest(float(k[s]) + 0.15f * (neighbours - float(k[s])));
    }
  }
}

// How far a colour follows green near a site, in 256ths: from the colour's
// variation over a few of its own samples (v) and the variation of its
// differences from green over the same samples (w), the share is
// (4v)^2 / ((4v)^2 + w^2). Where the difference varies no more than the
// colour itself, the colour follows green and takes over nearly all of
// green's detail (16/17 when both vary alike); where the difference varies
// four times as much, half; beyond that green's detail is foreign to it (grain
// in one channel, say) and the colour's own mean is the better guess. The
// factor 4 was picked from 1, 2 and 4 on the thirteen photographs of an
// earlier quality run, and against 2 and 3 on the tuned half of the present
// one (3: -0.01 dB, 8: -0.03 dB, 2: the same mean but a worse worst case).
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
HQTARGET void sitedifferences(const i32* __restrict m, const i32* __restrict k2, i32* __restrict f,
                              i32* __restrict k3) {
  for (int i = sitecols.first; i < sitecols.end(); ++i) {
    const int o = i * col;
    for (int j = siterows.first; j < siterows.end(); ++j) {
      const int s = o + j;
      const i32 a = k2[s - col - 1], b = k2[s + col + 1], c = k2[s - col + 1], d = k2[s + col - 1];
      const i32 ma = m[s - col - 1], mb = m[s + col + 1], mc = m[s - col + 1], md = m[s + col - 1];
      const i32 va = absolute(a - b), vc = absolute(c - d);
      // The c-d diagonal's weight is va / (va + vc): the smoother one counts more.
      const i32 meanab = (a + b) >> 1, meancd = (c + d) >> 1;
      const i32 mean = meanab + i32(float(meancd - meanab) * (float(va + 1) / float(va + vc + 2)));
      const i32 detail = m[s] - k2[s] - ((ma - a + mb - b + mc - c + md - d) >> 2);
      const i32 foreign = share(absolute(ma - mb) + absolute(mc - md), va + vc);
      k3[s] = mean - (((wholeweight - foreign) * detail) >> weightbits);
      f[s] = share(absolute(m[s - 2 * col] - m[s + 2 * col]) + absolute(m[s - 2] - m[s + 2]),
                   absolute(k2[s - 2 * col] - k2[s + 2 * col]) + absolute(k2[s - 2] - k2[s + 2]));
    }
  }
}

// A green site's colour from its two neighbours `step` apart (step 6).
[[gnu::always_inline]] inline i32 fromneighbours(const i32* m, const i32* k2, const i32* f, int s,
                                                 int step, i32 g2) {
  const i32 detail = g2 - ((m[s - step] - k2[s - step] + m[s + step] - k2[s + step]) >> 1);
  const i32 kept = (f[s - step] + f[s + step]) >> 1;
  return g2 + ((k2[s - step] + k2[s + step]) >> 1) -
         (((wholeweight - kept) * detail) >> weightbits);
}

[[gnu::always_inline]] inline std::uint64_t word(const i32* red, const i32* green,
                                                 const i32* blue, int j) {
  return std::uint64_t(red[j]) << (16 * redidx) | std::uint64_t(green[j]) << (16 * greenidx) |
         std::uint64_t(blue[j]) << (16 * blueidx);
}

inline i32 outvalue(i32 v) {
  const i32 r = (v + one / 2) >> fracbits;
  return r < 0 ? 0 : r > maxvalue ? maxvalue : r;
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
HQTARGET void store(const i32* __restrict m, const i32* __restrict k2, const i32* __restrict f,
                    const i32* __restrict k3, i32* __restrict red, i32* __restrict green,
                    i32* __restrict blue, int x0, int y0) {
  for (int i = halo; i < halo + tilewidth; ++i) {
    const int o = i * col;
    const i32 evencol = -((i & 1) == 0);
    for (int j = 0; j < tileheight; ++j) {
      const int s = o + top + j;
      const i32 g2 = m[s] - k2[s];
      const i32 across = fromneighbours(m, k2, f, s, col, g2),
                along = fromneighbours(m, k2, f, s, 1, g2);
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
    std::uint16_t* cell = rgb(x0 + i - halo, y0);
    for (int j = 0; j < tileheight - 1; ++j, cell += 3) {
      const std::uint64_t w = word(red, green, blue, j);
      std::memcpy(cell, &w, 8);
    }
    const std::uint64_t last = word(red, green, blue, tileheight - 1);
    for (int c = 0; c < 3; ++c) cell[c] = std::uint16_t(last >> (16 * c));
  }
}

// The mosaic of the tile and its margin, on the fixed-point scale; sites beyond
// the image are the mirrored image sites (same mosaic colour).
HQTARGET void load(i32* __restrict m, int bx, int by) {
  // The rows inside the image, [inside0, inside1), are copied in vector code;
  // only those above and below go through the mirror.
  const int inside0 = by < 0 ? -by : 0;
  const int inside1 = by + rows > imgheight ? imgheight - by : rows;
  for (int i = 0; i < bufwidth; ++i) {
    const int x = bx + i < 0 ? -(bx + i) : bx + i >= imgwidth ? 2 * (imgwidth - 1) - (bx + i) : bx + i;
    const std::uint16_t* __restrict column = &ccdplane[cellindex(x, 0)];
    i32* __restrict out = m + i * col;
    for (int j = 0; j < inside0; ++j) out[j] = i32(column[-(by + j)]) << fracbits;
    for (int j = inside0; j < inside1; ++j) out[j] = i32(column[by + j]) << fracbits;
    for (int j = inside1; j < rows; ++j)
      out[j] = i32(column[2 * (imgheight - 1) - (by + j)]) << fracbits;
  }
}

HQTARGET void run(const Buffers& b, int tile) {
  // Tiles one below the other follow each other, so that a worker reads and
  // writes on down the same columns of the planes.
  const int x0 = (tile / tilerows) * tilewidth, y0 = (tile % tilerows) * tileheight;
  load(b.m, x0 - halo, y0 - top);
  estimate(b.m, b.nh, b.nv);
  smooth(b.nh, b.nv, b.sh, b.sv, b.qh, b.qv);
  horizontal(b.nh, b.sh, b.qh, b.wh, b.he);
  fuse(b.nv, b.sv, b.qv, b.he, b.wh, b.k);
  refine(b.k, b.wh, b.k2);
  // Steps 1 to 3 are done with nh and nv: steps 5 and 6 reuse them.
  i32* const f = b.nh;
  i32* const k3 = b.nv;
  sitedifferences(b.m, b.k2, f, k3);
  store(b.m, b.k2, f, k3, b.red, b.green, b.blue, x0, y0);
}

}  // namespace

// Declared without the target: a differing attribute would make it a second
// version of the same function instead of a function of its own.
void HQENTRY(const Buffers& b, int tile) { run(b, tile); }

}  // namespace orvik::hq
