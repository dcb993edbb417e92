// The debug menu's colour diagnostics.
#pragma once

#include "commands/platform.h"

namespace orvik {

// "testcolor": tracecolor for the grey values 0, 1, 10, 40, 500 and 1000.
void testcolor1Click(Platform& p);
// Reads the settings (recomputing gamlin), renders one colour through
// renderpixel on colourregisters and appends seven lines to the log: "orgin ",
// "gained ", "xyz ", "lab ", "xyz ", "done " and an empty one. An arithmetic
// fault ends it with orvik::ArithmeticError after the lines appended so far.
void tracecolor(Platform& p, int blue, int green, int red);
// "showgamlin" and "showknee": the value in a message box.
void showgamlin1Click(Platform& p);
void showknee1Click(Platform& p);

}  // namespace orvik
