#include "colour/render.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>

#include "colour/renderfast.h"
#include "image/parallel.h"
#include "image/planes.h"

namespace orvik {

// The table: a site value's gained value and its linearised, scaled channel,
// computed once per render by the very functions the pixel would call.
Renderer::Renderer(const RenderSettings& s)
    : settings(s), white(whitelevel), black(blacklevel), gamma(gammaval), slope(gamlin) {
  gain_[blueidx] = s.bluegain;
  gain_[greenidx] = s.greengain;
  gain_[redidx] = s.redgain;
  if (white == 0) return;
  for (int ch = 0; ch < 3; ++ch) {
    gains_[ch].resize(tablesize);
    linears_[ch].resize(tablesize);
    for (int v = 0; v < tablesize; ++v) {
      gains_[ch][v] = gainvalue(v, gain_[ch]);
      linears_[ch][v] = inputstage(gains_[ch][v], white);
    }
  }
  tablelimit_ = tablesize;
}

namespace {

std::atomic<bool> vectorallowed{true};
std::atomic<long> lastrecomputed{-1};

void renderrow(const Renderer& r, ColourRegisters& c, std::uint8_t* out, int y, int step,
               int cols) {
  for (int col = 0; col < cols; ++col, out += 3) {
    const std::uint16_t* cell = rgbplane[cellindex(col * step, y)];
    const Colour px = renderpixel(r, c, cell[redidx], cell[greenidx], cell[blueidx]);
    out[0] = px.blue;
    out[1] = px.green;
    out[2] = px.red;
  }
}

// Settings that cannot fault: bands of 16 rows through the filtered kernel
// (colour/renderfast.h), each swept column by column, handed to whichever
// worker is free (on a busy machine fixed shares wait for the slowest worker).
void vectorsweep(const Renderer& r, const FastRender& fast, Bitmap& bm, int step, int cols, int rows,
                 int workers) {
  const FastIsa isa = bestfastisa();
  const int bands = (rows + 15) / 16;
  std::atomic<int> nextband{0};
  std::atomic<long> recomputed{0};
  parallelfor(
      0, std::min(workers, bands),
      [&](int, int) {
        for (int b; (b = nextband.fetch_add(1)) < bands;)
          recomputed += renderfastband(fast, isa, bm, step, cols, 16 * b, std::min(16, rows - 16 * b));
      },
      std::min(workers, bands));
  lastrecomputed.store(recomputed.load());
  // Every pixel writes all nine registers, so the last one alone leaves them
  // as a whole sweep would.
  if (cols > 0) {
    const std::uint16_t* last = rgbplane[cellindex((cols - 1) * step, (rows - 1) * step)];
    renderpixel(r, colourregisters, last[redidx], last[greenidx], last[blueidx]);
  }
}

// Contiguous chunks of rows, one per worker, each on its own registers started
// from the shared ones. Every pixel that completes writes all nine registers,
// and so does a pixel that faults in xyztorgb; a white level of 0 faults at the
// first pixel, in the first chunk. So the chunk that ends the sweep, at its
// last pixel or at the first fault, holds what one sweep would have left.
void scalarsweep(const Renderer& r, Bitmap& bm, int step, int cols, int rows, int workers) {
  struct ChunkEnd {
    bool used = false;
    int faultrow = -1;
    std::exception_ptr error;
    ColourRegisters regs;
  };
  std::vector<ChunkEnd> ends(rows);  // indexed by the chunk's first row
  const ColourRegisters start = colourregisters;
  // Later chunks go on drawing past a fault in an earlier one; their rows are
  // put back from this copy, so a fault leaves what a single sweep leaves.
  std::vector<std::uint8_t> before;
  if (workers > 1 && r.canfault()) before = bm.pixels;

  parallelfor(
      0, rows,
      [&](int first, int last) {
        ChunkEnd& end = ends[first];
        end.used = true;
        end.regs = start;
        int y = first;
        try {
          for (; y < last; ++y) renderrow(r, end.regs, bm.row(y), y * step, step, cols);
        } catch (...) {
          end.faultrow = y;
          end.error = std::current_exception();
        }
      },
      workers);

  for (const ChunkEnd& end : ends) {
    if (!end.used || !end.error) continue;
    colourregisters = end.regs;
    if (!before.empty()) {
      const std::size_t from = std::size_t(end.faultrow + 1) * bm.stride();
      std::memcpy(bm.pixels.data() + from, before.data() + from, before.size() - from);
    }
    std::rethrow_exception(end.error);
  }
  for (int first = rows - 1; first >= 0; --first)
    if (ends[first].used) {
      colourregisters = ends[first].regs;
      break;
    }
}

}  // namespace

void usevectorpath(bool on) { vectorallowed.store(on); }

long lastrenderrecomputed() { return lastrecomputed.load(); }

void renderview(const Renderer& r, Bitmap& bm, int step, int cols, int rows) {
  if (rows <= 0) return;
  const int workers = std::min(workerthreads(), rows);
  lastrecomputed.store(-1);
  if (!r.canfault() && vectorallowed.load()) {
    const FastRender fast(r);
    if (fast.usable) return vectorsweep(r, fast, bm, step, cols, rows, workers);
  }
  scalarsweep(r, bm, step, cols, rows, workers);
}

}  // namespace orvik
