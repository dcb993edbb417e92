#include "colour/renderfast.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "image/planes.h"

namespace orvik {

namespace {

// renderpixel for the lanes the filter sends back, kept out of line so that
// no copy of it is built for a wider instruction set than the baseline.
[[gnu::noinline]] Colour exactpixel(const Renderer& r, ColourRegisters& c, int red, int green,
                                    int blue) {
  return renderpixel(r, c, red, green, blue);
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace baseline {
#define ORVIK_FAST_TARGET
#define ORVIK_FAST_BYTES 16
#include "colour/renderfastkernel.inc"
#undef ORVIK_FAST_BYTES
#undef ORVIK_FAST_TARGET
}  // namespace baseline

#if defined(__x86_64__)
#define ORVIK_FAST_AVX2 1
namespace avx2 {
#define ORVIK_FAST_TARGET __attribute__((target("avx2")))
#define ORVIK_FAST_BYTES 32
#include "colour/renderfastkernel.inc"
#undef ORVIK_FAST_BYTES
#undef ORVIK_FAST_TARGET
}  // namespace avx2
#endif

#pragma GCC diagnostic pop

bool fastisarunshere(FastIsa isa) {
  if (isa == FastIsa::baseline) return true;
#ifdef ORVIK_FAST_AVX2
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

FastIsa bestfastisa() { return fastisarunshere(FastIsa::avx2) ? FastIsa::avx2 : FastIsa::baseline; }

const char* fastisaname(FastIsa isa) { return isa == FastIsa::avx2 ? "avx2" : "baseline"; }

FastRender::FastRender(const Renderer& r) : exact(r) {
  usable = !r.canfault();
  if (!usable) return;
  for (int ch = 0; ch < 3; ++ch) linear[ch] = r.lineartable(ch);
  const double u = 0x1p-24, e = 0x1p-53, margin = 1.01;
  const double divisors[3] = {95.047, 100, 108.883};
  for (int i = 0; i < 3; ++i) {
    reciprocal[i] = 1 / divisors[i];
    double x = 0.008856 * divisors[i];
    while (x / divisors[i] > 0.008856) x = std::nextafter(x, 0.0);
    while (std::nextafter(x, HUGE_VAL) / divisors[i] <= 0.008856) x = std::nextafter(x, HUGE_VAL);
    xlimit[i] = x;
  }
  black116 = r.black / 116;
  sata = r.settings.sata;
  satb = r.settings.satb;
  const double sat = std::max(std::fabs(sata), std::fabs(satb));
  // The largest magnitudes the tables allow (every t is at most 0.0101 times
  // the largest linear value).
  double maxlinear = 0;
  for (int ch = 0; ch < 3; ++ch)
    for (int v = 0; v < tablesize; ++v) maxlinear = std::max(maxlinear, linear[ch][v]);
  const double fmax = std::max(std::cbrt(0.0101 * maxlinear) * (1 + 1e-6), 0.207);
  // Steps 2 to 5 of the proof, at those magnitudes.
  const double rf = 4.03 * invcbrtbound * invcbrtbound + 22 * e + 0x1p-44;
  const double beta = std::fabs(black116);
  eg = margin * ((rf + 5 * e) * (1 + sat) + 0x1p-48 * (1 + std::fabs(sata) + std::fabs(satb))) *
       (3 * fmax * (1 + rf) + beta);
  egband = eg + margin * 0x1p-40;
  const double g = (std::max(fmax, beta) + sat * fmax) * (1 + 1e-6) + eg;
  const double eh = margin * (std::max(3 * g * g, 0.1285) * eg + 0x1p-44 * (g * g * g + g + 0.1));
  const double hmax = std::max({g * g * g, (g + 0.138) / 7.787, 0.0178}) * 1.0001 + eh;
  elin = margin * (5.161 * eh + 0x1p-48 * (0.95047 + 1 + 1.08883) * hmax);
  // 1e-8 covers the float knee (1.9e-9 away) and c's rounding to float near
  // it (2.4e-9); far from it c - knee is far above any usable E_lin.
  kneeband = float(margin * elin + 1e-8);
  // Bounds this large (only under white levels of a few units) leave
  // nothing to decide: every pixel through renderpixel.
  if (elin > 1e-3) usable = false;
  cubeedge = std::cbrt(0.008856);
  replaced = (0.0001 - 0.13793103448275862) / 7.787;
  // Step 6, with the float evaluation of y and of its two ends (their
  // roundings, at most u (270 + E_y) on the curve, are added as 512u).
  kneef = float(knee);
  const double inv = 1.0 / r.gamma;  // renderpixel's exponent
  inverse = float(inv);
  const double a = 255 * 1.055;
  curvea = float(a);
  curveb = float(255 * 0.055);
  const double slope = a * inv * std::max(std::pow(knee, inv - 1), 1.0);
  const double dz = inv * (3 * u + 1.443 * u + 3.01 * u * std::log2(1 / knee)) * 1.001;
  const double rp = (std::exp2(dz) - 1) * (1 + 6 * u) + 6 * u;
  powerconst = float(margin * (slope * elin + a * (rp + 0x1p-99) + 810 * u + 0x1p-30) + 512 * u);
  slope255 = float(255 * r.slope);
  linearconst = float(margin * std::fabs(255 * r.slope) * elin + 0x1p-30);
  linearrel = float(6 * u);
}

namespace {

unsigned dispatch(const FastRender& f, FastIsa isa, const std::uint16_t* red, const std::uint16_t* green,
                  const std::uint16_t* blue, std::uint8_t out[3][8], FastProbe* probe) {
#ifdef ORVIK_FAST_AVX2
  if (isa == FastIsa::avx2) return avx2::fastpixels(f, red, green, blue, out, probe);
#endif
  return baseline::fastpixels(f, red, green, blue, out, probe);
}

}  // namespace

unsigned fastpixels(const FastRender& f, FastIsa isa, const std::uint16_t red[8],
                    const std::uint16_t green[8], const std::uint16_t blue[8], std::uint8_t out[3][8]) {
  return dispatch(f, isa, red, green, blue, out, nullptr);
}

unsigned fastprobe(const FastRender& f, FastIsa isa, const std::uint16_t red[8],
                   const std::uint16_t green[8], const std::uint16_t blue[8], std::uint8_t out[3][8],
                   FastProbe& probe) {
  return dispatch(f, isa, red, green, blue, out, &probe);
}

FastReference fastreference(const Renderer& r, int red, int green, int blue) {
  FastReference ref{};
  ColourRegisters regs, back;
  ref.bytes = renderpixel(r, regs, red, green, blue, [&](Stage s, const ColourRegisters& c) {
    if (s == Stage::xyzback) back = c;
  });
  const LinearRgb lin = linearrgb(back);
  ref.c[0] = lin.r;
  ref.c[1] = lin.g;
  ref.c[2] = lin.b;
  for (int i = 0; i < 3; ++i) {
    const double c = ref.c[i];
    ref.y[i] = 255 * (c > knee ? encodechannel(std::min(c, 1.0), r.gamma, r.slope) : r.slope * c);
  }
  return ref;
}

void fastelementary(FastIsa isa, int which, const float* in, float* out, int n) {
#ifdef ORVIK_FAST_AVX2
  if (isa == FastIsa::avx2) return avx2::elementary(which, in, out, n);
#endif
  baseline::elementary(which, in, out, n);
}

long renderfastband(const FastRender& f, FastIsa isa, Bitmap& bm, int step, int cols, int row,
                    int count) {
#ifdef ORVIK_FAST_AVX2
  if (isa == FastIsa::avx2) return avx2::band(f, bm, step, cols, row, count);
#endif
  return baseline::band(f, bm, step, cols, row, count);
}

}  // namespace orvik
