// The debug menu's colour diagnostics, and the text form of real numbers used
// in the log and in message boxes.
#pragma once

#include <string>

#include "image/platform.h"

namespace orvik {

// A real as the log writes it: rounded to 15 significant digits, trailing
// zeros dropped, a leading '-' for negatives; plain notation for 0 and for
// magnitudes from 0.0001 up to below 1E15, otherwise d[.ddd]E[-]n (no plus
// sign, no leading zeros in the exponent). Non-finite values are "NAN", "INF",
// "-INF". `separator` is the decimal separator.
std::string realtext(double value, const std::string& separator);
// The same with the decimal separator of the process's locale (LC_NUMERIC,
// from localeconv()); the desktop program takes the user's locale at start.
std::string realtext(double value);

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
