// The sensor preview: the raw mosaic of ccdplane as a reduced grey image.
#pragma once

#include "image/platform.h"

namespace orvik {

// Draws every step-th site of every step-th row of ccdplane into the preview
// bitmap as grey v div 4 (low eight bits), then repaints the preview window.
void previewccd(Platform& p, int step);

}  // namespace orvik
