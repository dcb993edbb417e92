// The vector types of the reconstruction passes (GCC vector extensions), for
// their fast sweeps. Every lane performs the scalar rule's operations in the
// scalar order unless a comment proves otherwise, so a lane gives the scalar
// result bit for bit; each pass's tests compare its sweep with the plain rules.
//
// The sweeps are built for AVX2 and for the baseline (target_clones) and
// chosen at run time. A 32-byte vector passed to a function that is not
// inlined would go one way from an AVX2 clone and be expected another way in
// baseline code, so every function taking or returning these types is
// always_inline (ORVIK_VECTOR_INLINE); GCC's note about the 4.6 ABI change of
// such arguments is silenced here, for every file that includes this one.
#pragma once

#pragma GCC diagnostic ignored "-Wpsabi"

#include <cstdint>

namespace orvik {

typedef double v4d __attribute__((vector_size(32)));
typedef std::int16_t v16s __attribute__((vector_size(32)));
typedef std::int8_t v16c __attribute__((vector_size(16)));
typedef std::uint8_t v16u8 __attribute__((vector_size(16)));
typedef std::int64_t v4l __attribute__((vector_size(32)));
typedef std::int32_t v4i __attribute__((vector_size(16)));
typedef std::int16_t v4s __attribute__((vector_size(8)));
typedef std::int16_t v8s __attribute__((vector_size(16)));

#define ORVIK_VECTOR_INLINE [[gnu::always_inline]] inline
// A sweep built for AVX2 and for the baseline, chosen at run time.
#define ORVIK_VECTOR_CLONES [[gnu::target_clones("avx2", "default")]]

ORVIK_VECTOR_INLINE v4d splat(double v) { return v4d{} + v; }

// roundeven on each lane: exact for |v| < 2^51 (see roundeven.h).
ORVIK_VECTOR_INLINE v4d roundeven4(v4d v) {
  const v4d shift = splat(6755399441055744.0);
  return (v + shift) - shift;
}

ORVIK_VECTOR_INLINE v4d clamp4(v4d v, double low, double high) {
  v = v > splat(high) ? splat(high) : v;
  return v < splat(low) ? splat(low) : v;
}

// Four doubles from p (any alignment).
ORVIK_VECTOR_INLINE v4d at(const double* p) {
  v4d v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

// Four integral doubles in -32768..32767 as 16-bit values at p: the low
// halves of their 32-bit conversions, picked by a shuffle (a direct
// conversion of such narrow vectors compiles to scalar code).
ORVIK_VECTOR_INLINE void store16bits4(std::int16_t* p, v4d v) {
  const v4i wide = __builtin_convertvector(v, v4i);
  v8s halves;
  __builtin_memcpy(&halves, &wide, sizeof halves);
  const v4s narrow = __builtin_shufflevector(halves, halves, 0, 2, 4, 6);
  __builtin_memcpy(p, &narrow, sizeof narrow);
}

// Whether any lane of a comparison result is set.
ORVIK_VECTOR_INLINE bool anylane(v4l m) {
  const v4l t = m | __builtin_shufflevector(m, m, 2, 3, 0, 1);
  return (t | __builtin_shufflevector(t, t, 1, 0, 3, 2))[0] != 0;
}

}  // namespace orvik
