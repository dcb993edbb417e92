#include "colour/histogram.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "image/parallel.h"

namespace orvik {

PreviewCounts previewcounts;

namespace {

std::atomic<bool> vectorcounting{true};

// Counts pixels into the first copy of a worker's tables, the tables'
// addresses and the clipped counts in registers until done() (which adds the
// clipped counts). The ends by the sign bits of v - 1 (v == 0) and 254 - v
// (v == 255), cheaper than comparisons.
class PixelCounter {
 public:
  explicit PixelCounter(CountTables& t)
      : t_(t),
        red_(t.t[0][static_cast<int>(HistogramChannel::red)]),
        green_(t.t[0][static_cast<int>(HistogramChannel::green)]),
        blue_(t.t[0][static_cast<int>(HistogramChannel::blue)]),
        luma_(t.t[0][static_cast<int>(HistogramChannel::luminance)]) {}
  void add(int red, int green, int blue) {
    ++red_[red];
    ++green_[green];
    ++blue_[blue];
    ++luma_[luminanceof(red, green, blue)];
    low_ += unsigned((red - 1) | (green - 1) | (blue - 1)) >> 31;
    high_ += unsigned((254 - red) | (254 - green) | (254 - blue)) >> 31;
  }
  void addclipped(std::uint32_t low, std::uint32_t high) {
    low_ += low;
    high_ += high;
  }
  void done() {
    t_.low += low_;
    t_.high += high_;
    low_ = high_ = 0;
  }

 private:
  CountTables& t_;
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

// Four increments a pixel are the floor. The plain loop stays well above it:
// an increment waits for an earlier one to the same bin still in flight
// (neighbouring pixels share values all the time), and every index costs a
// load of its own. Here sixteen pixels at a time are split into their
// channels by shuffles, with the luminance in 16-bit lanes (at most 65,408)
// and the ends by comparisons; the indices of red, green and blue are taken
// from registers and the luminance's from memory, which balances the
// processor's arithmetic and load ports; and the pixels are counted by turns
// into four copies of the tables, added up at the end, so that only every
// fourth pixel can wait on another (CountTables). Measured (histogram_bench)
// about a third faster than one set of tables with byte loads.
static_assert(CountTables::copies == 4, "the macro below names each copy");

// Sixteen pixels' channels, one byte a pixel in each of red, green, blue and
// luminance, with the ends' masks.
struct Split {
  __m128i red, green, blue, luma;
  unsigned low, high;
};

ORVIK_COUNT_TARGET inline Split splitpixels(const std::uint8_t* px) {
  const __m128i b0 = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i b1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
  const __m128i b2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
  const __m128i g0 = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i g1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1);
  const __m128i g2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
  const __m128i r0 = _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i r1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1);
  const __m128i r2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15);
  const __m128i zero = _mm_setzero_si128(), none = _mm_set1_epi8(-1);
  const __m128i wr = _mm_set1_epi16(54), wg = _mm_set1_epi16(183), wb = _mm_set1_epi16(19), half = _mm_set1_epi16(128);
  const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px));
  const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + 16));
  const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + 32));
  Split s;
  s.blue = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, b0), _mm_shuffle_epi8(v1, b1)), _mm_shuffle_epi8(v2, b2));
  s.green = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, g0), _mm_shuffle_epi8(v1, g1)), _mm_shuffle_epi8(v2, g2));
  s.red = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, r0), _mm_shuffle_epi8(v1, r1)), _mm_shuffle_epi8(v2, r2));
  auto weighted = [&](__m128i r, __m128i g, __m128i b) {
    const __m128i w = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(r, wr), _mm_mullo_epi16(g, wg)),
                                    _mm_add_epi16(_mm_mullo_epi16(b, wb), half));
    return _mm_srli_epi16(w, 8);
  };
  s.luma = _mm_packus_epi16(
      weighted(_mm_unpacklo_epi8(s.red, zero), _mm_unpacklo_epi8(s.green, zero), _mm_unpacklo_epi8(s.blue, zero)),
      weighted(_mm_unpackhi_epi8(s.red, zero), _mm_unpackhi_epi8(s.green, zero), _mm_unpackhi_epi8(s.blue, zero)));
  const __m128i low = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(s.red, zero), _mm_cmpeq_epi8(s.green, zero)),
                                   _mm_cmpeq_epi8(s.blue, zero));
  const __m128i high = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(s.red, none), _mm_cmpeq_epi8(s.green, none)),
                                    _mm_cmpeq_epi8(s.blue, none));
  s.low = unsigned(_mm_popcnt_u32(unsigned(_mm_movemask_epi8(low))));
  s.high = unsigned(_mm_popcnt_u32(unsigned(_mm_movemask_epi8(high))));
  return s;
}

// Eight pixels' values of one channel, the lowest byte first, by turns into
// the copies (a macro: the compiler's code for a loop or template of this
// measured up to twice as slow).
#define ORVIK_COUNT_EIGHT(channel, word)      \
  do {                                        \
    const std::uint64_t w = (word);           \
    ++c.t[0][channel][w & 255];               \
    ++c.t[1][channel][w >> 8 & 255];          \
    ++c.t[2][channel][w >> 16 & 255];         \
    ++c.t[3][channel][w >> 24 & 255];         \
    ++c.t[0][channel][w >> 32 & 255];         \
    ++c.t[1][channel][w >> 40 & 255];         \
    ++c.t[2][channel][w >> 48 & 255];         \
    ++c.t[3][channel][w >> 56];               \
  } while (0)

ORVIK_COUNT_TARGET void countvector(PixelCounter& t, const std::uint8_t* px, int n, CountTables& c) {
  constexpr int red = int(HistogramChannel::red), green = int(HistogramChannel::green);
  constexpr int blue = int(HistogramChannel::blue), luma = int(HistogramChannel::luminance);
  std::uint32_t low = 0, high = 0;
  int x = 0;
  for (; x + 16 <= n; x += 16, px += 48) {
    const Split s = splitpixels(px);
    low += s.low;
    high += s.high;
    alignas(16) std::uint8_t lumas[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lumas), s.luma);
    ORVIK_COUNT_EIGHT(red, std::uint64_t(_mm_cvtsi128_si64(s.red)));
    ORVIK_COUNT_EIGHT(green, std::uint64_t(_mm_cvtsi128_si64(s.green)));
    ORVIK_COUNT_EIGHT(blue, std::uint64_t(_mm_cvtsi128_si64(s.blue)));
    ORVIK_COUNT_EIGHT(red, std::uint64_t(_mm_extract_epi64(s.red, 1)));
    ORVIK_COUNT_EIGHT(green, std::uint64_t(_mm_extract_epi64(s.green, 1)));
    ORVIK_COUNT_EIGHT(blue, std::uint64_t(_mm_extract_epi64(s.blue, 1)));
#pragma GCC unroll 16
    for (int k = 0; k < 16; ++k) ++c.t[k % CountTables::copies][luma][lumas[k]];
  }
  t.addclipped(low, high);
  countscalar(t, px, n - x);
}
#undef ORVIK_COUNT_EIGHT

bool vectorcountingrunshere() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"); }
#else
void countvector(PixelCounter& t, const std::uint8_t* px, int n, CountTables&) { countscalar(t, px, n); }
bool vectorcountingrunshere() { return false; }
#endif

}  // namespace

void usevectorcounting(bool on) { vectorcounting.store(on); }

namespace {

// Four bins at a time (the compiler leaves these loops scalar otherwise).
typedef std::uint32_t Bins __attribute__((vector_size(16)));
Bins loadbins(const std::uint32_t* p) {
  Bins v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

void CountTables::addto(Histogram& h) const {
  static_assert(copies == 4, "the sum names each copy");
  for (int ch = 0; ch < 4; ++ch) {
    std::uint32_t* to = h.counts[ch].data();
    for (int v = 0; v < 256; v += 4) {
      const Bins sum = loadbins(to + v) + loadbins(t[0][ch] + v) + loadbins(t[1][ch] + v) +
                       loadbins(t[2][ch] + v) + loadbins(t[3][ch] + v);
      std::memcpy(to + v, &sum, sizeof sum);
    }
  }
  h.clippedlow += low;
  h.clippedhigh += high;
}

void CountTables::clear() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

CountTables& threadcounttables() {
  // Zero before its first use, as thread-local storage starts.
  thread_local CountTables tables{};
  return tables;
}

void countrows(const Bitmap& bm, int first, int last, CountTables& t) {
  static const bool runs = vectorcountingrunshere();
  PixelCounter counter(t);
  if (runs && vectorcounting.load()) {
    // Rows are packed, so the band is one run of pixels.
    if (last > first) countvector(counter, bm.row(first), bm.width * (last - first), t);
  } else {
    for (int y = first; y < last; ++y) countscalar(counter, bm.row(y), bm.width);
  }
  counter.done();
}

void countrows(const Bitmap& bm, int first, int last, Histogram& h) {
  if (last <= first) return;  // nothing to count: spare clearing and folding the tables
  CountTables t{};
  countrows(bm, first, last, t);
  t.addto(h);
  h.pixels += std::uint32_t(bm.width) * std::uint32_t(last - first);
}

void addcounts(Histogram& to, const Histogram& part) {
  for (int c = 0; c < 4; ++c)
    for (int v = 0; v < 256; v += 4) {
      const Bins sum = loadbins(to.counts[c].data() + v) + loadbins(part.counts[c].data() + v);
      std::memcpy(to.counts[c].data() + v, &sum, sizeof sum);
    }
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
