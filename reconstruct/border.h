// Stencil reads near the image border, shared by every reconstruction pass and
// by the experimental tools, so that all of them give border sites the same
// stand-in values.
//
// A stencil cell (x, y) is one of two kinds:
//  - inside the plane: 0 <= x <= 2376 and 0 <= y <= 1728 (the spare column and
//    row included), and (x, -1) for x >= 1, which the column-major layout makes
//    the spare-row cell (x - 1, 1728). These read what the plane stores (the
//    spare cells hold 0).
//  - outside the plane: columns below 0 or above 2376, rows below -1 or above
//    1728, and the cell (0, -1). Such a cell is never addressed. A sample there
//    reads the image site mirrored about the first or last image row or
//    column (x -> -x, x -> 2 * 2375 - x, y -> -y, y -> 2 * 1727 - y). The
//    mirror moves by an even distance, so the stand-in is the nearest sample
//    of the same mosaic colour on the other side of the border, and a border
//    site gets a colour from its own surroundings instead of a dark fringe.
//    An edge code there reads 0, like every code near the border.
//
// Rows -2 and 1729 count as outside although their flat index would land on
// a neighbouring column: that cell belongs to another part of the image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/planes.h"

namespace orvik {

constexpr bool inplane(int x, int y) {
  return x >= 0 && x <= imgwidth && y <= imgheight && (y >= 0 || (y == -1 && x >= 1));
}

constexpr int mirrorcol(int x) { return x < 0 ? -x : x >= imgwidth ? 2 * (imgwidth - 1) - x : x; }
constexpr int mirrorrow(int y) { return y < 0 ? -y : y >= imgheight ? 2 * (imgheight - 1) - y : y; }

// The cell a sample at (x, y) is read from: its own cell inside the plane, the
// mirrored image site outside it.
constexpr std::ptrdiff_t samplecell(int x, int y) {
  return inplane(x, y) ? cellindex(x, y) : cellindex(mirrorcol(x), mirrorrow(y));
}

inline std::uint16_t ccdsample(int x, int y) { return ccdplane[samplecell(x, y)]; }
inline std::uint16_t rgbsample(int x, int y, int channel) { return rgbplane[samplecell(x, y)][channel]; }

// Edge code d (0 horizontal, 1 vertical) at (x, y), sign-extended; 0 outside the plane.
inline int codesample(int x, int y, int d) { return inplane(x, y) ? pairplane[cellindex(x, y)][d] : 0; }

}  // namespace orvik
