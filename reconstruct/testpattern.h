// Test material for the reconstruction passes: the colour mosaic laid over
// the full-size display image, and a fixed pattern of stripes and steps in
// the top left corner of ccdplane.
#pragma once

#include <cstdint>

namespace orvik {

// Keeps in each pixel of one display row only the byte of the channel the
// sensor records at that site (red at x, y even; blue at x, y odd; green
// elsewhere) and zeroes the other two. `row` holds `width` pixels.
void bayermaskrow(std::uint8_t* row, int y, int width);

// The test pattern's value at site (x, y), or -1 where the pattern leaves
// ccdplane alone (column 0, columns 201 and up, rows outside the four bands
// 1..50, 100..150, 200..250, 300..350).
int testpatternvalue(int x, int y);

// The mask over every display row, or only over the rows with bit 3 of y
// clear (0..7, 16..23, ...).
void bayermaskdisplay(bool everyrow);
// Writes the pattern into ccdplane.
void addtestpattern();

}  // namespace orvik
