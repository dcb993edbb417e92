// The filtered single-precision path of renderpixel: eight pixels at a time in
// float vectors, with an error bound carried alongside. Wherever the bound
// leaves a branch of the pipeline (the L* tests, the replacement of
// non-positive values, the knee) or a rounding to a byte undecided, the pixel is
// recomputed by renderpixel itself. The bytes therefore equal renderpixel's for
// every input; colour/renderfastkernel.inc proves the bound.
//
// The kernel is built twice from one source: for the baseline instruction set
// (SSE2 on x86-64, NEON on AArch64) and, on x86-64, for AVX2, taken at run time
// where the processor has it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "colour/render.h"
#include "image/bitmap.h"
#include "image/isa.h"

namespace orvik {

// The kernel's entry points take the build to run (image/isa.h): avx2, or
// baseline for any other value; callers resolve it once, with
// isafor(Isa::automatic), and never pass avx2 where it does not run.

// Bound on the relative error of the kernel's float guess of t^(-1/3) for
// float t in [2^-7, 2^15] (checked for every such float by the tests).
inline constexpr double invcbrtbound = 0x1p-22;

// The per-render constants of the kernel, derived from one Renderer (see
// renderfastkernel.inc for what each bounds).
struct FastRender {
  static constexpr int tablesize = Renderer::tablesize;

  explicit FastRender(const Renderer& r);

  const Renderer& exact;  // for the pixels the filter sends back
  // False for a white level or gamma of 0: renderpixel must fault where it would.
  bool usable = false;

  const double* linear[3] = {};  // the Renderer's input tables, by channel index
  double reciprocal[3] = {};     // of 95.047, 100, 108.883
  double xlimit[3] = {};         // largest X, Y, Z whose t is not above 0.008856
  double black116 = 0, sata = 0, satb = 0;
  double eg = 0, egband = 0;     // E_g, and E_g widened for the cube's edge
  double elin = 0;               // E_lin
  double cubeedge = 0;
  double replaced = 0;           // labtoxyz's value for f <= 0
  // The byte as a function of the linear value, by buckets of it (step 6).
  static constexpr int buckets = 2048;   // [i, i + 1) / buckets; the last [1, inf)
  // Per bucket, one entry: in the low half the float of its one boundary
  // (+inf for none, NaN for several), in the high half the byte below | the
  // byte above << 8, so that one 64-bit load fetches both. An entry with
  // several boundaries (but the first's) holds instead the index of its
  // subbuckets entries, each for 1 / subbuckets of it, beyond the buckets.
  static constexpr int subbuckets = 64;
  std::vector<std::uint64_t> bucket;
  float threshold(int i) const;
  int bytepair(int i) const { return int(bucket[i] >> 32); }
  // The byte the table gives a linear value cf, as the kernel finds it; false
  // where it leaves cf undecided.
  bool tablebyte(float cf, int& byte) const;
  float window = 0;                      // distance from a boundary that decides a byte
  float kneef = 0;                       // the knee as a float
  float slope255 = 0;                    // 255 * gamlin
  float linearconst = 0, linearrel = 0;  // E_y on the straight segment: const + rel |y|

 private:
  void buildthresholds(const Renderer& r);
};

// The bytes and the undecided lanes of eight pixels (site values per channel),
// bytes in the order red, green, blue. Lanes whose bit is set in the result
// were not decided; their bytes are meaningless.
unsigned fastpixels(const FastRender& f, Isa isa, const std::uint16_t red[8],
                    const std::uint16_t green[8], const std::uint16_t blue[8], std::uint8_t out[3][8]);

// Linear R, G, B before encoding of eight pixels, for bench/colour_check.
struct FastProbe {
  double c[3][16];  // within FastRender::elin of renderpixel's (first eight lanes)
};
unsigned fastprobe(const FastRender& f, Isa isa, const std::uint16_t red[8],
                   const std::uint16_t green[8], const std::uint16_t blue[8], std::uint8_t out[3][8],
                   FastProbe& probe);

// renderpixel's bytes for one site with the values the probe's are bounded
// against: the linear R, G, B before encoding and their byte-scale values
// before the limits (on the curve with c above 1 taken as 1: renderpixel gives
// 255 for any such c, as for 1).
struct FastReference {
  double c[3], y[3];
  Colour bytes;
};
FastReference fastreference(const Renderer& r, int red, int green, int blue);

// The kernel's float guess of t^(-1/3) over n values, n a multiple of 8, for
// the tests.
void fastinvcbrt(Isa isa, const float* in, float* out, int n);

// View rows row .. row + count - 1 (count 1..bandrows, all inside the view) of a
// renderview, pixel (col, r) from site (col * step, r * step); undecided pixels
// through renderpixel on scratch registers. Returns how many pixels took that
// path.
inline constexpr int bandrows = 432;
long renderfastband(const FastRender& f, Isa isa, Bitmap& bm, int step, int cols, int row,
                    int count);

}  // namespace orvik
