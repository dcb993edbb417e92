// The decoded-plane dump: 1728 rows of 2376 u16 values of ccdplane, low byte
// first, no header (8,211,456 bytes). The spare column and row are left out.
#pragma once

#include <string>

#include "image/status.h"
#include "image/atomicfile.h"

namespace orvik {

inline constexpr long long dumpbytes = 2376LL * 1728 * 2;

// Writes ccdplane to path. The file appears only when complete, so a failed
// write never leaves a partial dump or destroys an existing file.
Status writedump(const std::string& path, const Publish& how = {});

}  // namespace orvik
