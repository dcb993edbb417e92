// What the fuzz targets share: a check that stops the run with its reason,
// and one in-memory file per process for the code that takes a file name.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvik::fuzz {

// libFuzzer keeps the input that made the process abort.
inline void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

// A file name for an in-memory file, the same for the whole run: no disk is
// touched and nothing is left behind.
struct MemoryFile {
  int fd = memfd_create("orvik-fuzz", MFD_CLOEXEC);
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  MemoryFile() { check(fd >= 0, "memfd_create failed"); }
};

}  // namespace orvik::fuzz
