// The report of an arithmetic fault that ended a command: the fault's own
// text ("Floating point division by zero") as its first line, then a line
// for each spin edit setting that causes such a fault, saying what to change.
#pragma once

#include <string>

#include "commands/platform.h"

namespace orvik {

std::string faultreport(Platform& p, const std::string& fault);

}  // namespace orvik
