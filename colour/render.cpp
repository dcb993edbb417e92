#include "colour/render.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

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

// The registers after a whole sweep: every pixel writes all nine, so the last
// pixel alone leaves them as a row-by-row sweep would.
void lastpixelregisters(const Renderer& r, int step, int cols, int rows) {
  if (cols <= 0) return;
  const std::uint16_t* last = rgbplane[cellindex((cols - 1) * step, (rows - 1) * step)];
  renderpixel(r, colourregisters, last[redidx], last[greenidx], last[blueidx]);
}

// Settings that cannot fault: bands of rows through the filtered kernel
// (colour/renderfast.h), each swept column by column, taken by whichever
// worker is free next (on a busy machine fixed shares would wait for the
// slowest worker). Bands as tall as the kernel takes, but at least four per
// worker.
//
// With counts, on more than one worker, the bands are counted once every band
// is taken: whoever has finished drawing counts slices of a few rows of
// whichever drawn band is not yet counted. The workers finish drawing at
// different times (the bands do not share out evenly, and some workers start
// late), and the counting fills that wait instead of adding to each worker's
// own share; even the band drawn last is counted by every worker free by
// then. One worker counts each band as soon as it has drawn it, while its
// bytes are in cache. Each worker counts into tables of its own thread, kept
// from render to render and left zeroed, and adds them to the histogram at
// the end.
void vectorsweep(const Renderer& r, const FastRender& fast, Bitmap& bm, int step, int cols, int rows,
                 int workers, Histogram* counts) {
  const Isa isa = isafor(Isa::automatic);
  const int height = std::clamp((rows / (4 * workers) + 15) / 16 * 16, 16, bandrows);
  const int bands = (rows + height - 1) / height;
  workers = std::min(workers, bands);
  std::atomic<int> next{0};
  std::atomic<long> recomputed{0};
  const bool deferred = counts && workers > 1;
  // Slices of about a thousand pixels (a microsecond and a half of counting).
  const int slice = std::clamp(1024 / std::max(bm.width, 1), 1, height);
  const int slices = (height + slice - 1) / slice;
  struct Band {
    std::atomic<int> drawn{0}, taken{0};  // taken: slices handed out for counting
  };
  std::unique_ptr<Band[]> state(deferred ? new Band[bands] : nullptr);
  std::mutex adding;
  if (counts) *counts = Histogram{};
  parallelfor(0, workers, [&](int, int) {
    CountTables* t = counts ? &threadcounttables() : nullptr;
    long sent = 0;
    for (int b; (b = next.fetch_add(1, std::memory_order_relaxed)) < bands;) {
      const int first = height * b, n = std::min(height, rows - first);
      sent += renderfastband(fast, isa, bm, step, cols, first, n);
      if (deferred)
        state[b].drawn.store(1, std::memory_order_release);
      else if (t)
        countrows(bm, first, first + n, *t);
    }
    recomputed += sent;
    if (deferred)
      // Every band is taken: one not yet drawn is counted by the worker
      // drawing it, which looks here after it.
      for (int b = 0; b < bands; ++b) {
        Band& band = state[b];
        if (band.taken.load(std::memory_order_relaxed) >= slices || !band.drawn.load(std::memory_order_acquire))
          continue;
        const int end = std::min(rows, height * (b + 1));
        for (int k; (k = band.taken.fetch_add(1, std::memory_order_relaxed)) < slices;) {
          const int first = height * b + slice * k;
          if (first < end) countrows(bm, first, std::min(end, first + slice), *t);
        }
      }
    if (t) {
      // The workers finish at different times, so they seldom wait here.
      {
        const std::lock_guard<std::mutex> lock(adding);
        t->addto(*counts);
      }
      t->clear();
    }
  }, workers);
  if (counts) {
    counts->pixels = std::uint32_t(bm.width) * std::uint32_t(rows);
    countrows(bm, rows, bm.height, *counts);  // rows the render left as they were
  }
  lastrecomputed.store(recomputed.load());
  lastpixelregisters(r, step, cols, rows);
}

// The scalar pipeline. Settings that cannot fault: rows in blocks on the
// workers, each on registers of its own. Settings that can (a white level or
// a gamma of 0): one sweep in row order on the shared registers, as the
// transfers do, so a fault ends it with exactly the rows above the faulting
// pixel and the pixels left of it drawn and the registers at their partial
// values, and nothing after it touched.
void scalarsweep(const Renderer& r, Bitmap& bm, int step, int cols, int rows, int workers) {
  if (r.canfault()) {
    for (int y = 0; y < rows; ++y) renderrow(r, colourregisters, bm.row(y), y * step, step, cols);
    return;
  }
  parallelblocks(0, rows, 4, [&](int first, int last) {
    ColourRegisters scratch;
    for (int y = first; y < last; ++y) renderrow(r, scratch, bm.row(y), y * step, step, cols);
  }, workers);
  lastpixelregisters(r, step, cols, rows);
}

}  // namespace

void usevectorpath(bool on) { vectorallowed.store(on); }

long lastrenderrecomputed() { return lastrecomputed.load(); }

void renderview(const Renderer& r, Bitmap& bm, int step, int cols, int rows, Histogram* counts) {
  if (rows <= 0) {
    if (counts) *counts = histogramof(bm);
    return;
  }
  const int workers = std::min(workerthreads(), rows);
  lastrecomputed.store(-1);
  if (!r.canfault() && vectorallowed.load()) {
    const FastRender fast(r);
    if (fast.usable) return vectorsweep(r, fast, bm, step, cols, rows, workers, counts);
  }
  try {
    scalarsweep(r, bm, step, cols, rows, workers);
  } catch (...) {
    if (counts) *counts = histogramof(bm);
    throw;
  }
  if (counts) *counts = histogramof(bm);
}

}  // namespace orvik
