// The vector sweep of the red and blue interpolation, included by
// rbinterp.cpp once for each build: inside a namespace of its own, with
// RBTARGET the target attribute of that build (followed by a comma, or empty)
// and RBAVX2 1 where the build may use AVX2 instructions directly (the few
// conversions that GCC's vector extensions turn into scalar code). No
// include guard: each inclusion is a build.
//
// Expects from rbinterp.cpp: Inside, Border, the three estimates, fillsite,
// Ratios and streamingratios.

#define RBINLINE [[RBTARGET gnu::always_inline]] inline

// The few helpers of vectors.h the sweep uses, again in the build's own
// target: clang refuses a 32-byte vector returned across a change of target,
// even into an inlined call.
RBINLINE v4d splat(double v) { return v4d{} + v; }
RBINLINE v4d at(const double* p) {
  v4d v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
RBINLINE v4d roundeven4(v4d v) {
  const v4d shift = splat(6755399441055744.0);
  return (v + shift) - shift;
}
RBINLINE bool anylane(v4l m) {
  const v4l t = m | __builtin_shufflevector(m, m, 2, 3, 0, 1);
  return (t | __builtin_shufflevector(t, t, 1, 0, 3, 2))[0] != 0;
}

// The ratios of four sites of one parity of eight rows from y (lane i is
// row y + 2i + q), red and blue over green lane by lane (the same quotient
// as one division of each, and -1.0 where green is 0), then paired into the
// sites' cells. The ratios (66 MB for the image, read by no later pass of
// AUTO) go to memory without being read into the cache first: streaming
// stores of one cell each, which need the cells on 16-byte boundaries.
typedef double v2d __attribute__((vector_size(16)));
template <bool streaming>
RBINLINE void storecell(double* cell, v2d v) {
  if constexpr (streaming)
    _mm_stream_pd(cell, v);
  else
    __builtin_memcpy(cell, &v, sizeof v);
}
template <bool streaming>
RBINLINE void storeratiossplit(double* cells, int y, int q, v4d r, v4d g, v4d b, bool anyzero) {
  v4d rr = r / g, br = b / g;
  if (anyzero) {
    const v4l zero = g == splat(0);
    rr = zero ? splat(-1) : rr, br = zero ? splat(-1) : br;
  }
  const v4d even = __builtin_shufflevector(rr, br, 0, 4, 2, 6), odd = __builtin_shufflevector(rr, br, 1, 5, 3, 7);
  double* cell = cells + 2 * (y + q);
  storecell<streaming>(cell, __builtin_shufflevector(even, even, 0, 1));
  storecell<streaming>(cell + 4, __builtin_shufflevector(odd, odd, 0, 1));
  storecell<streaming>(cell + 8, __builtin_shufflevector(even, even, 2, 3));
  storecell<streaming>(cell + 12, __builtin_shufflevector(odd, odd, 2, 3));
}

// Eight consecutive cells of a column (48 bytes: blue, green, red of each) as
// three vectors of eight 16-bit values, the channels taken out or put in by
// shuffles instead of 24 scalar moves.
typedef std::uint16_t v8us __attribute__((vector_size(16)));
typedef std::uint16_t v4us __attribute__((vector_size(8)));
struct Cells8 {
  v8us c[3];
};
// Vector by vector: copied whole, the cells went through the stack.
RBINLINE Cells8 loadcells8(const std::uint16_t* cell) {
  Cells8 k;
  for (int i = 0; i < 3; ++i) __builtin_memcpy(&k.c[i], cell + 8 * i, sizeof k.c[i]);
  return k;
}
RBINLINE void storecells8(std::uint16_t* cell, const Cells8& k) {
  for (int i = 0; i < 3; ++i) __builtin_memcpy(cell + 8 * i, &k.c[i], sizeof k.c[i]);
}
// Four 32-bit integers as doubles. (GCC converts the vector in two halves;
// the AVX2 build asks for the one instruction.)
RBINLINE v4d todoubles(v4i w) {
#if RBAVX2
  __m128i i;
  __builtin_memcpy(&i, &w, sizeof i);
  const __m256d d = _mm256_cvtepi32_pd(i);
  v4d r;
  __builtin_memcpy(&r, &d, sizeof r);
  return r;
#else
  return __builtin_convertvector(w, v4d);
#endif
}
// Four 16-bit values as doubles, widened with zeros to 32-bit lanes first: a
// direct conversion of so narrow a vector compiles to scalar code.
RBINLINE v4d widen4(v4us v) {
  const v8us wide = __builtin_shufflevector(v, v4us{}, 0, 4, 1, 5, 2, 6, 3, 7);
  v4i w;
  __builtin_memcpy(&w, &wide, sizeof w);
  return todoubles(w);
}
// Green of the eight cells as doubles by the parity of the row: rows p, p + 2,
// p + 4, p + 6 and the other four.
// Also whether any of them is 0 (then the ratios need their -1.0).
template <int p>
RBINLINE bool greens8split(const Cells8& k, v4d& own, v4d& other) {
  const v8us u = __builtin_shufflevector(k.c[0], k.c[1], 1, 4, 7, 10, 13, 0, 0, 0);
  const v8us g = __builtin_shufflevector(u, k.c[2], 0, 1, 2, 3, 4, 8, 11, 14);
  own = widen4(__builtin_shufflevector(g, g, p, p + 2, p + 4, p + 6));
  other = widen4(__builtin_shufflevector(g, g, 1 - p, 3 - p, 5 - p, 7 - p));
  __m128i z;
  const v8us zero = g == v8us{};
  __builtin_memcpy(&z, &zero, sizeof z);
  return _mm_movemask_epi8(z) != 0;
}
// Four integral doubles as 32-bit integers. (GCC converts in two halves;
// the AVX2 build asks for the one instruction.)
RBINLINE v4i tointegers(v4d v) {
#if RBAVX2
  __m256d d;
  __builtin_memcpy(&d, &v, sizeof d);
  const __m128i i = _mm256_cvttpd_epi32(d);
  v4i r;
  __builtin_memcpy(&r, &i, sizeof r);
  return r;
#else
  return __builtin_convertvector(v, v4i);
#endif
}
// Eight integral doubles in 0..65535 (two vectors of four) as 16-bit values.
// (The AVX2 build packs them with unsigned saturation, which leaves values
// in range as they are, instead of masking each lane first.)
RBINLINE v8us to16bits8(v4d first, v4d second) {
  const v4i a = tointegers(first), b = tointegers(second);
#if RBAVX2
  __m128i ia, ib;
  __builtin_memcpy(&ia, &a, sizeof ia), __builtin_memcpy(&ib, &b, sizeof ib);
  const __m128i packed = _mm_packus_epi32(ia, ib);
  v8us r;
  __builtin_memcpy(&r, &packed, sizeof r);
  return r;
#else
  v8us ha, hb;
  __builtin_memcpy(&ha, &a, sizeof ha);
  __builtin_memcpy(&hb, &b, sizeof hb);
  return __builtin_shufflevector(ha, hb, 0, 2, 4, 6, 8, 10, 12, 14);
#endif
}
// Red r and blue b of the eight cells put in, green kept.
RBINLINE void putredblue(Cells8& k, v8us r, v8us b) {
  static_assert(blueidx == 0 && greenidx == 1 && redidx == 2);
  const v8us t0 = __builtin_shufflevector(b, r, 0, 8, 1, 9, 2, 10, 3, 11);
  const v8us t1 = __builtin_shufflevector(b, r, 10, 3, 11, 4, 12, 5, 0, 0);
  const v8us t2 = __builtin_shufflevector(b, r, 13, 6, 14, 7, 15, 0, 0, 0);
  k.c[0] = __builtin_shufflevector(t0, k.c[0], 0, 9, 1, 2, 12, 3, 4, 15);
  k.c[1] = __builtin_shufflevector(t1, k.c[1], 0, 1, 10, 2, 3, 13, 4, 5);
  k.c[2] = __builtin_shufflevector(t2, k.c[2], 8, 0, 1, 11, 2, 3, 14, 4);
}


// The interior (columns 2..2374, rows 2..1726, where every stencil cell lies in
// the plane) eight rows at a time, by an integer form of the weights, exact by
// a filter.
//
// Scaled by 8e6, every weight of interph and interpv is an integer: the near
// ones 2e4 (100 + h), the far ones (100 +- h)(100 +- v) max(0, 100 - |c1 +
// c2|), each below 2^22; scaled by 1e4 the diagonal ones are (100 +- h)(100 +-
// v). They are formed in 16- and 32-bit integer lanes (codes in -100..100:
// factors 0..200, a product of two at most 40000 unsigned, of three at most
// 4e6), and the denominators there too. So the estimate is the quotient Q =
// N / D of the integer sums N (of sample times weight, below 2^41) and D,
// both exact in doubles whatever the order of the sums and whether a
// product is rounded before its sum or not (every partial value is an
// integer below 2^53), and the lane value q = N / D is within u |Q| of it
// (u = 2^-53).
//
// The rule's own evaluation is close to Q as well. Each of its weights is a
// product of table entries (a side factor within u of its quotient; an
// attenuation 1 - a, a = |c1 + c2| / 100 <= 0.99, within 100u relative, the
// rounding of a costing up to a / (1 - a) = 99 times u) and of at most two
// roundings of its own: within 104u. The sums of non-negative terms add at
// most 6u to the numerator and 5u to the denominator, the quotient u: the
// rule's value lies within 220u |Q| of Q, below 1.6e-9 for samples up to
// 65535 (the diagonal: 7u). So where q lies farther than 2^-24 from a half,
// both round alike. A lane nearer a half takes the rule's own evaluation,
// unless every factor of its weights is a multiple of 1/4 (codes that are
// multiples of 25, attenuations of 0, 1/4 .. 1): then each weight is a
// multiple of 1/512, every product and sum of the rule is exact, and its
// quotient is the correctly rounded Q, as q is. On the benchmark's mosaics
// 0.3% (colour chart) to 1.3% (built-in chart) of the sites take the rules'
// evaluation, nearly all of them exact halves.
constexpr double tiemargin = 1.0 / (1 << 24);

// The columns around x, split by the parity of the row (element [p][j] is row
// 2j + p): samples of x - 2 .. x + 2 as doubles and both codes of x - 1 ..
// x + 1 as 16-bit integers, each column converted once as the sweep moves
// right. The split makes the four red or blue sites, and the four green
// sites, of eight rows lie side by side. The codes run on past the column
// (codepad, zeros), since their integer step always takes 16 rows of each
// parity, of which the last block uses only some.
constexpr int halfrows = (planeheight + 1) / 2;
constexpr int codepad = 24;
struct ColumnWindow {
  double samples[5][2][halfrows];
  std::int16_t codes[3][2][2][halfrows + codepad];  // [column][direction][parity]

  const double* s(int x, int parity) const { return samples[(x + 10) % 5][parity]; }
  const std::int16_t* c(int x, int d, int parity) const { return codes[(x + 9) % 3][d][parity]; }
  void loadsamples(int x);
  void loadcodes(int x);
};

RBINLINE void put4(double* p, v4d v) { __builtin_memcpy(p, &v, sizeof v); }

// Eight rows at a time, the rest (row 1728, and the rows past the last full
// eight) one by one.
RBINLINE void splitsamples(const std::uint16_t* in, double (*out)[halfrows]) {
  static_assert(imgheight % 8 == 0);
  for (int j = 0; j < imgheight / 2; j += 4) {
    v8us v;
    __builtin_memcpy(&v, in + 2 * j, sizeof v);
    put4(out[0] + j, widen4(__builtin_shufflevector(v, v, 0, 2, 4, 6)));
    put4(out[1] + j, widen4(__builtin_shufflevector(v, v, 1, 3, 5, 7)));
  }
  out[0][imgheight / 2] = in[imgheight];
}
// Eight cells (16 codes) at a time: sorted by direction and parity with one
// byte shuffle and widened with their sign in one step.
RBINLINE void splitcodes(const std::int8_t* in, std::int16_t (*out)[2][halfrows + codepad]) {
  for (int j = 0; j < imgheight / 2; j += 4) {
    v16c v;
    __builtin_memcpy(&v, in + 4 * j, sizeof v);
    const v16c sorted = __builtin_shufflevector(v, v, 0, 4, 8, 12, 2, 6, 10, 14, 1, 5, 9, 13, 3, 7, 11, 15);
    const v16s wide = __builtin_convertvector(sorted, v16s);
    __builtin_memcpy(out[0][0] + j, reinterpret_cast<const char*>(&wide), 8);
    __builtin_memcpy(out[0][1] + j, reinterpret_cast<const char*>(&wide) + 8, 8);
    __builtin_memcpy(out[1][0] + j, reinterpret_cast<const char*>(&wide) + 16, 8);
    __builtin_memcpy(out[1][1] + j, reinterpret_cast<const char*>(&wide) + 24, 8);
  }
  out[0][0][imgheight / 2] = in[2 * imgheight], out[1][0][imgheight / 2] = in[2 * imgheight + 1];
}
RBINLINE void ColumnWindow::loadsamples(int x) { splitsamples(&ccd(x, 0), samples[(x + 10) % 5]); }
RBINLINE void ColumnWindow::loadcodes(int x) { splitcodes(pairplane[cellindex(x, 0)], codes[(x + 9) % 3]); }

// The integer step: sixteen rows of each parity in 16-bit lanes.
RBINLINE v16s load16(const std::int16_t* p) {
  v16s v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
// max(0, 100 - |c1 + c2|): the attenuation scaled by 100.
RBINLINE v16s attenuation16(v16s c1, v16s c2) {
  const v16s sum = c1 + c2, zero{};
  const v16s a = 100 - (sum < zero ? -sum : sum);
  return a < zero ? zero : a;
}
// Whether t (a side factor or an attenuation scaled by 100, 0..200 where it
// counts) is a multiple of 25, so that the factor itself is a multiple of
// 1/4. Since 25 is odd it has an inverse modulo 2^16 (23593), and a 16-bit t
// is a multiple of 25 exactly when t times that inverse, modulo 2^16, is at
// most 65535 / 25 = 2621 (the multiples map to 0 .. 2621, one to one): a
// multiplication and a comparison. (GCC spells the vector multiplication
// by a constant out in shifts and adds; the AVX2 build asks for the
// instruction.)
RBINLINE v16s multipleof25(v16s t) {
  const v16us u = v16us(t);
#if RBAVX2
  __m256i x;
  __builtin_memcpy(&x, &u, sizeof x);
  const __m256i m = _mm256_mullo_epi16(x, _mm256_set1_epi16(23593));
  const __m256i r = _mm256_cmpeq_epi16(_mm256_min_epu16(m, _mm256_set1_epi16(2621)), m);
  v16s v;
  __builtin_memcpy(&v, &r, sizeof v);
  return v;
#else
  return v16s(u * std::uint16_t(23593) <= std::uint16_t(2621));
#endif
}
// Codes beyond -100..100 give a negative factor, whose weights the integer
// form does not cover: such lanes take the rules' evaluation.
RBINLINE v16s outside100(v16s code) { return (code > 100) | (code < -100); }
// The sixteen lanes as two vectors of eight 32-bit values, widened with
// their sign (from signed lanes) or with zeros (from unsigned ones).
// (GCC widens each half in two quarters; the AVX2 build asks for the one
// instruction.)
RBINLINE void widen16(v16s v, v8i* out) {
#if RBAVX2
  __m256i x;
  __builtin_memcpy(&x, &v, sizeof x);
  const __m256i lo = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(x));
  const __m256i hi = _mm256_cvtepi16_epi32(_mm256_extracti128_si256(x, 1));
  __builtin_memcpy(&out[0], &lo, sizeof lo), __builtin_memcpy(&out[1], &hi, sizeof hi);
#else
  out[0] = __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7), v8i);
  out[1] = __builtin_convertvector(__builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15), v8i);
#endif
}
RBINLINE void widen16(v16us v, v8i* out) {
#if RBAVX2
  __m256i x;
  __builtin_memcpy(&x, &v, sizeof x);
  const __m256i lo = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(x));
  const __m256i hi = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(x, 1));
  __builtin_memcpy(&out[0], &lo, sizeof lo), __builtin_memcpy(&out[1], &hi, sizeof hi);
#else
  out[0] = __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7), v8i);
  out[1] = __builtin_convertvector(__builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15), v8i);
#endif
}
RBINLINE void put8(std::int32_t* p, v8i v) { __builtin_memcpy(p, &v, sizeof v); }

// What the integer step leaves for the estimates of sixteen green and
// sixteen red or blue sites: the scaled weights (near ones, far ones and
// denominator of interph and interpv, the four of the diagonal and its
// denominator), and per estimate the lanes whose quotient near a half sends
// them to the rules (-1: weights not all exact). Lanes whose codes lie
// outside -100..100, whose weights the integer form does not cover, get the
// denominator 0: their quotient (NaN or infinite) then counts as near a half.
struct Weights16 {
  std::int32_t along[7][16];   // near left, near right, w3 .. w6, denominator
  std::int32_t across[7][16];  // near upper, near lower, w3 .. w6, denominator
  std::int32_t diagonal[5][16];
  std::int16_t alonginexact[16], acrossinexact[16], diagonalinexact[16];
};

// A far weight: a side product times an attenuation (at most 4e6), added
// to the denominator; a near weight, (100 +- code) 2e4. (Helpers, not
// lambdas: a lambda's vectors would cross between the two builds.)
RBINLINE void farweights(const v8i* product, v16s a, std::int32_t* weight, v8i* sum) {
  v8i wide[2];
  widen16(a, wide);
  for (int k = 0; k < 2; ++k) {
    const v8i wk = product[k] * wide[k];
    put8(weight + 8 * k, wk);
    sum[k] += wk;
  }
}
RBINLINE void nearweights(v16s side, std::int32_t* weight) {
  v8i wide[2];
  widen16(side, wide);
  put8(weight, wide[0] * 20000), put8(weight + 8, wide[1] * 20000);
}

// Half-rows j .. j + 15 of column x (rows 2j + p and 2j + g, p = x & 1,
// g = 1 - p); the offsets of the rows above and below as in fillinterior.
template <int p>
RBINLINE void weights16(int x, const ColumnWindow& w, int j, Weights16& out) {
  constexpr int g = 1 - p, up = g - 1, down = g;
  // Green sites: side factors (scaled by 100) and their four products.
  const v16s h = load16(w.c(x, 0, g) + j), v = load16(w.c(x, 1, g) + j);
  const v16s hlow = 100 + h, hhigh = 100 - h, vlow = 100 + v, vhigh = 100 - v;
  const v16s greensides = multipleof25(hlow) & multipleof25(vlow);
  const v16s greenoutside = outside100(h) | outside100(v);
  v8i outside[2];
  widen16(greenoutside, outside);
  // Unsigned: a product of two factors of 0..200 reaches 40000.
  const v16us pll = v16us(hlow) * v16us(vlow), plh = v16us(hlow) * v16us(vhigh);
  const v16us phl = v16us(hhigh) * v16us(vlow), phh = v16us(hhigh) * v16us(vhigh);
  v8i ll[2], lh[2], hl[2], hh[2];
  widen16(pll, ll), widen16(plh, lh), widen16(phl, hl), widen16(phh, hh);
  // The denominators: the near part is always 4e6, the two near sides
  // adding up to 200.
  // The far weights: a side product times an attenuation (at most 4e6);
  // the near ones and the denominators (whose near part is always 4e6,
  // the two near sides adding up to 200).
  // interph, from the vertical codes of the rows between.
  {
    const std::int16_t *vx = w.c(x, 1, p) + j, *vl = w.c(x - 1, 1, p) + j, *vr = w.c(x + 1, 1, p) + j;
    const v16s a3 = attenuation16(load16(vx + down), load16(vr + down));
    const v16s a4 = attenuation16(load16(vx + up), load16(vr + up));
    const v16s a5 = attenuation16(load16(vx + down), load16(vl + down));
    const v16s a6 = attenuation16(load16(vx + up), load16(vl + up));
    v8i den[2] = {v8i{} + 4000000, v8i{} + 4000000};
    nearweights(hlow, out.along[0]), nearweights(hhigh, out.along[1]);
    farweights(hh, a3, out.along[2], den), farweights(hl, a4, out.along[3], den);
    farweights(lh, a5, out.along[4], den), farweights(ll, a6, out.along[5], den);
    put8(out.along[6], den[0] & ~outside[0]), put8(out.along[6] + 8, den[1] & ~outside[1]);
    const v16s exact = greensides & multipleof25(a3) & multipleof25(a4) & multipleof25(a5) & multipleof25(a6);
    const v16s inexact = ~exact | greenoutside;
    __builtin_memcpy(out.alonginexact, &inexact, sizeof inexact);
  }
  // interpv, from the horizontal codes of the columns between.
  {
    const std::int16_t *hl0 = w.c(x - 1, 0, g) + j, *hr0 = w.c(x + 1, 0, g) + j;
    const std::int16_t *hlp = w.c(x - 1, 0, p) + j, *hrp = w.c(x + 1, 0, p) + j;
    const v16s l = load16(hl0), r = load16(hr0);
    const v16s b3 = attenuation16(r, load16(hrp + up)), b4 = attenuation16(l, load16(hlp + up));
    const v16s b5 = attenuation16(r, load16(hrp + down)), b6 = attenuation16(l, load16(hlp + down));
    v8i den[2] = {v8i{} + 4000000, v8i{} + 4000000};
    nearweights(vlow, out.across[0]), nearweights(vhigh, out.across[1]);
    farweights(hl, b3, out.across[2], den), farweights(ll, b4, out.across[3], den);
    farweights(hh, b5, out.across[4], den), farweights(lh, b6, out.across[5], den);
    put8(out.across[6], den[0] & ~outside[0]), put8(out.across[6] + 8, den[1] & ~outside[1]);
    const v16s exact = greensides & multipleof25(b3) & multipleof25(b4) & multipleof25(b5) & multipleof25(b6);
    const v16s inexact = ~exact | greenoutside;
    __builtin_memcpy(out.acrossinexact, &inexact, sizeof inexact);
  }
  // Red and blue sites: the diagonal weights, scaled by 1e4.
  {
    const v16s dh = load16(w.c(x, 0, p) + j), dv = load16(w.c(x, 1, p) + j);
    const v16s dhlow = 100 + dh, dhhigh = 100 - dh, dvlow = 100 + dv, dvhigh = 100 - dv;
    const v16us t[4] = {v16us(dhlow) * v16us(dvlow), v16us(dhhigh) * v16us(dvhigh), v16us(dhhigh) * v16us(dvlow),
                        v16us(dhlow) * v16us(dvhigh)};
    for (int k = 0; k < 4; ++k) {
      v8i wide[2];
      widen16(t[k], wide);
      put8(out.diagonal[k], wide[0]), put8(out.diagonal[k] + 8, wide[1]);
    }
    const v16s diagonaloutside = outside100(dh) | outside100(dv);
    const v16s inexact = ~(multipleof25(dhlow) & multipleof25(dvlow)) | diagonaloutside;
    __builtin_memcpy(out.diagonalinexact, &inexact, sizeof inexact);
    v8i outsidewide[2];
    widen16(diagonaloutside, outsidewide);
    put8(out.diagonal[4], (v8i{} + 40000) & ~outsidewide[0]), put8(out.diagonal[4] + 8, (v8i{} + 40000) & ~outsidewide[1]);
  }
}

// The floating-point step, four lanes (offset o) of what weights16 left.
RBINLINE v4d weight4(const std::int32_t* p) {
  v4i v;
  __builtin_memcpy(&v, p, sizeof v);
  return todoubles(v);
}
// Four 16-bit masks (0 or -1) as 64-bit ones: a sign extension, which GCC
// does lane by lane in scalar code unless asked for the instruction.
RBINLINE v4l mask4(const std::int16_t* p) {
#if RBAVX2
  const __m256i m = _mm256_cvtepi16_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  v4l r;
  __builtin_memcpy(&r, &m, sizeof r);
  return r;
#else
  v4s v;
  __builtin_memcpy(&v, p, sizeof v);
  return __builtin_convertvector(v, v4l);
#endif
}

// a * b + c. Every operand here is an integer and every product and sum
// below 2^53 (see the bound above), so one rounding or two give the same
// exact value: the AVX2 build fuses them.
RBINLINE v4d madd(v4d a, v4d b, v4d c) {
#if RBAVX2
  __m256d x, y, z;
  __builtin_memcpy(&x, &a, sizeof x), __builtin_memcpy(&y, &b, sizeof y), __builtin_memcpy(&z, &c, sizeof z);
  const __m256d r = _mm256_fmadd_pd(x, y, z);
  v4d v;
  __builtin_memcpy(&v, &r, sizeof v);
  return v;
#else
  return a * b + c;
#endif
}
// roundeven of each lane (the AVX2 build's rounding instruction gives the
// same for every value).
RBINLINE v4d roundlanes(v4d q) {
#if RBAVX2
  __m256d x;
  __builtin_memcpy(&x, &q, sizeof x);
  const __m256d r = _mm256_round_pd(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  v4d v;
  __builtin_memcpy(&v, &r, sizeof v);
  return v;
#else
  return roundeven4(q);
#endif
}

// Whether any lane is set (the AVX2 build tests all at once).
RBINLINE bool anyset(v4l m) {
#if RBAVX2
  __m256i x;
  __builtin_memcpy(&x, &m, sizeof x);
  return !_mm256_testz_si256(x, x);
#else
  return anylane(m);
#endif
}

// The rounded quotient, and the lanes that must take the rule's evaluation:
// within the margin of a half (or NaN, the mark of codes beyond 100), unless
// their weights are exact.
RBINLINE v4d rounded(v4d num, v4d den, const std::int16_t* inexact, v4l& tie) {
  const v4d q = num / den, r = roundlanes(q), off = q - r;
  v4l bits;
  __builtin_memcpy(&bits, &off, sizeof bits);
  bits &= 0x7fffffffffffffff;
  v4d distance;
  __builtin_memcpy(&distance, &bits, sizeof distance);
  tie = ~(distance < splat(0.5 - tiemargin)) & mask4(inexact);
  return r;
}

// Rows y .. y + 7 (y even) of column x: the estimates of its four red or blue
// sites (rows 2j + p, p = x & 1, j = y / 2 .. y / 2 + 3) and of its four green
// sites (rows 2k + g, g = 1 - p, k likewise), all stencil cells in the plane;
// the weights are those of lanes o .. o + 3 of b.
template <int p, bool streaming>
RBINLINE void fillrows8(int x, int y, const ColumnWindow& w, const Weights16& b, int o) {
  constexpr int g = 1 - p;
  // At a green site 2k + g the rows above and below are 2(k + g - 1) + p and
  // 2(k + g) + p; at a red or blue site 2j + p they are 2(j - g) + g and
  // 2(j - g + 1) + g.
  constexpr int up = g - 1, down = g;
  const int j = y / 2;
  // interph, along the row.
  const double *sl = w.s(x - 1, g) + j, *sr = w.s(x + 1, g) + j;
  const std::int32_t(&h)[7][16] = b.along;
  v4d n = at(sl) * weight4(h[0] + o);
  n = madd(at(sr), weight4(h[1] + o), n), n = madd(at(sr + 1), weight4(h[2] + o), n);
  n = madd(at(sr - 1), weight4(h[3] + o), n), n = madd(at(sl + 1), weight4(h[4] + o), n);
  n = madd(at(sl - 1), weight4(h[5] + o), n);
  v4l htie, vtie, dtie;
  v4d along = rounded(n, weight4(h[6] + o), b.alonginexact + o, htie);
  // interpv, across it.
  const double *sc = w.s(x, p) + j, *sl2 = w.s(x - 2, p) + j, *sr2 = w.s(x + 2, p) + j;
  const std::int32_t(&u)[7][16] = b.across;
  n = at(sc + up) * weight4(u[0] + o);
  n = madd(at(sc + down), weight4(u[1] + o), n), n = madd(at(sr2 + up), weight4(u[2] + o), n);
  n = madd(at(sl2 + up), weight4(u[3] + o), n), n = madd(at(sr2 + down), weight4(u[4] + o), n);
  n = madd(at(sl2 + down), weight4(u[5] + o), n);
  v4d across = rounded(n, weight4(u[6] + o), b.acrossinexact + o, vtie);
  // Red and blue sites: the diagonal estimate.
  const double *dl = w.s(x - 1, g) + j - g, *dr = w.s(x + 1, g) + j - g;
  const std::int32_t(&d)[5][16] = b.diagonal;
  n = at(dl) * weight4(d[0] + o);
  n = madd(at(dr + 1), weight4(d[1] + o), n), n = madd(at(dr), weight4(d[2] + o), n);
  n = madd(at(dl + 1), weight4(d[3] + o), n);
  v4d diagonalq = rounded(n, weight4(d[4] + o), b.diagonalinexact + o, dtie);
  // Lanes near a half take the rules' own evaluation of that estimate alone,
  // as the 16-bit value a cell keeps: every lane below then holds what the
  // rules store, so the colours and ratios go on as for any other lane.
  if (anyset(htie | vtie | dtie)) [[unlikely]]
    for (int i = 0; i < 4; ++i) {
      const int rb = y + 2 * i + p, green = y + 2 * i + g;
      if (htie[i]) along[i] = std::uint16_t(horizontal<Inside>(x, green));
      if (vtie[i]) across[i] = std::uint16_t(vertical<Inside>(x, green));
      if (dtie[i]) diagonalq[i] = std::uint16_t(diagonal<Inside>(x, rb));
    }
  const v4d own = at(sc);
  // Red and blue of the four red or blue sites (lane i row y + 2i + p) and of
  // the four green ones (row y + 2i + g).
  const v4d rbred = p ? diagonalq : own, rbblue = p ? own : diagonalq;
  const v4d gred = g ? across : along, gblue = g ? along : across;  // green rows are odd when g is 1
  std::uint16_t* cell = rgb(x, y);
  double* ratios = ratio(x, 0);
  Cells8 k = loadcells8(cell);
  v4d rbgreen, ggreen;
  const bool anyzero = greens8split<p>(k, rbgreen, ggreen);
  // Sixteen-bit lanes of the red or blue sites, then of the green ones, put
  // in the order of the rows.
  const v8us red16 = to16bits8(rbred, gred), blue16 = to16bits8(rbblue, gblue);
  const v8us redrows = p ? __builtin_shufflevector(red16, red16, 4, 0, 5, 1, 6, 2, 7, 3)
                         : __builtin_shufflevector(red16, red16, 0, 4, 1, 5, 2, 6, 3, 7);
  const v8us bluerows = p ? __builtin_shufflevector(blue16, blue16, 4, 0, 5, 1, 6, 2, 7, 3)
                          : __builtin_shufflevector(blue16, blue16, 0, 4, 1, 5, 2, 6, 3, 7);
  putredblue(k, redrows, bluerows);
  storecells8(cell, k);
  storeratiossplit<streaming>(ratios, y, p, rbred, rbgreen, rbblue, anyzero);
  storeratiossplit<streaming>(ratios, y, g, gred, ggreen, gblue, anyzero);
}

// The interior rows of column x: the weights of 32 rows at a time in 16-bit
// and 32-bit lanes (half the instructions of doing that work in four-lane
// doubles), then their estimates eight rows at a time; the rows past the
// last full eight (1722 .. 1726) site by site. The parity of the column and
// the kind of ratio store are constants of each form: their choices cost
// nothing per row.
//
// The window loads the samples of column x + 3 and the codes of x + 2 next,
// in a burst that the hardware prefetcher, seeing a stream that pauses for
// a whole column's work, does not run ahead of: those cells (and the first
// of the colour column x + 1) are asked for a line per eight rows here, so
// that they come from the cache when the burst reads them.
constexpr int columnlines = (planeheight * 2 + 63) / 64 + 1;  // lines of a column of 2-byte cells
RBINLINE const char* columnstart(const void* plane, std::size_t cellbytes, int x) {
  return static_cast<const char*>(plane) + std::size_t(std::min(x, planewidth - 1)) * planeheight * cellbytes;
}
template <int p, bool streaming>
RBINLINE void fillinteriorof(int x, const ColumnWindow& w) {
  const char* samples = columnstart(ccdplane, sizeof ccdplane[0], x + 3);
  const char* codes = columnstart(pairplane, sizeof pairplane[0], x + 2);
  const char* colours = columnstart(rgbplane, sizeof rgbplane[0], x + 1);
  Weights16 b;
  int y = 2, line = 0;
  while (y + 7 <= imgheight - 2) {
    weights16<p>(x, w, y / 2, b);
    for (int o = 0; o < 16 && y + 7 <= imgheight - 2; o += 4, y += 8, ++line) {
      if (line < columnlines) {
        __builtin_prefetch(samples + 64 * line);
        __builtin_prefetch(codes + 64 * line);
        __builtin_prefetch(colours + 64 * line);
      }
      fillrows8<p, streaming>(x, y, w, b, o);
    }
  }
  for (; y < imgheight - 1; ++y) fillsite<Inside, streaming ? Ratios::streamed : Ratios::stored>(x, y);
}
RBINLINE void fillinterior(int x, const ColumnWindow& w) {
  if (streamingratios()) {
    if (x & 1)
      fillinteriorof<1, true>(x, w);
    else
      fillinteriorof<0, true>(x, w);
  } else if (x & 1) {
    fillinteriorof<1, false>(x, w);
  } else {
    fillinteriorof<0, false>(x, w);
  }
}
// The sites of a column within two of the image border take the border
// reads (stencils reach two cells out): rows 0 and 1 before the interior and
// row 1727 after it, so that every ratio line is streamed in the order of the
// rows and whole. Inlined into each build of the sweep: the AVX2 build's
// three-operand forms of the same operations run 15% faster.
template <Ratios ratios>
RBINLINE void fillborderrows(int x, int from, int to) {
  for (int y = from; y < to; ++y) fillsite<Border, ratios>(x, y);
}
RBINLINE void fillborderrows(int x, int from, int to) {
  if (streamingratios())
    fillborderrows<Ratios::streamed>(x, from, to);
  else
    fillborderrows<Ratios::stored>(x, from, to);
}

// Columns [first, last), moving the window of converted columns along; each
// column's sweep is a call of the build's own (Build::interior, ::rows).
template <class Build>
RBINLINE void fillcolumnsof(int first, int last) {
  ColumnWindow w;
  std::memset(w.codes, 0, sizeof w.codes);  // the padding past each column
  const int lo = std::max(first, 2), hi = std::min(last, imgwidth - 1);  // interior columns
  for (int x = lo - 2; x < lo + 2 && lo < hi; ++x) w.loadsamples(x);
  for (int x = lo - 1; x < lo + 1 && lo < hi; ++x) w.loadcodes(x);
  for (int x = first; x < last; ++x) {
    if (x < lo || x >= hi) {
      Build::rows(x, 0, imgheight);
      continue;
    }
    w.loadsamples(x + 2);
    w.loadcodes(x + 1);
    Build::rows(x, 0, 2);
    Build::interior(x, w);
    Build::rows(x, imgheight - 1, imgheight);
  }
}

struct Sweep {
  [[RBTARGET gnu::noinline]] static void interior(int x, const ColumnWindow& w) { fillinterior(x, w); }
  [[RBTARGET gnu::noinline]] static void rows(int x, int from, int to) { fillborderrows(x, from, to); }
};
// A column's sweep stays a call of its own: inlined into the column loop it
// ran 4-8% slower.
[[RBTARGET gnu::noinline]] inline void fillcolumns(int first, int last) { fillcolumnsof<Sweep>(first, last); }

#undef RBINLINE
