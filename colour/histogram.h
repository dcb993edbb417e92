// Counts of a rendered bitmap's values, for the preview window's histogram:
// red, green, blue and luminance, 256 bins each, and the pixels clipped at
// either end. It reads the bitmap only, so it shows what the render drew.
#pragma once

#include <array>
#include <cstdint>

#include "image/bitmap.h"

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

// The calling thread's tables, zeroed while no one counts into them: whoever
// counts into them clears them after adding them up.
CountTables& threadcounttables();

// Adds rows first .. last - 1 of a bitmap to a worker's tables.
void countrows(const Bitmap& bitmap, int first, int last, CountTables& t);

// Lets the counting take its vector path where the processor has it (the
// default) or not, so that tests can compare the two.
void usevectorcounting(bool on);

// The counts the colour preview made of previewbitmap as it rendered it,
// fresh until the preview window takes them; whatever else draws the preview
// leaves them stale, and the window counts the bitmap itself.
struct PreviewCounts {
  Histogram counts;
  bool fresh = false;
};
extern PreviewCounts previewcounts;

}  // namespace orvik
