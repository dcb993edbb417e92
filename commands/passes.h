// The buttons of the edge-steered reconstruction passes, the five that AUTO
// runs in the order edge profile, green copy, green improvement, red and blue
// interpolation, artifact reduction.
#pragma once

#include "commands/platform.h"

namespace orvik {

void greenedgeClick(Platform& p);  // "greenedge": edgeprofile, then the RGB preview at step 8
void Button6Click(Platform& p);    // "copy greens": greencopy, then the RGB preview at step 8
void newgreenClick(Platform& p);   // "newgreen": greenimprove, then the RGB preview at step 8
void CalcRB2Click(Platform& p);    // "CalcRB2": rbinterp, then the RGB preview at step 8
void fixedgesClick(Platform& p);   // "fixedges": the pass alone, with no preview

}  // namespace orvik
