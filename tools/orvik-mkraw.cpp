/*
 * Hands the command line to mkrawmain and returns its exit status.
 */
#include <iostream>

#include "image/atomicfile.h"
#include "tools/lib/mkraw.h"

int main(int argc, char** argv) {
  orvik::removetemporariesonsignals();
  return orvik::tools::mkrawmain(argc, argv, std::cout, std::cerr);
}
