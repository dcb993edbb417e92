// Counts of a rendered bitmap's values, for the preview window's histogram:
// red, green, blue and luminance, 256 bins each, and the pixels clipped at
// either end. It reads the bitmap only, so it shows what the render drew.
#pragma once

#include <array>
#include <cstdint>

#include "image/bitmap.h"
#include "image/isa.h"

namespace orvik {

enum class HistogramChannel { red, green, blue, luminance };

struct Histogram {
  // counts[channel][value], indexed by HistogramChannel.
  std::array<std::array<std::uint32_t, 256>, 4> counts{};
  std::uint32_t pixels = 0;
  // Pixels with at least one channel at 0 (shadows clipped) and at 255
  // (highlights clipped); a pixel of 0, 0, 255 counts in both.
  std::uint32_t clippedlow = 0, clippedhigh = 0;

  const std::array<std::uint32_t, 256>& of(HistogramChannel c) const { return counts[static_cast<int>(c)]; }
};

// Luminance of a pixel in integers: Rec. 709 weights in 256ths (54, 183, 19,
// summing to 256), rounded; 0..255.
constexpr int luminanceof(int red, int green, int blue) { return (54 * red + 183 * green + 19 * blue + 128) >> 8; }

Histogram histogramof(const Bitmap& bitmap);

// Adds the counts of rows first .. last - 1 of a bitmap to h, and a part
// counted so to another: the renders count band by band as they draw, each
// band into a part of its own.
void countrows(const Bitmap& bitmap, int first, int last, Histogram& h);
void addcounts(Histogram& to, const Histogram& part);

// What one worker counts into while it draws: the counts in four copies,
// taken by turns, so that a pixel seldom waits on the increment before it to
// the same bin (neighbours share values all the time), and the clipped
// counts. Padded so that no two copies of a bin lie a multiple of 4 KB apart,
// which the processor's check of loads against earlier stores confuses.
struct CountTables {
  static constexpr int copies = 4, stride = 256 + 16;
  alignas(64) std::uint32_t t[copies][4][stride];
  std::uint32_t low, high;

  // Adds the copies and the clipped counts to h (its pixels are the caller's).
  void addto(Histogram& h) const;
  void clear();
};

// The counts in one copy, with the clipped counts after them. Slower to
// count into than CountTables, but nothing to add up: for a few rows.
struct CountRow {
  static constexpr int copies = 1;
  alignas(64) std::uint32_t t[copies][4][256];
  std::uint32_t low, high;
};

// Adds rows first .. last - 1 of a bitmap to a worker's tables, or to a row.
void countrows(const Bitmap& bitmap, int first, int last, CountTables& t);
void countrows(const Bitmap& bitmap, int first, int last, CountRow& row);

// The counts of one sweep on several workers, without a lock. Each chunk of
// the sweep counts into tables of its own, kept from sweep to sweep (chunk i
// runs on thread i as a rule, so they stay in that core's cache), and folds
// them into a row of its own; at the end of the sweep, once no chunk will
// count any more, the rows are summed range by range of bins, each range by
// whichever chunk takes it, so the sum runs on all workers at once. Fifteen
// workers adding their tables in turn under a lock took some 25 us, a fifth
// of a step-8 preview's render there.
class SweepCounts {
 public:
  // Bins summed as one range: four cache lines of each chunk's row; the
  // last range holds the clipped counts.
  static constexpr int rangevalues = 64;
  static constexpr int ranges = 4 * 256 / rangevalues + 1;

  // Holds the tables of `chunks` chunks for one sweep; a second sweep waits.
  explicit SweepCounts(int chunks);
  ~SweepCounts();
  SweepCounts(const SweepCounts&) = delete;
  SweepCounts& operator=(const SweepCounts&) = delete;

  // Asks for the chunk's row to be brought to its core for writing: the
  // others read it at the end of the sweep before, and fetching it back
  // costs more than a fold.
  void prefetch(int chunk) const;
  // The chunk's tables and its row, zeroed at their first use in this sweep.
  CountTables& tables(int chunk);
  CountRow& row(int chunk);
  // Adds the chunk's tables, if it took them since the last fold, to its row
  // and zeroes them.
  void fold(int chunk);
  // Sets range `range` of h's bins (and, in the last range, its clipped
  // counts) to the sum of the rows of this sweep.
  void sum(int range, Histogram& h) const;

  struct Slot;  // a chunk's tables and row, kept between sweeps

 private:
  int chunks_;
  std::uint64_t sweep_;
};

// The counting kernel (image/isa.h): the vector build where the processor
// runs it (automatic, the default, or avx2) or the plain one (plain or
// baseline: it has no other build), so that tests can compare the two.
void usecountingkernel(Isa k);

// The counts the colour preview made of previewbitmap as it rendered it,
// fresh until the preview window takes them; whatever else draws the preview
// leaves them stale, and the window counts the bitmap itself.
struct PreviewCounts {
  Histogram counts;
  bool fresh = false;
};
extern PreviewCounts previewcounts;

}  // namespace orvik
