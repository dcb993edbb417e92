#include "reconstruct/hqinterp.h"

#include <vector>

#include "image/parallel.h"
#include "reconstruct/hqinterptile.h"

namespace orvik {
namespace {

// The working buffers of one worker.
struct Scratch {
  static constexpr std::size_t cells(hq::Ring r) { return std::size_t(r.slots()) * hq::col; }
  std::vector<hq::i32> ints = std::vector<hq::i32>(
      cells(hq::mring) + 2 * cells(hq::nring) + cells(hq::kring) + cells(hq::k2ring) +
      cells(hq::dbring));
  std::vector<std::uint16_t> channels = std::vector<std::uint16_t>(std::size_t(3) * hq::tileheight);
  std::vector<float> floats =
      std::vector<float>(2 * cells(hq::sring) + 2 * cells(hq::wring));
  hq::Buffers buffers() {
    hq::i32* i = ints.data();
    float* f = floats.data();
    const auto take = [](auto*& p, std::size_t n) {
      auto* q = p;
      p += n;
      return q;
    };
    hq::Buffers b;
    b.m = take(i, cells(hq::mring));
    b.nh = take(i, cells(hq::nring));
    b.nv = take(i, cells(hq::nring));
    b.k = take(i, cells(hq::kring));
    b.k2 = take(i, cells(hq::k2ring));
    b.db = take(i, cells(hq::dbring));
    b.red = channels.data();
    b.green = b.red + hq::tileheight;
    b.blue = b.green + hq::tileheight;
    b.sh = take(f, cells(hq::sring));
    b.sv = take(f, cells(hq::sring));
    b.wh = take(f, cells(hq::wring));
    b.he = take(f, cells(hq::wring));
    return b;
  }
};

}  // namespace

// The width of the tiles for `workers` workers. The margin columns a tile
// works out for its neighbours' sake cost about 15 % of the early steps at
// the narrowest width: one worker takes the image as one tile; two take four
// tiles, so that one descheduled worker on a busy machine holds up no more
// than a quarter; more take 12 tiles, which leave no worker of fifteen more
// than one, and four workers three. Any width gives the same bytes: each
// site's result depends on the mosaic around it only.
int stripwidth(int workers) {
  return workers <= 1 ? imgwidth : workers == 2 ? imgwidth / 4 : hq::tilewidth;
}

void hqinterp(int threads, Isa code) {
  const auto tile = isafor(code) == Isa::avx2 ? hq::tileavx2 : hq::tilebase;
  const int width = stripwidth(threads > 0 ? threads : workerthreads());
  // Tiles handed out one at a time to whichever worker is free: on a busy
  // machine a descheduled worker would otherwise hold up a whole chunk.
  parallelblocks(
      0, imgwidth / width, 1,
      [tile, width](int first, int last) {
        // Kept by each worker thread from pass to pass: fresh buffers cost
        // page faults and zeroing every pass. No step reads a buffer cell
        // before writing it for the same column of the same tile.
        thread_local Scratch scratch;
        const hq::Buffers b = scratch.buffers();
        for (int t = first; t < last; ++t) tile(b, t * width, width);
      },
      threads);
}

}  // namespace orvik
