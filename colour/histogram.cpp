#include "colour/histogram.h"

#include <algorithm>
#include <atomic>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "image/parallel.h"

namespace orvik {

PreviewCounts previewcounts;

namespace {

std::atomic<bool> vectorcounting{true};

// Counts pixels into a histogram, the tables' addresses and the clipped
// counts in registers until done() (which adds the clipped counts; pixels
// is the caller's). The ends by the sign bits of v - 1 (v == 0) and
// 254 - v (v == 255), cheaper than comparisons.
class PixelCounter {
 public:
  explicit PixelCounter(Histogram& h)
      : h_(h),
        red_(h.counts[static_cast<int>(HistogramChannel::red)].data()),
        green_(h.counts[static_cast<int>(HistogramChannel::green)].data()),
        blue_(h.counts[static_cast<int>(HistogramChannel::blue)].data()),
        luma_(h.counts[static_cast<int>(HistogramChannel::luminance)].data()) {}
  void add(int red, int green, int blue) {
    ++red_[red];
    ++green_[green];
    ++blue_[blue];
    ++luma_[luminanceof(red, green, blue)];
    low_ += unsigned((red - 1) | (green - 1) | (blue - 1)) >> 31;
    high_ += unsigned((254 - red) | (254 - green) | (254 - blue)) >> 31;
  }
  void addluma(int luma) { ++luma_[luma]; }
  void addrgb(int red, int green, int blue) {
    ++red_[red];
    ++green_[green];
    ++blue_[blue];
  }
  void addclipped(std::uint32_t low, std::uint32_t high) {
    low_ += low;
    high_ += high;
  }
  void done() {
    h_.clippedlow += low_;
    h_.clippedhigh += high_;
    low_ = high_ = 0;
  }

 private:
  Histogram& h_;
  std::uint32_t* red_;
  std::uint32_t* green_;
  std::uint32_t* blue_;
  std::uint32_t* luma_;
  std::uint32_t low_ = 0, high_ = 0;
};

void countscalar(PixelCounter& t, const std::uint8_t* px, int n) {
  for (int x = 0; x < n; ++x, px += 3) t.add(px[2], px[1], px[0]);
}

#if defined(__x86_64__)
#define ORVIK_COUNT_TARGET __attribute__((target("avx2,popcnt")))

// Four increments a pixel are the floor (the stores); the luminance and the
// clipped tests, a third of the scalar loop's time, are done here sixteen
// pixels at a time: the bytes split into their channels by shuffles, the
// luminance in 16-bit lanes (at most 65,408), the ends by comparisons.
ORVIK_COUNT_TARGET void countvector(PixelCounter& t, const std::uint8_t* px, int n) {
  const __m128i none = _mm_set1_epi8(-1);
  const __m128i b0 = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i b1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
  const __m128i b2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
  const __m128i g0 = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i g1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1);
  const __m128i g2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
  const __m128i r0 = _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i r1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1);
  const __m128i r2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15);
  const __m128i zero = _mm_setzero_si128();
  const __m128i wr = _mm_set1_epi16(54), wg = _mm_set1_epi16(183), wb = _mm_set1_epi16(19), half = _mm_set1_epi16(128);
  alignas(16) std::uint8_t luma[16];
  int x = 0;
  for (; x + 16 <= n; x += 16, px += 48) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + 16));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + 32));
    const __m128i b = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, b0), _mm_shuffle_epi8(v1, b1)), _mm_shuffle_epi8(v2, b2));
    const __m128i g = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, g0), _mm_shuffle_epi8(v1, g1)), _mm_shuffle_epi8(v2, g2));
    const __m128i r = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, r0), _mm_shuffle_epi8(v1, r1)), _mm_shuffle_epi8(v2, r2));
    auto weighted = [&](__m128i (*unpack)(__m128i, __m128i)) {
      const __m128i s = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(unpack(r, zero), wr), _mm_mullo_epi16(unpack(g, zero), wg)),
                                      _mm_add_epi16(_mm_mullo_epi16(unpack(b, zero), wb), half));
      return _mm_srli_epi16(s, 8);
    };
    _mm_store_si128(reinterpret_cast<__m128i*>(luma),
                    _mm_packus_epi16(weighted([](__m128i a, __m128i z) { return _mm_unpacklo_epi8(a, z); }),
                                     weighted([](__m128i a, __m128i z) { return _mm_unpackhi_epi8(a, z); })));
    const __m128i low = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(r, zero), _mm_cmpeq_epi8(g, zero)), _mm_cmpeq_epi8(b, zero));
    const __m128i high = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(r, none), _mm_cmpeq_epi8(g, none)), _mm_cmpeq_epi8(b, none));
    t.addclipped(unsigned(_mm_popcnt_u32(unsigned(_mm_movemask_epi8(low)))),
                 unsigned(_mm_popcnt_u32(unsigned(_mm_movemask_epi8(high)))));
    for (int k = 0; k < 16; ++k) {
      t.addrgb(px[3 * k + 2], px[3 * k + 1], px[3 * k]);
      t.addluma(luma[k]);
    }
  }
  countscalar(t, px, n - x);
}

bool vectorcountingrunshere() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"); }
#else
void countvector(PixelCounter& t, const std::uint8_t* px, int n) { countscalar(t, px, n); }
bool vectorcountingrunshere() { return false; }
#endif

}  // namespace

void usevectorcounting(bool on) { vectorcounting.store(on); }

void countrows(const Bitmap& bm, int first, int last, Histogram& h) {
  static const bool runs = vectorcountingrunshere();
  const bool vector = runs && vectorcounting.load();
  PixelCounter t(h);
  for (int y = first; y < last; ++y) {
    if (vector)
      countvector(t, bm.row(y), bm.width);
    else
      countscalar(t, bm.row(y), bm.width);
  }
  t.done();
  h.pixels += std::uint32_t(bm.width) * std::uint32_t(std::max(0, last - first));
}

void addcounts(Histogram& to, const Histogram& part) {
  for (int c = 0; c < 4; ++c)
    for (int v = 0; v < 256; ++v) to.counts[c][v] += part.counts[c][v];
  to.clippedlow += part.clippedlow;
  to.clippedhigh += part.clippedhigh;
  to.pixels += part.pixels;
}

// On one worker: counting a whole preview costs well under a tenth of
// rendering it on one core, less than waking workers for it. The renders that count
// as they draw (renderview with counts) do it band by band on their own
// workers instead.
Histogram histogramof(const Bitmap& bm) {
  Histogram h;
  countrows(bm, 0, bm.height, h);
  return h;
}

}  // namespace orvik
