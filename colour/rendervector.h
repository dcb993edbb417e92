// The vectorised sweep of renderview: four view rows at once, AVX2 lanes of
// four pixels, exp and log from SLEEF (at most 1 ulp). Every other operation
// is the scalar pipeline's, in the same order, so the two can differ only
// where a last-bit difference of exp or log crosses a rounding or branch
// boundary; the tests render whole developed images both ways and compare the
// bytes. It never faults: renderview takes it only when the settings cannot.
#pragma once

#include "colour/render.h"
#include "image/bitmap.h"

namespace orvik {

// Built with SLEEF and running on a processor with AVX2 and FMA.
bool vectorpathavailable();

// View rows row .. row + 4 * fours - 1 (all inside the view), pixel (col, r)
// from site (col * step, r * step); the registers are not touched.
void renderrowsbyfour(const Renderer& r, Bitmap& bm, int step, int cols, int row, int fours);

}  // namespace orvik
