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
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace orvik {

typedef double v4d __attribute__((vector_size(32)));
typedef std::int16_t v16s __attribute__((vector_size(32)));
typedef std::int8_t v16c __attribute__((vector_size(16)));
typedef std::uint8_t v16u8 __attribute__((vector_size(16)));
typedef std::int64_t v4l __attribute__((vector_size(32)));
typedef std::int32_t v4i __attribute__((vector_size(16)));
typedef std::int16_t v4s __attribute__((vector_size(8)));
typedef std::int16_t v8s __attribute__((vector_size(16)));
// Eight lanes of single precision and of 32-bit integers, for sweeps over
// 10-bit samples whose sums and products stay exact in floats.
typedef float v8f __attribute__((vector_size(32)));
typedef std::int32_t v8i __attribute__((vector_size(32)));
typedef std::uint32_t v8u __attribute__((vector_size(32)));
typedef std::uint16_t v8us __attribute__((vector_size(16)));
typedef std::uint16_t v16us __attribute__((vector_size(32)));
// Four lanes of single precision, and eight bytes: the 16-byte forms of the
// float sweeps, for code built without AVX, where GCC breaks comparisons and
// selections of 32-byte vectors into scalar code.
typedef float v4f __attribute__((vector_size(16)));
typedef std::uint16_t v4us __attribute__((vector_size(8)));
typedef std::int8_t v8c __attribute__((vector_size(8)));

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

ORVIK_VECTOR_INLINE v8f splat8(float v) { return v8f{} + v; }

// roundeven on each float lane: exact for |v| < 2^22 (the sum with 1.5 * 2^23
// keeps no fraction bits).
ORVIK_VECTOR_INLINE v8f roundeven8(v8f v) {
  const v8f shift = splat8(12582912.0f);
  return (v + shift) - shift;
}

ORVIK_VECTOR_INLINE v8f clamp8(v8f v, float low, float high) {
  v = v > splat8(high) ? splat8(high) : v;
  return v < splat8(low) ? splat8(low) : v;
}

// Eight u16 from p (any alignment), widened to 32-bit lanes.
ORVIK_VECTOR_INLINE v8i widen8(const std::uint16_t* p) {
  v8us v;
  __builtin_memcpy(&v, p, sizeof v);
  return __builtin_convertvector(v, v8i);
}

// The u16 at p, p + 2, ..., p + 14 (any alignment) in 32-bit lanes: the low
// halves of the sixteen values read as eight 32-bit words.
ORVIK_VECTOR_INLINE v8i everysecond8(const std::uint16_t* p) {
  v8i v;
  __builtin_memcpy(&v, p, sizeof v);
  return v & 0xffff;
}

// The same for four values, from p .. p + 6.
ORVIK_VECTOR_INLINE v4i everysecond4(const std::uint16_t* p) {
  v4i v;
  __builtin_memcpy(&v, p, sizeof v);
  return v & 0xffff;
}

ORVIK_VECTOR_INLINE bool anylane8(v8i m) {
  v4i low, high;
  __builtin_memcpy(&low, &m, sizeof low);
  __builtin_memcpy(&high, reinterpret_cast<const char*>(&m) + sizeof low, sizeof high);
  const v4i t = low | high;
  return (t[0] | t[1] | t[2] | t[3]) != 0;
}

ORVIK_VECTOR_INLINE bool anylane4(v4i m) { return (m[0] | m[1] | m[2] | m[3]) != 0; }

// The float helpers for lanes of either width (v4f or v8f).
template <class F>
ORVIK_VECTOR_INLINE F splatf(float v) {
  return F{} + v;
}
// roundeven on each float lane: exact for |v| < 2^22 (the sum with 1.5 * 2^23
// keeps no fraction bits).
template <class F>
ORVIK_VECTOR_INLINE F roundevenf(F v) {
  const F shift = splatf<F>(12582912.0f);
  return (v + shift) - shift;
}
template <class F>
ORVIK_VECTOR_INLINE F clampf(F v, float low, float high) {
  v = v > splatf<F>(high) ? splatf<F>(high) : v;
  return v < splatf<F>(low) ? splatf<F>(low) : v;
}

// Whether any lane of a comparison result (lanes 0 or -1) is set, from the
// lanes' sign bits in one instruction instead of a lane-by-lane reduction.
#if defined(__x86_64__)
ORVIK_VECTOR_INLINE bool anymask4(v4i m) {
  __m128 v;
  std::memcpy(&v, &m, sizeof v);
  return _mm_movemask_ps(v) != 0;
}
#else
ORVIK_VECTOR_INLINE bool anymask4(v4i m) { return anylane4(m); }
#endif

}  // namespace orvik
