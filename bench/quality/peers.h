// Published demosaicing methods written from their papers, as references for
// the quality tool only (never part of the product). Each reads the mosaic in
// ccdplane (red at even column and row, blue at odd ones) and returns the
// three channels of every site on the 10-bit scale, rounded and clamped the
// way the product's passes store them. Samples beyond the image border are
// the mirrored image sites, as in the product.
#pragma once

#include <cstdint>
#include <vector>

namespace peers {

// [y][x][c], c = 0 blue, 1 green, 2 red (the order of an rgbplane cell).
using Result = std::vector<std::uint16_t>;

// L. Zhang and X. Wu, "Color demosaicking via directional linear minimum
// mean square-error estimation", IEEE Trans. Image Processing 14(12), 2005.
Result dlmmse();

// D. Menon, S. Andriani and G. Calvagno, "Demosaicing with directional
// filtering and a posteriori decision", IEEE Trans. Image Processing 16(1),
// 2007: the directional estimates, the decision and the directional red and
// blue interpolation, without the optional refinement.
Result menon();

}  // namespace peers
