// A grid of tiles where each tile may start only after its left and upper
// neighbours have finished (and so, through them, every tile above and to the
// left of it): a wavefront over the grid. Passes whose visits must keep the
// row-by-row order where they touch one another can cut their sweep into
// such tiles, slanted so that this order suffices.
#pragma once

#include <functional>

namespace orvik {

// Runs tile(i, r) once for every tile of a cols x rows grid (i the column,
// r the row), each after tile(i - 1, r) and tile(i, r - 1) have returned, on
// up to `workers` workers (0: workerthreads()). Ready tiles go to whichever
// worker asks next, so a worker that the system holds back delays only the
// tiles that wait for its own. A worker that finds nothing ready spins
// briefly and then sleeps; it never spins when there are more workers than
// cores to run them. Returns when every tile is done; tile must not throw.
void wavefronttiles(int cols, int rows, const std::function<void(int, int)>& tile, int workers = 0);

// A hint to the processor that the caller is waiting in a spin loop; on
// processors without such an instruction it yields the thread.
void cpupause();

}  // namespace orvik
