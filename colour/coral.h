// Coral offsets: a signed code per site and direction in pairplane (byte 0
// along the row, byte 1 along the column, each -100..100), computed either by
// the coral measure below or by the edge profile's line measure. Either tool
// overwrites the edge profile, which shares the plane. The offsets can be
// shown as a false-colour picture: green 512, blue 512 + 4 * byte 0, red
// 512 + 4 * byte 1.
#pragma once

#include <cstdint>

namespace orvik {

// The coral measure of five samples along a line, s0..s4 centred on the site:
// -100..100. Usable without a plane.
std::int32_t coralline(double s0, double s1, double s2, double s3, double s4);
// The coral measure at site (x, y) along dir (0 horizontal, 1 vertical) from
// ccdplane; x and y must be at least 2 away from the image border.
std::int32_t coralvalue(int x, int y, int dir);

// Rows and columns the computing tools write; every other cell of pairplane
// keeps its value.
inline constexpr int coralfirst = 2;          // colorcoral: x 2..2373, y 2..1725
inline constexpr int coralxlast = 2373;
inline constexpr int coralylast = 1725;
inline constexpr int cor2first = 3;           // Colorcor2: x 3..2373, y 3..1725 (commands/coral.h)

// colorcoral's offsets: pairplane from coralvalue over its rows and columns.
void coraloffsets();
// The false-colour picture of the offsets into every image site of rgbplane.
void coraltorgb();

// Writes rgbplane div 4 (low eight bits of each quotient) into the display
// bitmap: every row, or only the rows with bit 3 set (8..15, 24..31, ...).
void planetodisplay(bool everyrow);

}  // namespace orvik
