// The "HQ interp" command (menu extras; the pass is reconstruct/hqinterp.h).
#pragma once

#include "commands/platform.h"

namespace orvik {

// Its caption on the preview window, the pass, then the RGB preview at step 8.
void hqinterpClick(Platform& p);

}  // namespace orvik
