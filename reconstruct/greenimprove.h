// The green improvement: the green of every red and blue site as a mean of
// its four green neighbours, weighted by the site's edge codes.
#pragma once

#include <cstdint>

#include "image/isa.h"

namespace orvik {

// The weighted mean of the left, right, upper and lower greens under the
// horizontal code h and the vertical code v (-100..100), rounded.
std::uint16_t greenmean(int gl, int gr, int gu, int gd, int h, int v);

// greenmean at every red and blue site; green sites are left as they are.
void greenimprove();

// The form greenimprove's sweep takes (image/isa.h): the best this processor
// runs (automatic), the rule site by site (plain), or a vector build named,
// so that tests can compare each with the plain one. The planes are the same
// bytes under every choice.
void usegreenkernel(Isa k);

}  // namespace orvik
