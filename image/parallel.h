// Worker threads inside a pass. Only sweeps whose result does not depend on
// their order use this; each test of such a pass compares 1 thread with many.
#pragma once

#include <cstddef>
#include <functional>

namespace orvik {

// The number of workers passes use by default: availablecores(), unless set.
int workerthreads();
// 0 restores the default.
void setworkerthreads(int n);

// The cores this process may run on (its affinity mask, so a run under
// taskset counts only the cores it is given).
int availablecores();

// Runs fn(first, last) over contiguous chunks covering [begin, end), on up to
// `threads` workers (0: workerthreads()). Returns when every chunk is done; an
// exception thrown by fn is rethrown here (the first one, by chunk order).
void parallelfor(int begin, int end, const std::function<void(int, int)>& fn, int threads = 0);

// Like parallelfor, but [begin, end) is cut into blocks of `block` indices:
// each worker takes the blocks of its own share in order, then helps with the
// blocks left in the others' shares. For sweeps whose parts cost unequal time,
// or when one worker may be descheduled on a busy machine.
void parallelblocks(int begin, int end, int block, const std::function<void(int, int)>& fn,
                    int threads = 0);

// Zeroes n bytes at p on all workers, in 1 MB blocks: the planes are 107 MB,
// which one core took about 8 ms to clear.
void parallelzero(void* p, std::size_t n);

}  // namespace orvik
