// The red/blue ratio matrix buttons (kernels in colour/ratiomatrix.h).
#pragma once

#include "commands/platform.h"

namespace orvik {

// "calc RB mtrx": stores the ratios; shows nothing.
void calcRBClick(Platform& p);
// "FIXRB": fixrb, then the RGB preview at step 8.
void FIXRBClick(Platform& p);
// "show rb mtr": showrbmatrix, then the RGB preview at step 8.
void shwrbmtrClick(Platform& p);

}  // namespace orvik
