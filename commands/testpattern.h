// The test-pattern buttons (kernels in reconstruct/testpattern.h).
#pragma once

#include "commands/platform.h"

namespace orvik {

// "Add Bayer": the mask over every display row; repaint; bring the display
// window to the front (it is not shown).
void Button1Click(Platform& p);
// "addstripe": the mask over the rows with bit 3 of y clear (0..7, 16..23,
// ...); repaint; bring to the front.
void Button5Click(Platform& p);
// "add test pat": writes the pattern into ccdplane; redraws nothing.
void addpatClick(Platform& p);

}  // namespace orvik
