#include "colour/renderfast.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "image/planes.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

FastRender::FastRender(const Renderer& r) : exact(r) {
  usable = !r.canfault();
  if (!usable) return;
  for (int ch = 0; ch < 3; ++ch) linear[ch] = r.lineartable(ch);
  const double e = 0x1p-53, margin = 1.01;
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
  // Bounds this large (only under white levels of a few units) leave
  // nothing to decide: every pixel through renderpixel.
  if (elin > 1e-3) usable = false;
  cubeedge = std::cbrt(0.008856);
  replaced = (0.0001 - 0.13793103448275862) / 7.787;
  if (usable) buildthresholds(r);
}

namespace {

// A float at least x.
float floatup(double x) {
  const float f = float(x);
  return f < x ? std::nextafter(f, HUGE_VALF) : f;
}

}  // namespace

// Step 6: the boundaries of the byte as a function of the linear value c, on
// renderpixel's own slope and exponent, in long double, and the buckets.
void FastRender::buildthresholds(const Renderer& r) {
  const double u = 0x1p-24, e = 0x1p-53;
  const long double inv = 1.0 / r.gamma, slope = r.slope, kn = knee;
  const double sigma = 270 * ((2 + 3 * 3.24 * double(inv)) * e + 4 * e) / (0.99 * 14.5 * double(inv));
  if (!(inv > 0) || !(slope > 0) || !(sigma <= 0.5 * u)) {
    usable = false;
    return;
  }
  window = floatup(1.01 * elin + 3.5 * u);
  kneef = float(knee);
  slope255 = float(255 * r.slope);
  linearconst = float(1.01 * std::fabs(255 * r.slope) * elin + 0x1p-30);
  linearrel = float(6 * u);
  // The table depends on the gamma, the slope and the window alone, and
  // building it (some 500 long double powers) costs about as much as a
  // step-8 preview's pixels: each thread keeps the last one it built.
  struct Built {
    double gamma = 0, slope = 0;
    float window = 0;
    std::vector<std::uint64_t> bucket;
  };
  thread_local Built last;
  if (!last.bucket.empty() && last.gamma == r.gamma && last.slope == r.slope && last.window == window) {
    bucket = last.bucket;
    return;
  }
  // The straight segment's boundaries are not in the table (its bytes come
  // from y's bound), and below the knee the table's bytes are never used.
  std::vector<long double> events{kn};
  for (int k = 1; k <= 255; ++k) {
    const long double curve = std::pow(((k - 0.5L) / 255 + 0.055L) / 1.055L, 1 / inv);
    if (curve > kn && curve < 1) events.push_back(curve);
  }
  std::sort(events.begin(), events.end());
  const auto realbyte = [&](long double c) {
    const long double y = c <= kn ? 255 * slope * c : c >= 1 ? 255 : 255 * (1.055L * std::pow(c, inv) - 0.055L);
    return int(std::floor(std::clamp(y, 0.0L, 255.0L) + 0.5L));
  };
  // bytes[j]: the byte between events j - 1 and j.
  std::vector<int> bytes(events.size() + 1);
  bytes[0] = realbyte(events.front() - 1);
  for (std::size_t j = 1; j < events.size(); ++j) bytes[j] = realbyte((events[j - 1] + events[j]) / 2);
  bytes.back() = realbyte(events.back() + 1);
  const long double wide = window + 4 * u, inf = std::numeric_limits<long double>::infinity();
  // The entry of the linear values [lo, hi), widened: the one boundary in it
  // and the bytes on either side, or NaN where several lie in it.
  const auto entry = [&](long double lo, long double hi) {
    const std::size_t first = std::lower_bound(events.begin(), events.end(), lo - wide) - events.begin();
    const std::size_t last = std::upper_bound(events.begin(), events.end(), hi + wide) - events.begin();
    float theta = std::numeric_limits<float>::quiet_NaN();
    std::uint32_t pair = 0;
    if (last == first) {
      theta = HUGE_VALF;
      pair = bytes[first] | bytes[first] << 8;
    } else if (last == first + 1) {
      theta = float(events[first]);
      pair = bytes[first] | bytes[first + 1] << 8;
    }
    std::uint32_t bits;
    std::memcpy(&bits, &theta, 4);
    return bits | std::uint64_t(pair) << 32;
  };
  bucket.resize(buckets + 1);
  for (int i = 0; i <= buckets; ++i) {
    const long double lo = i == 0 ? -inf : (long double)i / buckets;
    const long double hi = i == buckets ? inf : (long double)(i + 1) / buckets;
    bucket[i] = entry(lo, hi);
    if (i == 0 || !std::isnan(threshold(i))) continue;
    // Several boundaries: the entry points to sub-buckets of its own (the
    // last one of the last bucket reaching to +inf), found the same way.
    const std::size_t base = bucket.size();
    bucket[i] |= std::uint64_t(base) << 32;
    for (int k = 0; k < subbuckets; ++k) {
      const long double sublo = lo + (long double)k / (buckets * subbuckets);
      const long double subhi = i == buckets && k == subbuckets - 1 ? inf : sublo + 1.0L / (buckets * subbuckets);
      bucket.push_back(entry(sublo, subhi));
    }
  }
  last = {r.gamma, r.slope, window, bucket};
}

float FastRender::threshold(int i) const {
  const std::uint32_t bits = std::uint32_t(bucket[i]);
  float theta;
  std::memcpy(&theta, &bits, 4);
  return theta;
}

bool FastRender::tablebyte(float cf, int& byte) const {
  const float scaled = std::min(cf, 2.0f) * buckets;
  int index = std::clamp(int(scaled), 0, buckets);
  if (index > 0 && std::isnan(threshold(index)))
    index = bytepair(index) + std::clamp(int((scaled - float(index)) * subbuckets), 0, subbuckets - 1);
  const float theta = threshold(index);
  if (!(std::fabs(cf - theta) > window)) return false;
  byte = cf > theta ? bytepair(index) >> 8 : bytepair(index) & 255;
  return true;
}

namespace {

unsigned dispatch(const FastRender& f, Isa isa, const std::uint16_t* red, const std::uint16_t* green,
                  const std::uint16_t* blue, std::uint8_t out[3][8], FastProbe* probe) {
#ifdef ORVIK_FAST_AVX2
  if (isa == Isa::avx2) return avx2::fastpixels(f, red, green, blue, out, probe);
#endif
  return baseline::fastpixels(f, red, green, blue, out, probe);
}

}  // namespace

unsigned fastpixels(const FastRender& f, Isa isa, const std::uint16_t red[8],
                    const std::uint16_t green[8], const std::uint16_t blue[8], std::uint8_t out[3][8]) {
  return dispatch(f, isa, red, green, blue, out, nullptr);
}

unsigned fastprobe(const FastRender& f, Isa isa, const std::uint16_t red[8],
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

void fastinvcbrt(Isa isa, const float* in, float* out, int n) {
#ifdef ORVIK_FAST_AVX2
  if (isa == Isa::avx2) return avx2::invcbrt(in, out, n);
#endif
  baseline::invcbrt(in, out, n);
}

long renderfastband(const FastRender& f, Isa isa, Bitmap& bm, int step, int cols, int row,
                    int count) {
#ifdef ORVIK_FAST_AVX2
  if (isa == Isa::avx2) return avx2::band(f, bm, step, cols, row, count);
#endif
  return baseline::band(f, bm, step, cols, row, count);
}

}  // namespace orvik
