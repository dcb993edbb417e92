// The one image the program holds, and the parameters its commands share.
//
// Site convention: a site is (x, y), x the column 0..2375, y the row 0..1727.
// Red sites have x and y even, blue sites x and y odd, green sites x + y odd.
//
// Cell layout: every plane has 2377 x 1729 cells (a spare column x = 2376 and a
// spare row y = 1728 beyond the image) stored column by column: the cell of
// site (x, y) is cellindex(x, y) = x * 1729 + y, so one column is contiguous and
// a sweep down a column touches consecutive memory. A read at (x, -1) with
// x >= 1 lands, by that formula, on the spare-row cell (x - 1, 1728); passes
// rely on that. Column -1 and the cell above (0, 0) are outside the plane and
// must never be addressed.
//
// Planes, writers and readers:
//   ccdplane   sensor value per site (u16). Written by the decoder and the
//              offset correction, and by the test pattern; read by the
//              reconstruction passes, the previews, the transfers, the dump.
//   rgbplane   three u16 per site, indexed by blueidx/greenidx/redidx, so a
//              cell is blue, green, red in memory like a 24-bit bitmap pixel.
//              Built by the reconstruction passes, read by the renderers.
//   ratioplane two f64 per site: red/green and blue/green ratios.
//   pairplane  two signed 8-bit codes per site (element 0 horizontal,
//              element 1 vertical): the edge profile or the coral offsets.
//
// Arithmetic shared by every pass: a float becoming an integer is rounded to
// nearest with halves to even (std::nearbyint in the default rounding mode);
// integer means of non-negative values drop the fraction; halving a signed code
// truncates toward zero; a value stored into a u16 cell keeps its low 16 bits.
// All floating-point work is in double.
//
// The planes are zero at start, live for the whole process and are never
// reallocated; every command works on them in place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvik {

inline constexpr std::int32_t imgwidth = 2376;
inline constexpr std::int32_t imgheight = 1728;

inline constexpr std::int32_t blueidx = 0;
inline constexpr std::int32_t greenidx = 1;
inline constexpr std::int32_t redidx = 2;

inline constexpr std::int32_t planewidth = imgwidth + 1;    // columns of cells
inline constexpr std::int32_t planeheight = imgheight + 1;  // cells per column
inline constexpr std::size_t planecells = std::size_t(planewidth) * planeheight;

constexpr std::ptrdiff_t cellindex(int x, int y) {
  return std::ptrdiff_t(x) * planeheight + y;
}

extern std::uint16_t ccdplane[planecells];
extern std::uint16_t rgbplane[planecells][3];
extern double ratioplane[planecells][2];
extern std::int8_t pairplane[planecells][2];

inline std::uint16_t& ccd(int x, int y) { return ccdplane[cellindex(x, y)]; }
inline std::uint16_t* rgb(int x, int y) { return rgbplane[cellindex(x, y)]; }
inline double* ratio(int x, int y) { return ratioplane[cellindex(x, y)]; }
inline std::int8_t* pair(int x, int y) { return pairplane[cellindex(x, y)]; }

// Faults in every page of the planes ahead of the passes, once a process, on
// a few threads of its own in the background; returns at once. A process's
// first file otherwise pays for that inside its passes (the first write to a
// page of a fresh plane). The contents stay as they are: a page that is
// present is left alone, a new one reads as zero, as it would anyway; so it
// may run while commands work on the planes.
void prefaultplanes();
// Returns once the threads of prefaultplanes are done (at once when it never
// ran); true when they faulted every page in, false where the system cannot
// or it never ran. For tests and timing.
bool awaitprefault();

// Shared scalar parameters (zero at start unless formcreate sets them).
extern std::int32_t whitelevel;  // white level on the sensor scale
extern double gammaval;          // gamma exponent, Spingamma / 100
extern double gamlin;            // slope of the straight part of the output curve
extern double blacklevel;        // black level in L* units, Spinblack / 10.24
inline constexpr double knee = 0.03928;
extern std::int32_t testint;
extern std::int64_t testint64;
extern std::int32_t zoomfactor;  // magnification of the zoom window

// Start values set by the main window's creation, in this order; also starts
// prefaultplanes.
void formcreate(int spingamma);

// gamlin for a gamma: knee / Power(0.08936492890995261, gamma). The base is a
// fixed number, not recomputed from knee.
double gamlinfor(double gamma);

}  // namespace orvik
