// orvik-mkraw: writes a raw file from a mosaic (a dump, a PGM or the built-in
// chart) with a chosen code table set.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "image/status.h"
#include "image/atomicfile.h"

namespace orvik::tools {

// A headerless little-endian u16 file of 1728 rows of 2376 values.
Status readdump(const std::string& path, std::vector<std::uint16_t>& mosaic);
// A binary PGM (P5) of 2376 x 1728, 16-bit (or 8-bit) samples.
Status readpgm(const std::string& path, std::vector<std::uint16_t>& mosaic);
// Either of the two, told apart by the PGM's "P5" signature.
Status readmosaic(const std::string& path, std::vector<std::uint16_t>& mosaic);
// The sensor has ten bits: refuses a value above 1023, naming its site.
Status checktenbits(const std::vector<std::uint16_t>& mosaic);

// Writes bytes to path; the file appears only when complete.
Status writewhole(const std::string& path, const std::vector<std::uint8_t>& bytes, const Publish& how = {});

// The tool: exit status 0 when written, 1 when refused or failed, 2 for bad
// usage; never an exception. An existing output is kept unless --overwrite.
int mkrawmain(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace orvik::tools
