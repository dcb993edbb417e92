// The full-size transfer buttons: "BW>disp;" shows the sensor plane as grey,
// "RGB>display" the colour plane through gains, white level and gamma,
// "Green>disp" the colour plane's green layer alone (kernels in
// output/transfers.h).
#pragma once

#include "commands/platform.h"

namespace orvik {

// Each shows the display window, draws every pixel and repaints it once at the
// end. A fault stops the transfer at the sample that raised it: the pixels
// before it (in row order) stay written and no repaint happens.
void ccdtodisplay(Platform& p);    // reads no spin edit
void rgbtodisplay(Platform& p);    // reads Spinred, Spingreen, Spinblue, Spingamma, Spinwhite
void greentodisplay(Platform& p);  // reads Spingreen, Spingamma, Spinwhite

void Button4Click(Platform& p);  // "BW>disp;"
void Button2Click(Platform& p);  // "RGB>display"
void Button8Click(Platform& p);  // "Green>disp"

}  // namespace orvik
