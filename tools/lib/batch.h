// Batches over several processes: orvik-develop -P N develops N files at once,
// each in a worker process of its own (the tool itself, started with the
// options of the run and --worker), since the planes are process-wide. The
// files written are those of a plain run: each file is developed from the
// program's start state whichever worker takes it.
#pragma once

#include <iosfwd>
#include <string>

#include "tools/lib/develop.h"

namespace orvik::tools {

// Hands the inputs to min(processes, inputs) workers, the next file to the
// first worker that is free. Standard output lists the files written in the
// order they were finished; progress (on a terminal one line, "[12/200] name
// ETA 0:41"), the workers' messages and failures go to err. 0 when every file
// was written, 1 when any failed.
int developbatch(const DevelopOptions& options, std::ostream& out, std::ostream& err);

// "0:41", "12:05", "1:02:03": a duration in whole seconds.
std::string clocktime(double seconds);

}  // namespace orvik::tools
