// The red/blue ratio matrix: store every site's red/green and blue/green
// ratios in ratioplane, rebuild red and blue from green and those ratios, or
// paint the ratios themselves into rgbplane.
//
// A site whose green was 0 when the ratios were stored holds -1.0 in both
// fields; every valid ratio is 0 or more, so "first field >= 0" marks a valid
// site and the other tools leave invalid sites as they are. The tools write
// channel values 0..1023.
#pragma once

#include <cstdint>

namespace orvik {

inline constexpr double noratio = -1.0;  // marker of a site stored with green 0

// Per-site rules, usable without a plane.
// The ratio value / green, or noratio when green is 0.
double ratioof(std::uint16_t value, std::uint16_t green);
// The integer nearest to level * ratio (halves to even), limited above to 1023.
std::uint16_t ratiolevel(double level, double ratio);

// Sweeps over every image site (the order does not matter: each site reads
// and writes only its own cells).
void calcrb();        // ratioplane from rgbplane
void fixrb();         // red and blue of valid sites from green and the ratios
void showrbmatrix();  // valid sites: green 512, red and blue 512 * ratio

}  // namespace orvik
