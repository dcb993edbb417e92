// The edge profile: two signed codes per site in pairplane (element 0
// horizontal, element 1 vertical, -100..100) that steer the interpolations.
// Codes are written only inside x 2..2373, y 2..1726; every other cell stays 0.
#pragma once

#include <cstdint>

#include "image/isa.h"

namespace orvik {

struct EdgeResult {
  std::int32_t code = 0;  // -100..100
  double strength = 0;    // signal level on the side the code points to
};

// The gradient along a pair (a, b) scaled by how much it outweighs the pair
// across it (p, q); all four are sensor values. Rounded, clamped to -100..100.
std::int32_t crossedgecode(int a, int b, int p, int q);
// crossedgecode at a red or blue site, dir 0 along the row, 1 along the column.
std::int32_t crossedge(int x, int y, int dir);

// The five-sample measure on the line v(-2) .. v(2).
EdgeResult lineedgeline(int vm2, int vm1, int v0, int v1, int v2);
// lineedgeline on the five sensor values through (x, y) along dir. Samples
// beyond the image read as border.h says.
EdgeResult lineedge(int x, int y, int dir);

// Builds the whole profile from ccdplane.
void edgeprofile();

// The build edgeprofile's sweep runs (image/isa.h): automatic, baseline or
// avx2, so that tests can compare each with the plain rules (the sweep has
// no plain form of its own). The planes are the same bytes under every choice.
void useedgekernel(Isa k);

// lineedge's codes into pairplane at every site of x first..xlast, y
// first..ylast, whatever the strength (the coral tool "Colorcor2").
void lineedgecodes(int first, int xlast, int ylast);

}  // namespace orvik
