// The red and blue interpolation: red and blue at every site from sensor
// samples of the same colour, weighted by the edge codes, and the red/green
// and blue/green ratios of every site.
#pragma once

#include <cstdint>

#include "image/isa.h"


namespace orvik {

// At a red or blue site: the missing colour from the four diagonal samples.
std::int32_t diagonalestimate(int x, int y);
// At a green site: the colour of the left and right neighbours.
std::int32_t interph(int x, int y);
// At a green site: the colour of the upper and lower neighbours.
std::int32_t interpv(int x, int y);
// The two ratios stored for a site: red / green and blue / green, or -1.0 and
// -1.0 where green is 0.
void siteratios(int red, int green, int blue, double& redratio, double& blueratio);

// Red, blue and both ratios at every image site; green is only read. `code`
// (image/isa.h) picks the build of the sweep: the one for this processor
// (the AVX2 build, or else the plain one, which there is the faster), the
// rules site by site, or a given vector build (tests compare them all).
// Every build gives the same planes.
void rbinterp(Isa code = Isa::automatic);

}  // namespace orvik
