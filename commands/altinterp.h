// The buttons of the simpler interpolations (kernels in reconstruct/altinterp.h).
#pragma once

#include "commands/platform.h"

namespace orvik {

// simpleinterpplanes, then a repaint of the display window's image (whose
// content is not changed).
void simpleinterp(Platform& p);
// best3 at one site, appending its log line when it has one.
void best3site(Platform& p, int x, int y);
// best3 at every red and blue site; the log lines come in row order.
void best3sweep(Platform& p);

// Each pass, then the RGB preview at step 8.
void Button3Click(Platform& p);  // "Simple interp"
void Button7Click(Platform& p);  // "dumb blend"
void best3Click(Platform& p);    // "best3"
void wait1Click(Platform& p);    // "wait1"

}  // namespace orvik
