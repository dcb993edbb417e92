#include "colour/histogram.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "image/parallel.h"

namespace orvik {

PreviewCounts previewcounts;

namespace {

std::atomic<Isa> countingkernel{Isa::automatic};

// Counts pixels into the first copy of a worker's tables, the tables'
// addresses and the clipped counts in registers until done() (which adds the
// clipped counts). The ends by the sign bits of v - 1 (v == 0) and 254 - v
// (v == 255), cheaper than comparisons.
class PixelCounter {
 public:
  template <class Tables>
  explicit PixelCounter(Tables& t)
      : lowto_(t.low),
        highto_(t.high),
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
    lowto_ += low_;
    highto_ += high_;
    low_ = high_ = 0;
  }

 private:
  std::uint32_t &lowto_, &highto_;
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

// Inlined into each build of the kernel: called, its result goes through memory.
ORVIK_COUNT_TARGET inline __attribute__((always_inline)) Split splitpixels(const std::uint8_t* px) {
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
// measured up to twice as slow), or all into the one copy of a row.
#define ORVIK_COUNT_BIN(copy, channel, v) (++c.t[(copy) % Tables::copies][channel][v])
#define ORVIK_COUNT_EIGHT(channel, word)       \
  do {                                         \
    const std::uint64_t w = (word);            \
    ORVIK_COUNT_BIN(0, channel, w & 255);       \
    ORVIK_COUNT_BIN(1, channel, w >> 8 & 255);  \
    ORVIK_COUNT_BIN(2, channel, w >> 16 & 255); \
    ORVIK_COUNT_BIN(3, channel, w >> 24 & 255); \
    ORVIK_COUNT_BIN(0, channel, w >> 32 & 255); \
    ORVIK_COUNT_BIN(1, channel, w >> 40 & 255); \
    ORVIK_COUNT_BIN(2, channel, w >> 48 & 255); \
    ORVIK_COUNT_BIN(3, channel, w >> 56);       \
  } while (0)

template <class Tables>
ORVIK_COUNT_TARGET void countvector(PixelCounter& t, const std::uint8_t* px, int n, Tables& c) {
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
    for (int k = 0; k < 16; ++k) ORVIK_COUNT_BIN(k % 4, luma, lumas[k]);
  }
  t.addclipped(low, high);
  countscalar(t, px, n - x);
}
#undef ORVIK_COUNT_EIGHT
#undef ORVIK_COUNT_BIN
#else
template <class Tables>
void countvector(PixelCounter& t, const std::uint8_t* px, int n, Tables&) {
  countscalar(t, px, n);
}
#endif

// Rows first .. last - 1 into tables of any number of copies: the build the
// choice names, AVX2 (every processor with it has popcnt) where it runs,
// else the plain loop.
template <class Tables>
void counttables(const Bitmap& bm, int first, int last, Tables& to) {
  PixelCounter counter(to);
  if (isafor(countingkernel.load()) == Isa::avx2) {
    // Rows are packed, so the band is one run of pixels.
    if (last > first) countvector(counter, bm.row(first), bm.width * (last - first), to);
  } else {
    for (int y = first; y < last; ++y) countscalar(counter, bm.row(y), bm.width);
  }
  counter.done();
}

}  // namespace

void usecountingkernel(Isa k) { countingkernel.store(k); }

namespace {

// Four bins at a time (the compiler leaves these loops scalar otherwise).
typedef std::uint32_t Bins __attribute__((vector_size(16)));
Bins loadbins(const std::uint32_t* p) {
  Bins v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Adds the copies of each channel's bins in t to to[channel].
void addcopies(const CountTables& t, std::uint32_t* const (&to)[4]) {
  static_assert(CountTables::copies == 4, "the sum names each copy");
  for (int ch = 0; ch < 4; ++ch)
    for (int v = 0; v < 256; v += 4) {
      const Bins sum = loadbins(to[ch] + v) + loadbins(t.t[0][ch] + v) + loadbins(t.t[1][ch] + v) +
                       loadbins(t.t[2][ch] + v) + loadbins(t.t[3][ch] + v);
      std::memcpy(to[ch] + v, &sum, sizeof sum);
    }
}

}  // namespace

void CountTables::addto(Histogram& h) const {
  addcopies(*this, {h.counts[0].data(), h.counts[1].data(), h.counts[2].data(), h.counts[3].data()});
  h.clippedlow += low;
  h.clippedhigh += high;
}

void CountTables::clear() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

// A chunk's tables and its row, which the other chunks read at the end: on
// lines of their own, apart from the tables.
struct SweepCounts::Slot {
  CountTables tables{};
  CountRow row{};
  std::uint64_t taken = 0;     // the sweep that last took the tables
  bool dirty = false;          // counted into since their last fold
  std::uint64_t rowsweep = 0;  // the sweep whose counts the row holds
};

namespace {

// The slots live as long as the program; one sweep at a time uses them.
std::mutex sweepcounting;
std::vector<std::unique_ptr<SweepCounts::Slot>>& sweepslots() {
  static std::vector<std::unique_ptr<SweepCounts::Slot>> slots;
  return slots;
}
std::uint64_t sweeps = 0;

}  // namespace

SweepCounts::SweepCounts(int chunks) : chunks_(std::max(chunks, 1)) {
  sweepcounting.lock();
  auto& slots = sweepslots();
  while (int(slots.size()) < chunks_) slots.push_back(std::make_unique<Slot>());
  sweep_ = ++sweeps;
}

SweepCounts::~SweepCounts() { sweepcounting.unlock(); }

void SweepCounts::prefetch(int chunk) const {
  const CountRow& row = sweepslots()[std::size_t(chunk)]->row;
  for (std::size_t at = 0; at < sizeof row; at += 64) __builtin_prefetch(reinterpret_cast<const char*>(&row) + at, 1);
}

CountTables& SweepCounts::tables(int chunk) {
  Slot& s = *sweepslots()[std::size_t(chunk)];
  // Folding zeroes them; only a sweep left unfinished (by an exception)
  // leaves them dirty.
  if (s.dirty && s.taken != sweep_) s.tables.clear();
  s.taken = sweep_;
  s.dirty = true;
  return s.tables;
}

CountRow& SweepCounts::row(int chunk) {
  Slot& s = *sweepslots()[std::size_t(chunk)];
  if (s.rowsweep != sweep_) {
    s.row = CountRow{};
    s.rowsweep = sweep_;
  }
  return s.row;
}

void SweepCounts::fold(int chunk) {
  Slot& s = *sweepslots()[std::size_t(chunk)];
  if (!s.dirty || s.taken != sweep_) return;
  CountRow& r = row(chunk);
  addcopies(s.tables, {r.t[0][0], r.t[0][1], r.t[0][2], r.t[0][3]});
  r.low += s.tables.low;
  r.high += s.tables.high;
  s.tables.clear();
  s.dirty = false;
}

void SweepCounts::sum(int range, Histogram& h) const {
  const auto& slots = sweepslots();
  if (range == ranges - 1) {
    h.clippedlow = h.clippedhigh = 0;
    for (int c = 0; c < chunks_; ++c) {
      const Slot& s = *slots[std::size_t(c)];
      if (s.rowsweep != sweep_) continue;
      h.clippedlow += s.row.low;
      h.clippedhigh += s.row.high;
    }
    return;
  }
  static_assert(256 % rangevalues == 0 && rangevalues % 16 == 0, "a range is whole lines inside one channel");
  const int ch = range * rangevalues / 256, from = range * rangevalues % 256;
  // Every chunk's part of the range is asked for at once, rather than one
  // chunk's after another's: they come from as many other cores.
  for (int c = 0; c < chunks_; ++c) {
    const Slot& s = *slots[std::size_t(c)];
    if (s.rowsweep != sweep_) continue;
    for (int v = 0; v < rangevalues; v += 16) __builtin_prefetch(s.row.t[0][ch] + from + v);
  }
  alignas(16) std::uint32_t total[rangevalues] = {};
  for (int c = 0; c < chunks_; ++c) {
    const Slot& s = *slots[std::size_t(c)];
    if (s.rowsweep != sweep_) continue;
    for (int v = 0; v < rangevalues; v += 4) {
      const Bins sum = loadbins(total + v) + loadbins(s.row.t[0][ch] + from + v);
      std::memcpy(total + v, &sum, sizeof sum);
    }
  }
  std::memcpy(h.counts[std::size_t(ch)].data() + from, total, sizeof total);
}

void countrows(const Bitmap& bm, int first, int last, CountTables& t) { counttables(bm, first, last, t); }

void countrows(const Bitmap& bm, int first, int last, CountRow& row) { counttables(bm, first, last, row); }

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
