// Rounding to the nearest integer, halves to even, as std::nearbyint does in
// the default rounding mode, but inline: on baseline x86-64 std::nearbyint is
// a library call, which cost the passes about a third of their time.
#pragma once

namespace orvik {

// Exact for |v| < 2^51: adding 1.5 * 2^52 leaves no fraction bits, so the sum
// is rounded to an integer (halves to even), and the subtraction is exact.
inline double roundeven(double v) {
  constexpr double shift = 6755399441055744.0;  // 1.5 * 2^52
  return (v + shift) - shift;
}

}  // namespace orvik
