/*
 * Forwards each conversion to its register-set form, reading the shared levels and slope afresh
 * per call.
 */
#include "colour/colourmath.h"

namespace orvik {

ColourRegisters colourregisters;

void rgbtoxyz() { rgbtoxyz(colourregisters, whitelevel); }
void xyztolab() { xyztolab(colourregisters, blacklevel); }
void labtoxyz() { labtoxyz(colourregisters); }
void xyztorgb(double gamma) { xyztorgb(colourregisters, gamma, gamlin); }

}  // namespace orvik
