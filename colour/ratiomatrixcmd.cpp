/*
 * Each handler rewrites rgbplane first, so the step-8 preview shows the result.
 */
#include "colour/preview.h"
#include "colour/ratiomatrix.h"

namespace orvik {

void FIXRBClick(Platform& p) {
  fixrb();
  previewrgb(p, 8);
}

void shwrbmtrClick(Platform& p) {
  showrbmatrix();
  previewrgb(p, 8);
}

}  // namespace orvik
