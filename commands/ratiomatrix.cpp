/*
 * Two of the three handlers redraw, kernel first, since previewrgb renders rgbplane as it stands.
 */
#include "commands/ratiomatrix.h"

#include "colour/ratiomatrix.h"
#include "commands/preview.h"

namespace orvik {

void calcRBClick(Platform&) { calcrb(); }

void FIXRBClick(Platform& p) {
  fixrb();
  previewrgb(p, 8);
}

void shwrbmtrClick(Platform& p) {
  showrbmatrix();
  previewrgb(p, 8);
}

}  // namespace orvik
