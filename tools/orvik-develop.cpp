/*
 * Runs the develop tool on the process's own arguments and streams, returning its status.
 */
#include <unistd.h>

#include <iostream>

#include "image/atomicfile.h"
#include "tools/lib/develop.h"

int main(int argc, char** argv) {
  orvik::removetemporariesonsignals();
  return orvik::tools::developmain(argc, argv, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1, true);
}
