// The vectorised sweep of renderview: bands of view rows, AVX2 lanes of four
// pixels down a column, exp and log from SLEEF (within 1 ulp of the C
// library's, tested). Every other operation is the scalar pipeline's, in the
// same order, so the two sweeps can differ only where a last-bit difference of
// exp or log crosses a rounding or branch boundary; the tests render whole
// developed images both ways and compare the bytes. It never faults:
// renderview takes it only when the settings cannot.
#pragma once

#include "colour/render.h"
#include "image/bitmap.h"

namespace orvik {

// Built with SLEEF and running on a processor with AVX2 and FMA.
bool vectorpathavailable();

// e^x and ln x of the vectorised sweep, n a multiple of 4 (for the tests; only
// where vectorpathavailable()).
void vectorexp(const double* in, double* out, int n);
void vectorlog(const double* in, double* out, int n);

// View rows row .. row + 4 * fours - 1 (all inside the view), pixel (col, r)
// from site (col * step, r * step); the registers are not touched.
void renderrowsbyfour(const Renderer& r, Bitmap& bm, int step, int cols, int row, int fours);

}  // namespace orvik
