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
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The cells of buffer column i's half q (0: even rows, 1: odd rows) start at
// cell(i, q); the site at row 2h + q is cell(i, q) + h. From a cell of half q,
// the row `d` rows further down (d odd, -3..3) is at `other + (d - 1) / 2 + q`
// with `other` = +half or -half, the start of the other half.
constexpr int cell(int i, int q) { return i * col + q * half; }
constexpr int otherhalf(int q) { return q ? -half : half; }
constexpr int odd(int q, int d) { return otherhalf(q) + (d - 1) / 2 + q; }
// Half q of column i holds green sites when i + q is odd.
constexpr bool greenhalf(int i, int q) { return ((i + q) & 1) != 0; }

// Step 1 (Menon, Andriani and Calvagno 2007; Zhang and Wu 2005): at every
// site, the colour the row (column) lacks there, from the mean of the two
// neighbours plus a share of the own colour's second difference, and from it
// the noisy observation of green minus the other colour of the row (column).
// The papers' filter [-1 2 2 2 -1] / 4 takes a quarter; three sixteenths did
// better on the tuned half of the photographs (by 0.19 dB on average): real
// colour channels follow each other less closely than that filter assumes.
// Exact on the fixed-point scale: the inputs are multiples of 16.
//
// Where the line crosses a strong step of the own colour on one side only
// (the end of a stripe, the edge of a band), both neighbours' mean is wrong;
// at red and blue sites the estimate is then taken from the other side's
// neighbour alone, with the same share of the own colour's one-sided
// difference: the one-sided directional estimates of Pekkucuksen and
// Altunbasak ("Gradient based threshold free color filter array
// interpolation", ICIP 2010; "Multiscale gradients-based color filter array
// interpolation", IEEE TIP 22(1), 2013), used here only where one side's step
// of the own colour is more than 8 times the other's and 400 of 1023 beyond
// it. On the chart that took the stripes' ends from a red and yellow checker
// (red or blue off by up to about 400 in the test) to a faint one, and the
// share of the period-6 blocks' sites more than 12 off grey from 4.5 to 2.2 %
// (vertical) and 8.6 to 4.0 % (horizontal). On the tuned half of the
// photographs the mean stayed within 0.01 dB and no photograph lost more
// than that; thresholds of 100 or 200 fixed a little more of the chart but
// cost 0.02 and 0.01 dB there, and 300 did as well as 400. Taken at green
// sites too it cost twice the time for no better result.
constexpr i32 onesided = 400 << fracbits;
// The two estimates at site s (up, down: the cells of the rows above and
// below), one-sided where `sides` allows.
struct Estimates {
  i32 h, v;
};
[[gnu::always_inline]] inline Estimates estimates(const i32* m, int s, int up, int down,
                                                  bool sides) {
  i32 v = (8 * (m[s + up] + m[s + down]) + 3 * (2 * m[s] - m[s - 1] - m[s + 1])) >> 4;
  i32 h = (8 * (m[s - col] + m[s + col]) + 3 * (2 * m[s] - m[s - 2 * col] - m[s + 2 * col])) >> 4;
  if (sides) {
    // Where the own colour steps by far more on one side than on the other,
    // the estimate from the other side's neighbour alone. The neighbours are
    // multiples of 16, so (16 n + 6 d) >> 4 = n + (6 d >> 4).
    const auto onesidedestimate = [](i32 symmetric, i32 na, i32 da, i32 nb, i32 db) {
      const i32 ga = absolute(da), gb = absolute(db);
      const bool a = gb > 8 * ga + onesided, b = ga > 8 * gb + onesided;
      return a || b ? (a ? na : nb) + ((6 * (a ? da : db)) >> 4) : symmetric;
    };
    v = onesidedestimate(v, m[s + up], m[s] - m[s - 1], m[s + down], m[s] - m[s + 1]);
    h = onesidedestimate(h, m[s - col], m[s] - m[s - 2 * col], m[s + col], m[s] - m[s + 2 * col]);
  }
  return {h, v};
}
HQTARGET void estimate(const i32* __restrict m, i32* __restrict nh, i32* __restrict nv, int i) {
  for (int q = 0; q < 2; ++q) {
    const int o = cell(i, q), up = odd(q, -1), down = odd(q, 1);
    // green minus the other colour: m - e at green sites, e - m elsewhere
    if (greenhalf(i, q))
      for (int c = estimatecells.first; c < estimatecells.end(); ++c) {
        const int s = o + c;
        const Estimates e = estimates(m, s, up, down, false);
        nh[s] = m[s] - e.h;
        nv[s] = m[s] - e.v;
      }
    else
      for (int c = estimatecells.first; c < estimatecells.end(); ++c) {
        const int s = o + c;
        const Estimates e = estimates(m, s, up, down, true);
        nh[s] = e.h - m[s];
        nv[s] = e.v - m[s];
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
// the colour difference signal without the interpolation error. The square
// of that error (the observation's departure from it) is worked out again
// where step 3 sums it over windows: kept in buffers of their own, the
// squares cost more in stores and cache misses than they save.
HQTARGET void smooth(const i32* __restrict nh, const i32* __restrict nv, float* __restrict sh,
                     float* __restrict sv, int i) {
  for (int q = 0; q < 2; ++q) {
    const int o = cell(i, q), u1 = odd(q, -1), d1 = odd(q, 1), u3 = odd(q, -3), d3 = odd(q, 3);
    // A loop per direction: one for both would run out of registers.
    for (int c = smoothcells.first; c < smoothcells.end(); ++c) {
      const int s = o + c;
      const float h = gauss0 * float(nh[s]) + gauss1 * float(nh[s - col] + nh[s + col]) +
                      gauss2 * float(nh[s - 2 * col] + nh[s + 2 * col]) +
                      gauss3 * float(nh[s - 3 * col] + nh[s + 3 * col]);
      sh[s] = h;
    }
    for (int c = smoothcells.first; c < smoothcells.end(); ++c) {
      const int s = o + c;
      const float v = gauss0 * float(nv[s]) + gauss1 * float(nv[s + u1] + nv[s + d1]) +
                      gauss2 * float(nv[s - 1] + nv[s + 1]) +
                      gauss3 * float(nv[s + u3] + nv[s + d3]);
      sv[s] = v;
    }
  }
}

// The window's sites are s + t[0..6], in order along the line (t[3] = 0).
// Its moments (the mean, and the two variances as sums of seven plus the
// small constant) come first, the divisions later in a loop of their own:
// with the long chains of sums and the divisions in one loop body, the
// divisions wait on the sums and too few sites overlap.
struct Moments {
  float mean, signal, noise;
};
// The squared departure of the observation n from its low-passed value sm.
[[gnu::always_inline]] inline float departure2(const float* sm, const i32* n, int s) {
  return squared(float(n[s]) - sm[s]);
}
[[gnu::always_inline]] inline Moments moments(const float* sm, const i32* n, int s, int t0,
                                              int t1, int t2, int t4, int t5, int t6) {
  const auto q = [&](int t) { return departure2(sm, n, t); };
  const float mean = (sm[s + t0] + sm[s + t1] + sm[s + t2] + sm[s] + sm[s + t4] + sm[s + t5] +
                      sm[s + t6]) *
                     (1.0f / 7.0f);
  const float noise =
      0.07f + (q(s + t0) + q(s + t1) + q(s + t2) + q(s) + q(s + t4) + q(s + t5) + q(s + t6));
  const float signal = 0.07f + squared(sm[s + t0] - mean) + squared(sm[s + t1] - mean) +
                       squared(sm[s + t2] - mean) + squared(sm[s] - mean) +
                       squared(sm[s + t4] - mean) + squared(sm[s + t5] - mean) +
                       squared(sm[s + t6] - mean);
  return {mean, signal, noise};
}

// Step 3: at red and blue sites only (like steps 4 and 5: green sites need
// none), the horizontal and vertical estimates, fused in inverse proportion
// to their error variances (Zhang and Wu), which weighs the directions by how
// well each explains its own line instead of choosing one. wh takes the
// horizontal estimate's weight; k = sensor colour - green at red and blue
// sites. The green halves of k2 are never written and hold the 0 they were
// allocated with: a green site's green is its own sample (those of k, read
// by no step before step 6 reuses k, are not kept at 0). The fused
// estimate's error variance, eh ev / (eh + ev) = w eh, goes to `error` for
// step 4.
HQTARGET void fuse(const i32* __restrict nh, const float* __restrict sh,
                   const i32* __restrict nv, const float* __restrict sv, float* __restrict wh, i32* __restrict k, float* __restrict error, int i) {
  const int q = i & 1, o = cell(i, q) + lmmsecells.first;
  const int u3 = odd(q, -3), u1 = odd(q, -1), d1 = odd(q, 1), d3 = odd(q, 3);
  // Each direction's moments in a loop of its own, into the column's own
  // small arrays: one loop for both would hold more addresses than the
  // processor has registers.
  float hmean[lmmsecells.count], hsignal[lmmsecells.count], hnoise[lmmsecells.count];
  float vmean[lmmsecells.count], vsignal[lmmsecells.count], vnoise[lmmsecells.count];
  for (int c = 0; c < lmmsecells.count; ++c) {
    const Moments h = moments(sh, nh, o + c, -3 * col, -2 * col, -col, col, 2 * col, 3 * col);
    hmean[c] = h.mean, hsignal[c] = h.signal, hnoise[c] = h.noise;
  }
  for (int c = 0; c < lmmsecells.count; ++c) {
    const Moments v = moments(sv, nv, o + c, u3, -1, u1, d1, 1, d3);
    vmean[c] = v.mean, vsignal[c] = v.signal, vnoise[c] = v.noise;
  }
  // One direction's linear minimum mean square-error estimate of the colour
  // difference at a site (Zhang and Wu 2005): from the mean and variance of
  // the low-passed signal over seven sites along the line and the variance of
  // the observation's departure from it (the noise), the observation shrunk
  // towards the mean by signal / (signal + noise); its error variance is that
  // gain times the noise. Both variances are left as sums of seven, which
  // changes neither the gain nor the ratio of the two directions' errors. The
  // small constants keep flat patches away from 0 / 0.
  for (int c = 0; c < lmmsecells.count; ++c) {
    const int s = o + c;
    const float hgain = hsignal[c] / (hsignal[c] + hnoise[c]);
    const float vgain = vsignal[c] / (vsignal[c] + vnoise[c]);
    const float hvalue = hmean[c] + hgain * (float(nh[s]) - hmean[c]), herror = hgain * hnoise[c];
    const float vvalue = vmean[c] + vgain * (float(nv[s]) - vmean[c]), verror = vgain * vnoise[c];
    const float w = verror / (herror + verror);
    k[s] = -nearest(vvalue + w * (hvalue - vvalue));
    wh[s] = w;
    error[s] = w * herror;
  }
}

// Step 4: the difference at a red or blue site moved towards the mean of its
// same-colour neighbours two sites away, horizontal and vertical pairs
// weighted like the directions of step 3: the colour difference of real
// scenes varies more slowly than the fused estimate, whose remaining error
// is mostly from site to site. How far it moves is a shrinkage in the manner
// of Zhang and Wu's estimate, across sites instead of along a line: the
// fused estimate's error variance e (step 3) against the squared departure
// d from the neighbours' mean and the squared spread r of the neighbours
// themselves (the larger of the two pairs' differences), share = (e + 1/2)
// / (e + d / 2 + r + 1). Where the departure is within the estimate's own
// error and the neighbours agree (flat, nearly grey areas with fine
// noise-like texture) the site moves most of the way; where it is far beyond
// it (a real change of colour) or the neighbours themselves differ (a colour
// difference that really varies from site to site, as on strongly coloured
// texture, where their mean is no better a guess than the site's own) the
// site keeps its own. A fixed share of 0.15 came first, then 0.7 (e + 1/2)
// / (e + d + 1), chosen before the later steps were built and by the worst
// photograph more than by the mean. With all the steps, on the tuned half,
// the spread's term raised the mean over DLMMSE from +0.46 to +0.65 dB, its
// worst photograph going from +0.35 to +0.31 (FallenLeaf; OneStandsOut +0.59
// to +1.03, greentock +0.68 to +1.18, the finest foliage and rock level or a
// little lower: Path +0.40 to +0.41, EveningGlow +0.66 to +0.68, Bridge +0.41
// to +0.34); held out, +0.50 to +0.64, the worst +0.19 to +0.16 (ColdRipple,
// from +0.41; Grey +1.09 to +0.80). Of the trials, a weaker pull by the old rule alone (0.35
// or 0.15 of the way, or d weighed 4 to 32 times) reached +0.58 to +0.64 dB
// with the worst photograph at +0.20 to +0.29; the spread weighed 1/4 to 16
// times, d 1/4 to 2 times and a most of 0.7 or 1 gave +0.63 to +0.65 with the
// worst at +0.20 to +0.35; this one had the best worst photograph of those
// within 0.005 dB of the best mean. No pull at all gave +0.64 with
// FallenLeaf at +0.18. It reads and writes the red and blue halves only: the
// green halves of k2 keep their 0.
HQTARGET void refine(const i32* __restrict k, const float* __restrict wh,
                     const float* __restrict error, i32* __restrict k2, int i) {
  const int o = cell(i, i & 1);
  for (int c = refinecells.first; c < refinecells.end(); ++c) {
    const int s = o + c;
    const float across = float(k[s - 2 * col] + k[s + 2 * col]) * 0.5f;
    const float along = float(k[s - 1] + k[s + 1]) * 0.5f;
    const float neighbours = along + wh[s] * (across - along);
    const float departure = neighbours - float(k[s]);
    const i32 dh = absolute(k[s - 2 * col] - k[s + 2 * col]), dv = absolute(k[s - 1] - k[s + 1]);
    // The larger of the two, as (a + b + |a - b|) / 2: a choice here keeps
    // the loop from being vectorised.
    const float spread = float((dh + dv + absolute(dh - dv)) >> 1);
    const float share =
        (error[s] + 0.5f) / (error[s] + 0.5f * squared(departure) + squared(spread) + 1.0f);
    k2[s] = nearest(float(k[s]) + share * departure);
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

// How much of green's detail a colour takes at a site (the slope of the
// colour against green, in 256ths, 0..256), from the share above and from
// the neighbours whose colour is used: sxy, the sum of the products of their
// differences in colour and in green, and sxx, of the squares of their
// differences in green. Across a strong edge of green the neighbours' own
// slope of the colour against green is the better guess: a colour
// difference that changes across the edge (a grey's red minus green is
// larger on the bright side, as the channels' gains differ) would otherwise
// be averaged over both sides and leave a fringe of the wrong colour along
// the edge, as on the chart's stripes and beside its grey bands. This is
// the local linear model of a colour against green (the guided filter of
// He, Sun and Tang, 2010, which residual interpolation, Kiku et al. 2013,
// builds on), fitted to the two or four neighbours only and trusted only at
// large steps: with 2^25 (a step of about 360 of 1023 between the
// neighbours' greens) as the point of half trust and the trust rising as
// the square of sxx, the tuned half of the photographs kept its mean and no
// photograph of it lost more than 0.02 dB, and the chart's stripes came out
// grey. With the trust rising as sxx itself, or at a quarter of that step,
// photographs lost up to 0.1 dB; at twice that step the fringes came back;
// slopes above 1 (tried up to 1.5) did no better.
[[gnu::always_inline]] inline i32 followslope(i32 share, float sxy, float sxx) {
  constexpr float edge = 33554432.0f;  // 2^25
  // share + trust (256 sxy / sxx - share) with trust = sxx^2 / (sxx^2 +
  // edge^2), in one division.
  const float slope = float(share) + sxx * (float(wholeweight) * sxy - sxx * float(share)) /
                                         (sxx * sxx + edge * edge);
  // Clamped as an integer: float comparisons here keep the loop from being
  // vectorised. The conversion cannot overflow: by Cauchy-Schwarz the
  // second term is at most 256 (syy / edge)^(1/2) + 256, below 2^12 for
  // differences within 2^15.
  const i32 s = i32(slope + 0.5f);
  return s < 0 ? 0 : s > wholeweight ? wholeweight : s;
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
                              i32* __restrict k3, int i) {
  const int q = i & 1, o = cell(i, q), up = odd(q, -1), down = odd(q, 1);
  for (int c = sitecells.first; c < sitecells.end(); ++c) {
    const int s = o + c;
    // The diagonal neighbours: a up-left, b down-right, c up-right, d down-left.
    const int sa = s - col + up, sb = s + col + down, sc = s + col + up, sd = s - col + down;
    const i32 a = k2[sa], b = k2[sb], cc = k2[sc], d = k2[sd];
    const i32 ma = m[sa], mb = m[sb], mc = m[sc], md = m[sd];
    const i32 va = absolute(a - b), vc = absolute(cc - d);
    // The c-d diagonal's weight is va / (va + vc): the smoother one counts more.
    const i32 meanab = (a + b) >> 1, meancd = (cc + d) >> 1;
    const i32 mean = meanab + i32(float(meancd - meanab) * (float(va + 1) / float(va + vc + 2)));
    const i32 detail = m[s] - k2[s] - ((ma - a + mb - b + mc - cc + md - d) >> 2);
    const i32 foreign = share(absolute(ma - mb) + absolute(mc - md), va + vc);
    // The opposite colour against green along the two diagonals: sums over
    // the pairs' differences (half of them: the scale of the sums over the
    // four sites' departures from their means where the pairs straddle an
    // edge).
    const i32 dcab = ma - mb, dccd = mc - md;
    const float gab = float(dcab - (a - b)), gcd = float(dccd - (cc - d));
    const float sxy = (float(dcab) * gab + float(dccd) * gcd) * 0.5f;
    const float sxx = (gab * gab + gcd * gcd) * 0.5f;
    const i32 follow = followslope(foreign, sxy, sxx);
    k3[s] = mean - (((wholeweight - follow) * detail) >> weightbits);
    f[s] = share(absolute(m[s - 2 * col] - m[s + 2 * col]) + absolute(m[s - 1] - m[s + 1]),
                 absolute(k2[s - 2 * col] - k2[s + 2 * col]) + absolute(k2[s - 1] - k2[s + 1]));
  }
}

// A green site's colour from its two neighbours at s + before and s + after
// (step 6).
[[gnu::always_inline]] inline i32 fromneighbours(const i32* m, const i32* k2, const i32* f, int s,
                                                 int before, int after, i32 g2) {
  const i32 ga = m[s + before] - k2[s + before], gb = m[s + after] - k2[s + after];
  const i32 detail = g2 - ((ga + gb) >> 1);
  const i32 kept = (f[s + before] + f[s + after]) >> 1;
  const float dg = float(gb - ga), dc = float(m[s + after] - m[s + before]);
  const i32 follow = followslope(kept, dc * dg, dg * dg);
  return g2 + ((k2[s + before] + k2[s + after]) >> 1) -
         (((wholeweight - follow) * detail) >> weightbits);
}

// The colour plane's order within a column: each site's three values in the
// order of the channel indices, the sites row by row. The channels come as
// even rows, then odd ones (tileheight / 2 each); eight rows at a time are
// put in order in 16-bit vector lanes.
// The channels are kept as 16-bit values (0..1023) between step 7b and
// here: half the bytes of 32-bit ones to write and read back.
typedef std::uint16_t u16x8 __attribute__((vector_size(16)));
typedef std::uint16_t u16x4 __attribute__((vector_size(8)));
// One channel's values at rows 2h .. 2h + 7: cells h .. h + 3 of either half.
[[gnu::always_inline]] inline u16x8 eightrows(const std::uint16_t* v, int h) {
  u16x4 even, oddrows;
  std::memcpy(&even, v + h, 8);
  std::memcpy(&oddrows, v + tileheight / 2 + h, 8);
  return __builtin_shufflevector(even, oddrows, 0, 4, 1, 5, 2, 6, 3, 7);
}
HQTARGET void interleave(const std::uint16_t* __restrict red,
                         const std::uint16_t* __restrict green,
                         const std::uint16_t* __restrict blue, std::uint16_t* __restrict out) {
  const std::uint16_t* channel[3];
  channel[redidx] = red, channel[greenidx] = green, channel[blueidx] = blue;
  for (int h = 0; h < tileheight / 2; h += 4, out += 24) {
    // a, b, c: the channels of indices 0, 1, 2; v0..v2: the eight sites'
    // 24 values.
    const u16x8 a = eightrows(channel[0], h), b = eightrows(channel[1], h),
                c = eightrows(channel[2], h);
    const u16x8 v0 = __builtin_shufflevector(__builtin_shufflevector(a, b, 0, 8, 0, 1, 9, 0, 2, 10),
                                             c, 0, 1, 8, 3, 4, 9, 6, 7);
    const u16x8 v1 = __builtin_shufflevector(__builtin_shufflevector(a, b, 0, 3, 11, 0, 4, 12, 0, 5),
                                             c, 10, 1, 2, 11, 4, 5, 12, 7);
    const u16x8 v2 = __builtin_shufflevector(__builtin_shufflevector(a, b, 13, 0, 6, 14, 0, 7, 15, 0),
                                             c, 0, 13, 2, 3, 14, 5, 6, 15);
    std::memcpy(out, &v0, 16);
    std::memcpy(out + 8, &v1, 16);
    std::memcpy(out + 16, &v2, 16);
  }
}

[[gnu::always_inline]] inline i32 outvalue(i32 v) {
  const i32 r = (v + one / 2) >> fracbits;
  return r < 0 ? 0 : r > maxvalue ? maxvalue : r;
}

// Step 6 at the red or blue sites of a half column's cells [0, count) from
// m, k2 and k3: the sensor's colour and the opposite one, each as its
// difference from the site's green, all three on the 10-bit output scale.
[[gnu::always_inline]] inline void sensordifference(const i32* m, const i32* k2, const i32* k3,
                                                    i32* own, i32* opposite, int c) {
  const i32 g = outvalue(m[c] - k2[c]);
  own[c] = outvalue(m[c]) - g;
  opposite[c] = outvalue(m[c] - k2[c] + k3[c]) - g;
}
// The loops over a span whose count is no multiple of 8 run over the largest
// multiple first: given the whole count the compiler picks the widest vector
// that divides it (four or two lanes here) instead of eight lanes and a rest.
constexpr int whole(int count) { return count & ~7; }
HQTARGET void sensordifferences(const i32* __restrict m, const i32* __restrict k2,
                                const i32* __restrict k3, i32* __restrict own,
                                i32* __restrict opposite, int count) {
  for (int c = 0; c < whole(count); ++c) sensordifference(m, k2, k3, own, opposite, c);
  for (int c = whole(count); c < count; ++c) sensordifference(m, k2, k3, own, opposite, c);
}

// Step 6 at the green sites of a half column's cells [0, count) from m, k2
// and f; up and down lead to the other half's cells above and below.
[[gnu::always_inline]] inline void greendifference(const i32* m, const i32* k2, const i32* f,
                                                   int up, int down, i32* across, i32* along,
                                                   int c) {
  const i32 g = outvalue(m[c]);
  across[c] = outvalue(fromneighbours(m, k2, f, c, -col, col, m[c])) - g;
  along[c] = outvalue(fromneighbours(m, k2, f, c, up, down, m[c])) - g;
}
HQTARGET void greendifferences(const i32* __restrict m, const i32* __restrict k2,
                               const i32* __restrict f, int up, int down,
                               i32* __restrict across, i32* __restrict along, int count) {
  for (int c = 0; c < whole(count); ++c) greendifference(m, k2, f, up, down, across, along, c);
  for (int c = whole(count); c < count; ++c) greendifference(m, k2, f, up, down, across, along, c);
}

// Step 6: red and blue at every site of the tile and a ring of two sites
// around it, as differences from green (dr, db). A red or blue site takes the
// opposite colour as its green plus k3. A green site takes the colour of its
// horizontal neighbours and of its vertical ones as its green plus the mean
// colour difference of those two neighbours, with its own green's detail
// against theirs held back by the mean of their shares.
HQTARGET void differences(const i32* __restrict m, const i32* __restrict k2,
                          const i32* __restrict f, const i32* __restrict k3, i32* __restrict dr,
                          i32* __restrict db, int i) {
  // Red sites are at even columns and rows, blue at odd ones. In a red row
  // (even row, odd column) red lies to the left and right, blue above and
  // below; in a blue row the other way round.
  const bool evencol = (i & 1) == 0;
  const int q = i & 1, o = cell(i, q) + differencecells.first;
  sensordifferences(m + o, k2 + o, k3 + o, (evencol ? dr : db) + o, (evencol ? db : dr) + o,
                    differencecells.count);
  const int gq = 1 - q, g = cell(i, gq) + differencecells.first;
  greendifferences(m + g, k2 + g, f + g, odd(gq, -1), odd(gq, 1), (evencol ? db : dr) + g,
                   (evencol ? dr : db) + g, differencecells.count);
}

inline i32 lower(i32 a, i32 b) { return a < b ? a : b; }
inline i32 upper(i32 a, i32 b) { return a > b ? a : b; }
inline i32 median3(i32 a, i32 b, i32 c) { return upper(lower(a, b), lower(upper(a, b), c)); }
inline i32 median5(i32 a, i32 b, i32 c, i32 d, i32 e) {
  return median3(e, upper(lower(a, b), lower(c, d)), lower(upper(a, b), upper(c, d)));
}
// The median of d over the site s and its four axial neighbours (up and
// down: the other half's cells above and below).
[[gnu::always_inline]] inline i32 crossmedian(const i32* d, int s, int up, int down) {
  return median5(d[s - col], d[s + col], d[s + up], d[s + down], d[s]);
}
// A difference from green g moved to v, kept to what the output range allows.
inline i32 limited(i32 g, i32 v) { return v < -g ? -g : v > maxvalue - g ? maxvalue - g : v; }

// Step 7a (Freeman's median filter of colour differences, 1988, over a cross
// of five sites): every red and blue value that the sensor did not give is
// replaced by green plus the median of that colour's difference from green
// over the site and its four axial neighbours, at the tile and a ring of one
// site. A difference at one site that none of its neighbours share is the
// mark of a wrong directional decision or of a colour-difference estimate
// thrown by detail near the sampling limit (isolated red or blue dots on
// fine stripes, colour noise in fine grey texture); the median removes it
// and keeps a colour edge, which its neighbours on one side share. Measured
// on the tuned half of the photographs with step 7b, against 3 x 3 windows,
// half or three quarters of the median's change and a second pass: the full
// change over the cross had the best mean (+0.44 dB over DLMMSE) of those
// that kept every photograph of that half at least 0.2 dB above DLMMSE.
// At a green site both colours take the median; at a red or blue site the
// opposite colour does and the sensor's own difference stays. Taken only
// where the site stands out from its neighbours (the test of the switching
// median filters of Sun and Neuvo, 1994: the whole move where 3 |move| is at
// least twice the neighbours' range, a quarter elsewhere), here and for green
// in step 7b, it added 0.06 dB to the tuned half's mean after step 4 took
// the neighbours' spread into account, and cost that half's worst
// photograph 0.27 dB (FallenLeaf) and the pass about 5 % more instructions
// (here alone: 0.06 dB, 0.13 dB and 3 %): not kept. Each runs over
// a half column's cells [0, count); up and down lead to the other half.
[[gnu::always_inline]] inline void greenmedian(const i32* m, const i32* dr, const i32* db,
                                               i32* mr, i32* mb, int up, int down, int c) {
  const i32 g = outvalue(m[c]);
  mr[c] = limited(g, crossmedian(dr, c, up, down));
  mb[c] = limited(g, crossmedian(db, c, up, down));
}
HQTARGET void greenmedians(const i32* __restrict m, const i32* __restrict dr,
                           const i32* __restrict db, i32* __restrict mr, i32* __restrict mb,
                           int up, int down, int count) {
  for (int c = 0; c < whole(count); ++c) greenmedian(m, dr, db, mr, mb, up, down, c);
  for (int c = whole(count); c < count; ++c) greenmedian(m, dr, db, mr, mb, up, down, c);
}
[[gnu::always_inline]] inline void sensormedian(const i32* m, const i32* k2, const i32* own,
                                                const i32* opposite, i32* mown, i32* mopposite,
                                                int up, int down, int c) {
  const i32 g = outvalue(m[c] - k2[c]);
  mown[c] = own[c];
  mopposite[c] = limited(g, crossmedian(opposite, c, up, down));
}
HQTARGET void sensormedians(const i32* __restrict m, const i32* __restrict k2,
                            const i32* __restrict own, const i32* __restrict opposite,
                            i32* __restrict mown, i32* __restrict mopposite, int up, int down,
                            int count) {
  for (int c = 0; c < whole(count); ++c)
    sensormedian(m, k2, own, opposite, mown, mopposite, up, down, c);
  for (int c = whole(count); c < count; ++c)
    sensormedian(m, k2, own, opposite, mown, mopposite, up, down, c);
}
HQTARGET void medians(const i32* __restrict m, const i32* __restrict k2, const i32* __restrict dr,
                      const i32* __restrict db, i32* __restrict mr, i32* __restrict mb, int i) {
  // Red sites are at even columns and rows, blue at odd ones.
  const bool evencol = (i & 1) == 0;
  const int q = i & 1, o = cell(i, q) + mediancells.first;
  sensormedians(m + o, k2 + o, (evencol ? dr : db) + o, (evencol ? db : dr) + o,
                (evencol ? mr : mb) + o, (evencol ? mb : mr) + o, odd(q, -1), odd(q, 1),
                mediancells.count);
  const int gq = 1 - q, g = cell(i, gq) + mediancells.first;
  greenmedians(m + g, dr + g, db + g, mr + g, mb + g, odd(gq, -1), odd(gq, 1),
               mediancells.count);
}

// Step 7b at the red or blue sites of a half column starting at m, k2, with
// the differences of the sensor's colour (d) and of the opposite one (e):
// green becomes the sensor's value minus the median of d over the cross
// (Freeman's filter the other way round: green's difference from the
// sensor's colour). The opposite colour is the mean of two estimates: the
// median-filtered one of step 7a on the site's green before this step, and
// the new green plus the mean of that colour's differences at the four axial
// neighbours (green sites, whose differences step 7a took from that colour's
// own samples on either side). This is one pass of the colour-difference
// refinement at red and blue sites in the manner of the refinement step of
// Menon, Andriani and Calvagno (2007) and of Li's successive approximation
// ("Demosaicing by successive approximation", IEEE TIP 14(3), 2005):
// the four differences at distance 1 take their error from sites other than
// the diagonal samples step 5 began with, so the two estimates' errors
// partly cancel. On the tuned half of the photographs it raised the mean
// over DLMMSE by 0.01 dB and the worst photograph from +0.23 to +0.35 dB;
// held out, +0.42 to +0.50 and +0.03 to +0.19 (ColdRipple from +0.03 to
// +0.41). A share of 0.3 or 0.7 of the new estimate did no better than a
// half, nor did adding the four diagonal samples. Unweighted, the
// neighbours across the chart's stripes brought their fringes back (15 % of
// the period-4 blocks' sites more than 12 off grey instead of 3.5 %); with
// weights that halve for every 16, 32 or 64 of green between neighbour and
// site the stripes stay grey and the photographs score within 0.01 dB of
// each other; a weight for each pair of neighbours scored 0.004 dB better
// on the tuned half than one for each neighbour, and costs less.
HQTARGET void sensorvalues(const i32* __restrict m, const i32* __restrict k2,
                           const i32* __restrict d, const i32* __restrict e, int up, int down,
                           std::uint16_t* __restrict own, std::uint16_t* __restrict opposite,
                           std::uint16_t* __restrict green) {
  for (int c = 0; c < tileheight / 2; ++c) {
    const i32 v = outvalue(m[c]), g = outvalue(m[c] - k2[c]);
    const i32 gm = v - crossmedian(d, c, up, down);
    const i32 gc = gm < 0 ? 0 : gm > maxvalue ? maxvalue : gm;
    // The horizontal pair's and the vertical pair's shares halve for every
    // 64 of green between the site and the farther neighbour of the pair
    // (1/256 at 512): across a strong step of green the neighbours on the far
    // side hold a difference of their own (a grey's red minus green grows
    // with its brightness; see followslope). The neighbours' greens are
    // their sensor values, on the fixed-point scale.
    const i32 gf = gc << fracbits;
    const auto weight = [&](int a, int b) {
      const i32 steps = upper(absolute(m[a] - gf), absolute(m[b] - gf)) >> (6 + fracbits);
      return i32(256) >> (steps < 8 ? steps : 8);
    };
    const i32 wh = weight(c - col, c + col), wv = weight(c + up, c + down);
    const float axial = float(wh * (e[c - col] + e[c + col]) + wv * (e[c + up] + e[c + down])) /
                        float(2 * (wh + wv));
    const i32 o = nearest((float(g + e[c]) + float(gc) + axial) * 0.5f);
    own[c] = std::uint16_t(v);
    opposite[c] = std::uint16_t(o < 0 ? 0 : o > maxvalue ? maxvalue : o);
    green[c] = std::uint16_t(gc);
  }
}

// Step 7b at the green sites of a half column: the sensor's green and red
// and blue from step 7a.
HQTARGET void greenvalues(const i32* __restrict m, const i32* __restrict mr,
                          const i32* __restrict mb, std::uint16_t* __restrict red,
                          std::uint16_t* __restrict green, std::uint16_t* __restrict blue) {
  for (int c = 0; c < tileheight / 2; ++c) {
    const i32 g = outvalue(m[c]);
    red[c] = std::uint16_t(g + mr[c]);
    green[c] = std::uint16_t(g);
    blue[c] = std::uint16_t(g + mb[c]);
  }
}

// A column's values of the colour plane (3 x tileheight values) written
// past the caches: the pass never reads them back, and a plain store would
// first fetch each line of the plane it is about to overwrite whole. Columns
// of the plane lie 6 x 1729 bytes apart, so only one in eight starts on a
// 16-byte boundary: the bytes before a column's first boundary and after its
// last are stored plainly, the ones between streamed.
HQTARGET void stream(const std::uint16_t* __restrict out, std::uint16_t* __restrict to) {
  constexpr int bytes = 3 * tileheight * 2;
  const char* const from = reinterpret_cast<const char*>(out);
  char* const dest = reinterpret_cast<char*>(to);
#if defined(__SSE2__)
  const int head = int(-reinterpret_cast<std::uintptr_t>(dest) & 15);
  const int end = head + ((bytes - head) & ~15);
  std::memcpy(dest, from, std::size_t(head));
  for (int b = head; b < end; b += 16)
    _mm_stream_si128(reinterpret_cast<__m128i*>(dest + b),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + b)));
  std::memcpy(dest + end, from + end, std::size_t(bytes - end));
#else
  std::memcpy(dest, from, bytes);
#endif
}

// Step 7b and the store. A column's three channels are worked out half by
// half in vector code first (red, green and blue hold the even rows, then
// the odd ones), then put in the colour plane's order and stored.
HQTARGET void store(const i32* __restrict m, const i32* __restrict k2, const i32* __restrict mr,
                    const i32* __restrict mb, std::uint16_t* __restrict red,
                    std::uint16_t* __restrict green, std::uint16_t* __restrict blue, int x, int y0,
                    int i) {
  constexpr int n = tileheight / 2;
  const bool evencol = (i & 1) == 0;
  const int q = i & 1, s = cell(i, q) + tilefirst;
  sensorvalues(m + s, k2 + s, (evencol ? mr : mb) + s, (evencol ? mb : mr) + s, odd(q, -1),
               odd(q, 1), (evencol ? red : blue) + q * n, (evencol ? blue : red) + q * n,
               green + q * n);
  const int gq = 1 - q, gs = cell(i, gq) + tilefirst;
  greenvalues(m + gs, mr + gs, mb + gs, red + gq * n, green + gq * n, blue + gq * n);
  alignas(16) std::uint16_t out[3 * tileheight];
  interleave(red, green, blue, out);
  stream(out, rgb(x, y0));
}

// A column of the mosaic of the tile and its margin (image column x, rows
// from by on) into the buffer column m, on the fixed-point scale, even rows
// then odd ones; sites beyond the image are the mirrored image sites (same
// mosaic colour). A tile's columns are whole columns of the mosaic, which
// lie one after the other in memory, so the processor's own prefetching
// follows the sweep (asking for each column a few sweeps ahead was slower).
HQTARGET void load(i32* __restrict m, int x, int by) {
  // by is even: half 0 holds the even image rows. Pairs of rows [pair0,
  // pair1) lie inside the image and are copied in vector code; the others go
  // through the mirror.
  const int pair0 = by < 0 ? (1 - by) / 2 : 0;
  const int pair1 = by + 2 * half > imgheight ? (imgheight - by) / 2 : half;
  if (x < 0) x = -x;
  if (x >= imgwidth) x = 2 * (imgwidth - 1) - x;
  const std::uint16_t* __restrict column = &ccdplane[cellindex(x, 0)];
  i32* __restrict even = m;
  i32* __restrict oddrows = m + half;
  const auto mirrored = [&](int y) {
    return i32(column[y < 0 ? -y : y > imgheight - 1 ? 2 * (imgheight - 1) - y : y]) << fracbits;
  };
  for (int h = 0; h < pair0; ++h) even[h] = mirrored(by + 2 * h), oddrows[h] = mirrored(by + 2 * h + 1);
  // A pair of rows read as one 32-bit word, the even row in its low half.
  for (int h = pair0; h < pair1; ++h) {
    std::uint32_t pair;
    std::memcpy(&pair, column + by + 2 * h, 4);
    even[h] = i32(pair & 0xffff) << fracbits;
    oddrows[h] = i32(pair >> 16) << fracbits;
  }
  for (int h = pair1; h < half; ++h) even[h] = mirrored(by + 2 * h), oddrows[h] = mirrored(by + 2 * h + 1);
}

// Whether column i lies in the span, widened by `wider` columns for a tile
// wider than tilewidth.
constexpr bool in(Span cols, int i, int wider) {
  return i >= cols.first && i < cols.end() + wider;
}

// Buffer column i of a ring, as a step addresses it: the step is given i's
// parity (all that its arithmetic asks of i) as its column, and this pointer
// to the buffer, so that cell(i & 1, q) lands on column i's slot and the
// columns either side lie at their usual distances.
[[gnu::always_inline]] inline i32* at(i32* b, Ring r, int i) {
  return b + (r.slot(i) - (i & 1)) * col;
}
[[gnu::always_inline]] inline float* at(float* b, Ring r, int i) {
  return b + (r.slot(i) - (i & 1)) * col;
}
// After a step wrote the cells [first, first + count) of buffer column i: their
// second copy beyond the other end of the ring, where the steps reading up
// to `reach` columns sideways from near that end look for them.
[[gnu::always_inline]] inline void keep(void* b, std::size_t cellsize, Ring r, int i, int reach,
                                        int first = 0, int count = col) {
  const int t = i % r.size;
  if (t >= reach && t < r.size - reach) return;
  char* const p = static_cast<char*>(b) + std::size_t(first) * cellsize;
  const int from = r.slot(i), to = t < reach ? from + r.size : from - r.size;
  std::memcpy(p + std::size_t(to) * col * cellsize, p + std::size_t(from) * col * cellsize,
              std::size_t(count) * cellsize);
}

HQTARGET void run(const Buffers& b, int x0, int width) {
  constexpr int y0 = 0;
  const int wider = width - tilewidth;
  // Steps 1 to 3 are done with nh and nv at a column once steps 5 to 7 get
  // there: those reuse them (f, k3, then the medians), and k (dr) once step 4
  // is.
  i32* const f = b.nh;
  i32* const k3 = b.nv;
  i32* const dr = b.k;
  // The steps sweep across the tile together, each a fixed number of columns
  // behind the one before it (the lags in reconstruct/hqinterptile.h): as
  // many as it reaches sideways into that step's result. What a step reads
  // was written a few columns back and is still in the core's own caches,
  // and each buffer is a ring of no more columns than its readers still
  // need. The steps of a column run in order, so that a step that reuses a
  // buffer (f over nh, the medians over f) overwrites only columns that no
  // later step reads the old contents of: f is written 12 columns behind the
  // load, where step 2 reads nh no further back than 8; the medians 14
  // behind, where step 6 has just read its last column of f.
  constexpr std::size_t sz = sizeof(i32), fz = sizeof(float);
  for (int j = 0; j < bufwidth + wider + lstore; ++j) {
    if (j < bufwidth + wider) {
      load(b.m + mring.slot(j) * col, x0 - halo + j, y0 - top);
      keep(b.m, sz, mring, j, 2);
    }
    if (const int i = j - lestimate; in(estimatecols, i, wider)) {
      estimate(at(b.m, mring, i), at(b.nh, nring, i), at(b.nv, nring, i), i & 1);
      keep(b.nh, sz, nring, i, 3), keep(b.nv, sz, nring, i, 3);
    }
    if (const int i = j - lsmooth; in(smoothcols, i, wider)) {
      smooth(at(b.nh, nring, i), at(b.nv, nring, i), at(b.sh, sring, i), at(b.sv, sring, i),
             i & 1);
      keep(b.sh, fz, sring, i, 3), keep(b.sv, fz, sring, i, 3);
    }
    if (const int i = j - lfuse; in(lmmsecols, i, wider)) {
      fuse(at(b.nh, nring, i), at(b.sh, sring, i), at(b.nv, nring, i), at(b.sv, sring, i),
           at(b.wh, wring, i), at(b.k, kring, i), at(b.he, wring, i), i & 1);
      keep(b.k, sz, kring, i, 2, cell(0, i & 1) + lmmsecells.first, lmmsecells.count);
    }
    if (const int i = j - lrefine; in(refinecols, i, wider)) {
      refine(at(b.k, kring, i), at(b.wh, wring, i), at(b.he, wring, i), at(b.k2, k2ring, i),
             i & 1);
      keep(b.k2, sz, k2ring, i, 2, cell(0, i & 1) + refinecells.first, refinecells.count);
    }
    if (const int i = j - lsite; in(sitecols, i, wider)) {
      sitedifferences(at(b.m, mring, i), at(b.k2, k2ring, i), at(f, nring, i), at(k3, nring, i),
                      i & 1);
      keep(f, sz, nring, i, 1);
    }
    if (const int i = j - ldifference; in(differencecols, i, wider)) {
      differences(at(b.m, mring, i), at(b.k2, k2ring, i), at(f, nring, i), at(k3, nring, i),
                  at(dr, kring, i), at(b.db, dbring, i), i & 1);
      keep(dr, sz, kring, i, 1), keep(b.db, sz, dbring, i, 1);
    }
    if (const int i = j - lmedian; in(mediancols, i, wider)) {
      medians(at(b.m, mring, i), at(b.k2, k2ring, i), at(dr, kring, i), at(b.db, dbring, i),
              at(b.nh, nring, i), at(b.nv, nring, i), i & 1);
      keep(b.nh, sz, nring, i, 1), keep(b.nv, sz, nring, i, 1);
    }
    if (const int i = j - lstore; in({halo, tilewidth}, i, wider))
      store(at(b.m, mring, i), at(b.k2, k2ring, i), at(b.nh, nring, i), at(b.nv, nring, i),
            b.red, b.green, b.blue, x0 - halo + i, y0, i & 1);
  }
#if defined(__SSE2__)
  // The streamed stores are weakly ordered: all of them land before the
  // worker reports the tile done.
  _mm_sfence();
#endif
}

}  // namespace

// Declared without the target: a differing attribute would make it a second
// version of the same function instead of a function of its own.
void HQENTRY(const Buffers& b, int x0, int width) { run(b, x0, width); }

}  // namespace orvik::hq
