#include "image/planes.h"

#include <cmath>

namespace orvik {

// Static storage: zero at start, never reallocated (about 107 MB in all).
// Aligned for the 16-byte streamed stores and loads of the sweeps.
alignas(64) std::uint16_t ccdplane[planecells];
alignas(64) std::uint16_t rgbplane[planecells][3];
double ratioplane[planecells][2];
std::int8_t pairplane[planecells][2];

std::int32_t whitelevel = 0;
double gammaval = 0;
double gamlin = 0;
double blacklevel = 0;
std::int32_t testint = 0;
std::int64_t testint64 = 0;
std::int32_t zoomfactor = 0;

double gamlinfor(double gamma) {
  // Power(b, e) = exp(e * ln b), written out so this file needs nothing else.
  return knee / std::exp(gamma * std::log(0.08936492890995261));
}

void formcreate(int spingamma) {
  testint = 3;
  testint64 = 2492765332;
  zoomfactor = 2;
  gammaval = spingamma / 100.0;
  gamlin = gamlinfor(gammaval);
}

}  // namespace orvik
