// The text form of real numbers used in the log and in message boxes.
#pragma once

#include <string>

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

}  // namespace orvik
