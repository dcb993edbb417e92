#include "colour/render.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "colour/renderfast.h"
#include "image/parallel.h"
#include "image/planes.h"
#include "image/tiles.h"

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

using Clock = std::chrono::steady_clock;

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
// is taken: whoever has finished drawing counts slices (a row, at the
// previews' widths) of whichever drawn band is not yet counted. The workers finish drawing at
// different times (the bands do not share out evenly, and some workers start
// late), and the counting fills that wait instead of adding to each worker's
// own share; the band drawn last is counted by all the workers at once, since
// they stay until every slice is taken. The wait ends: every band is taken by
// then, so a band not yet drawn is being drawn by a worker that runs. One
// worker counts each band as soon as it has drawn it, while its bytes are in
// cache. Each worker counts into tables of its own (SweepCounts), and at the
// end the workers sum them range by range of bins, with no lock.
//
// What the workers share at the end is flags on lines of their own, each set
// once a render: fifteen workers taking turns at one counter (each turn
// moves its line to another core) took several microseconds of a render of
// 0.15 ms.
void vectorsweep(const Renderer& r, const FastRender& fast, Bitmap& bm, int step, int cols, int rows,
                 int workers, Histogram* counts) {
  const Isa isa = isafor(Isa::automatic);
  const int height = std::clamp((rows / (4 * workers) + 15) / 16 * 16, 16, bandrows);
  const int bands = (rows + height - 1) / height;
  workers = std::min(workers, bands);
  std::atomic<int> next{0};
  std::atomic<long> recomputed{0};
  const bool deferred = counts && workers > 1;
  // Slices of about five hundred pixels (under a microsecond of counting).
  const int slice = std::clamp(512 / std::max(bm.width, 1), 1, height);
  const int slices = (height + slice - 1) / slice;
  std::optional<SweepCounts> tally;
  if (counts) tally.emplace(workers);
  // Per band whether it is drawn; per slice of a band whether a worker took
  // it to count; per worker whether it may count (1) or has folded its
  // counts (2); per range of bins whether a worker took it to sum.
  struct alignas(64) Flag {
    std::atomic<int> v{0};
  };
  std::unique_ptr<Flag[]> flags(deferred ? new Flag[std::size_t(bands * (1 + slices) + workers + SweepCounts::ranges)]
                                         : nullptr);
  Flag* const drawn = flags.get();
  Flag* const taken = drawn + bands;
  Flag* const stage = taken + bands * slices;
  Flag* const summing = stage + workers;
  auto take = [](Flag& f) { return !f.v.load(std::memory_order_relaxed) && !f.v.exchange(1, std::memory_order_acq_rel); };
  parallelfor(0, workers, [&](int chunk, int) {
    // Taken at each count (which marks them to fold): a worker that counts
    // nothing leaves its slot alone.
    auto tables = [&]() -> CountTables& { return tally->tables(chunk); };
    if (deferred) {
      stage[chunk].v.store(1);
      tally->prefetch(chunk);
    }
    long sent = 0;
    Clock::duration drawing{};  // how long this worker's bands took to draw
    int mine = 0;
    for (int b; (b = next.fetch_add(1, std::memory_order_relaxed)) < bands;) {
      const int first = height * b, n = std::min(height, rows - first);
      const auto start = deferred ? Clock::now() : Clock::time_point{};
      sent += renderfastband(fast, isa, bm, step, cols, first, n);
      if (deferred) {
        drawing += Clock::now() - start;
        ++mine;
        drawn[b].v.store(1, std::memory_order_release);
      } else if (counts) {
        countrows(bm, first, first + n, tables());
      }
    }
    recomputed += sent;
    if (!counts) return;
    bool sums = true;
    if (deferred) {
      // Until every slice is taken; a worker that finds none to count for
      // longer than it took to draw a band (a band held up on a busy
      // machine) folds what it has and leaves the rest to the others, rather
      // than take a core from them. Each starts on a slice of its own.
      const auto patience = std::max(drawing * 3 / 2 / std::max(mine, 1), Clock::duration(std::chrono::microseconds(20)));
      Clock::time_point idlesince;
      const int own = chunk % slices, share = (slices - own + workers - 1) / workers;
      auto order = [&](int j) { return j < share ? own + j * workers : (own + j - share) % slices; };
      const int tries = share + slices;  // its share, then every slice
      // The slices of the bands drawn last are counted straight into the
      // worker's row (more slowly, but with nothing to fold at the end), once
      // every band is drawn.
      bool direct = false;
      auto count = [&](int first, int last) {
        if (direct)
          countrows(bm, first, last, tally->row(chunk));
        else
          countrows(bm, first, last, tables());
      };
      for (int open = 0, idle = 0;;) {  // bands before open are all taken
        if (!direct) {
          direct = true;
          for (int b = open; b < bands && direct; ++b) direct = drawn[b].v.load(std::memory_order_relaxed);
          if (direct) tally->fold(chunk);
        }
        bool found = false;
        for (int b = open; b < bands; ++b) {
          if (!drawn[b].v.load(std::memory_order_acquire)) continue;
          const int end = std::min(rows, height * (b + 1));
          // Its own share of the band's slices first (every workers-th one),
          // then whatever is left: workers counting one band at once seldom
          // meet on a slice.
          for (int j = 0; j < tries; ++j) {
            const int k = order(j), first = height * b + slice * k;
            if (!take(taken[b * slices + k])) continue;
            if (first < end) count(first, std::min(end, first + slice));
            found = true;
          }
          if (b == open) ++open;  // each of its slices is now seen taken
        }
        if (open == bands) break;
        if (found) {
          idle = 0;
          continue;
        }
        if (idle == 0) tally->fold(chunk);  // while it waits: less to fold at the end
        cpupause();
        if (idle++ % 32 == 0) {
          const auto now = Clock::now();
          if (idle == 1) {
            idlesince = now;
          } else if (now - idlesince > patience) {
            sums = false;
            break;
          }
        }
      }
    }
    tally->fold(chunk);
    if (deferred) {
      stage[chunk].v.store(2, std::memory_order_release);
      if (!sums) return;
      // Every slice is taken: wait for the workers still counting one.
      for (int c = 0; c < workers; ++c)
        for (int k = 0; stage[c].v.load(std::memory_order_acquire) == 1; ++k)
          if (k < 1024)
            cpupause();
          else
            std::this_thread::yield();
    }
    constexpr int ranges = SweepCounts::ranges;
    for (int j = 0, k0 = chunk * ranges / workers; j < ranges; ++j) {
      const int k = (k0 + j) % ranges;
      if (!deferred || take(summing[k])) tally->sum(k, *counts);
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
