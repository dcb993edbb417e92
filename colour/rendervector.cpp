#include "colour/rendervector.h"

#include <cstdint>

#include "image/planes.h"

namespace orvik {

bool vectorpathavailable() {
#ifdef ORVIK_HAVE_SLEEF
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

}  // namespace orvik

#ifdef ORVIK_HAVE_SLEEF

// Only the functions below are built for AVX2; everything included above keeps
// the baseline instruction set, so no shared inline code can end up needing
// AVX2. -ffp-contract=off still holds: no multiply-add is fused here.
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#include <immintrin.h>

// From libsleef; sleef.h declares them only when the whole file is built with
// -mavx, which would let AVX code into the shared inline functions above.
extern "C" {
__m256d Sleef_expd4_u10avx2(__m256d);
__m256d Sleef_logd4_u10avx2(__m256d);
}

namespace orvik {

namespace {

using V = __m256d;

inline V all(double d) { return _mm256_set1_pd(d); }
inline bool any(V mask) { return _mm256_movemask_pd(mask) != 0; }
inline V greater(V a, double b) { return _mm256_cmp_pd(a, all(b), _CMP_GT_OQ); }
inline V pick(V mask, V yes, V no) { return _mm256_blendv_pd(no, yes, mask); }

inline V power(V base, V exponent) {
  return Sleef_expd4_u10avx2(exponent * Sleef_logd4_u10avx2(base));
}

// The lanes' branches of the scalar conversions: both sides computed where
// lanes disagree, the power skipped where no lane needs it.
inline V labforward(V t) {
  const V above = greater(t, 0.008856);
  const V line = all(7.787) * t + all(0.13793103448275862);
  return any(above) ? pick(above, power(t, all(0.3333333333333333)), line) : line;
}

inline V labbackward(V f) {
  f = pick(greater(f, 0), f, all(0.0001));
  const V cube = power(f, all(3.0));
  return pick(greater(cube, 0.008856), cube, (f - all(0.13793103448275862)) / all(7.787));
}

inline V encode(V c, V inverse, V slope) {
  const V above = greater(c, knee);
  const V line = slope * c;
  return any(above) ? pick(above, all(1.055) * power(c, inverse) - all(0.055), line) : line;
}

inline __m128i display(V c) {
  c = _mm256_min_pd(_mm256_max_pd(c, all(0)), all(1));
  return _mm256_cvtpd_epi32(
      _mm256_round_pd(c * all(255), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
}

}  // namespace

void vectorexp(const double* in, double* out, int n) {
  for (int i = 0; i + 4 <= n; i += 4)
    _mm256_storeu_pd(out + i, Sleef_expd4_u10avx2(_mm256_loadu_pd(in + i)));
}

void vectorlog(const double* in, double* out, int n) {
  for (int i = 0; i + 4 <= n; i += 4)
    _mm256_storeu_pd(out + i, Sleef_logd4_u10avx2(_mm256_loadu_pd(in + i)));
}

void renderrowsbyfour(const Renderer& r, Bitmap& bm, int step, int cols, int row, int fours) {
  const V black = all(r.black), sata = all(r.settings.sata), satb = all(r.settings.satb);
  const V slope = all(r.slope), inverse = all(1.0 / r.gamma);
  // Held locally: the byte stores below could alias the renderer's fields.
  const unsigned limit = r.tablelimit();
  const double* const table[3] = {r.lineartable(0), r.lineartable(1), r.lineartable(2)};
  auto linear = [&](int channel, int value) {
    return unsigned(value) < limit ? table[channel][value] : r.linearof(channel, value);
  };
  // Column by column down the band: the band's cells of one column are
  // neighbours in memory, while a row's cells lie a column (10 KB) apart.
  for (int col = 0; col < cols; ++col) {
    const int ahead = (col + 8 < cols ? col + 8 : cols - 1) * step;
    __builtin_prefetch(rgbplane[cellindex(ahead, row * step)]);
    __builtin_prefetch(rgbplane[cellindex(ahead, (row + 4 * fours - 1) * step)]);
    for (int q = 0; q < fours; ++q) {
      const int first = row + 4 * q;
      double red[4], green[4], blue[4];
      for (int k = 0; k < 4; ++k) {
        const std::uint16_t* cell = rgbplane[cellindex(col * step, (first + k) * step)];
        red[k] = linear(redidx, cell[redidx]);
        green[k] = linear(greenidx, cell[greenidx]);
        blue[k] = linear(blueidx, cell[blueidx]);
      }
      const V rl = _mm256_setr_pd(red[0], red[1], red[2], red[3]);
      const V gl = _mm256_setr_pd(green[0], green[1], green[2], green[3]);
      const V bl = _mm256_setr_pd(blue[0], blue[1], blue[2], blue[3]);
      // rgbtoxyz's sums, xyztolab, saturation, labtoxyz, xyztorgb: as in colourmath.h.
      V x = all(0.4124) * rl + all(0.3576) * gl + all(0.1805) * bl;
      V y = all(0.2126) * rl + all(0.7152) * gl + all(0.0722) * bl;
      V z = all(0.0193) * rl + all(0.1192) * gl + all(0.9505) * bl;
      const V fx = labforward(x / all(95.047));
      const V fy = labforward(y / all(100));
      const V fz = labforward(z / all(108.883));
      const V lstar = all(116) * fy - all(16) - black;
      const V astar = (fx - fy) * all(500) * sata;
      const V bstar = (fy - fz) * all(200) * satb;
      const V gy = (lstar + all(16)) / all(116);
      const V gx = astar / all(500) + gy;
      const V gz = gy - bstar / all(200);
      x = all(95.047) * labbackward(gx) / all(100);
      y = all(100) * labbackward(gy) / all(100);
      z = all(108.883) * labbackward(gz) / all(100);
      const V rr = all(3.241) * x - all(1.5374) * y - all(0.4986) * z;
      const V gg = all(-0.9692) * x + all(1.876) * y + all(0.0416) * z;
      const V bb = all(0.0556) * x - all(0.204) * y + all(1.057) * z;
      alignas(16) std::int32_t ro[4], go[4], bo[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(ro), display(encode(rr, inverse, slope)));
      _mm_store_si128(reinterpret_cast<__m128i*>(go), display(encode(gg, inverse, slope)));
      _mm_store_si128(reinterpret_cast<__m128i*>(bo), display(encode(bb, inverse, slope)));
      for (int k = 0; k < 4; ++k) {
        std::uint8_t* px = bm.row(first + k) + 3 * col;
        px[0] = std::uint8_t(bo[k]);
        px[1] = std::uint8_t(go[k]);
        px[2] = std::uint8_t(ro[k]);
      }
    }
  }
}

}  // namespace orvik

#pragma GCC pop_options

#else

namespace orvik {

void vectorexp(const double*, double*, int) {}
void vectorlog(const double*, double*, int) {}
void renderrowsbyfour(const Renderer&, Bitmap&, int, int, int, int) {}

}  // namespace orvik

#endif
