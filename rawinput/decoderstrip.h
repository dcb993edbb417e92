// Shared by the two block loops: how rows of decoded values reach the
// column-major plane.
#pragma once

#include <cstdint>

namespace orvik {

// Moves `rows` whole rows (row-major, imgwidth values each; rows a multiple
// of 8) into ccdplane: column x of the strip lands on ccd(x, y0 .. y0 + rows).
void transposestrip(const std::uint16_t* strip, int rows, int y0);

}  // namespace orvik
