// Worker threads inside a pass. Only sweeps whose result does not depend on
// their order use this; each test of such a pass compares 1 thread with many.
#pragma once

#include <cstdint>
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

// Like parallelfor, but [begin, end) is cut into blocks of `block` indices that
// go to whichever worker is free next: for sweeps whose parts cost unequal time,
// or when one worker may be descheduled on a busy machine.
void parallelblocks(int begin, int end, int block, const std::function<void(int, int)>& fn,
                    int threads = 0);

// The sections handed to the workers so far (a benchmark counts them per pass).
std::uint64_t parallelsections();

// While one is alive, workers that have a core of their own wait for the next
// section by spinning for up to about 20 ms instead of 0.2 ms before they
// sleep: for a sequence of passes whose sections are a preview or a caption
// apart. Workers never spin when they, with the caller, outnumber the cores.
class Keepworkershot {
 public:
  Keepworkershot();
  ~Keepworkershot();
  Keepworkershot(const Keepworkershot&) = delete;
  Keepworkershot& operator=(const Keepworkershot&) = delete;
};

}  // namespace orvik
