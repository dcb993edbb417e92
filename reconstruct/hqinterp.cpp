#include "reconstruct/hqinterp.h"

#include <vector>

#include "image/parallel.h"
#include "reconstruct/hqinterptile.h"

namespace orvik {
namespace {

// The working buffers of one worker.
struct Scratch {
  std::vector<hq::i32> ints = std::vector<hq::i32>(std::size_t(6) * hq::bufcells);
  std::vector<float> floats = std::vector<float>(std::size_t(4) * hq::bufcells);
  std::vector<hq::i32> column = std::vector<hq::i32>(std::size_t(3) * hq::tileheight);
  hq::Buffers buffers() {
    hq::i32* i = ints.data();
    float* f = floats.data();
    hq::i32* c = column.data();
    constexpr int n = hq::bufcells, h = hq::tileheight;
    return {i,     i + n,     i + 2 * n, i + 3 * n, i + 4 * n, f,         f + n,
            f + 2 * n, f + 3 * n, c,         c + h,     c + 2 * h, i + 5 * n};
  }
};

}  // namespace

bool hqavx2available() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

void hqinterp(int threads, Hqcode code) {
  if (code == Hqcode::automatic) code = hqavx2available() ? Hqcode::avx2 : Hqcode::baseline;
  const auto tile = code == Hqcode::avx2 ? hq::tileavx2 : hq::tilebase;
  // Tiles handed out two at a time to whichever worker is free: on a busy
  // machine a descheduled worker would otherwise hold up a whole chunk.
  parallelblocks(
      0, hq::tilecols * hq::tilerows, 2,
      [tile](int first, int last) {
        // Kept by each worker thread from pass to pass: fresh buffers cost
        // about 4.4 MB of page faults and zeroing every pass. No step reads a
        // buffer cell before writing it in the same tile.
        thread_local Scratch scratch;
        const hq::Buffers b = scratch.buffers();
        for (int t = first; t < last; ++t) tile(b, t);
      },
      threads);
}

}  // namespace orvik
