#include "commands/faults.h"

namespace orvik {

std::string faultreport(Platform& p, const std::string& fault) {
  std::string text = fault;
  // The only divisors the spin edits set: gamma, and white minus black (the
  // previews and Colorman) or the white level alone (the transfers).
  const int white = p.spinvalue(Spin::white), black = p.spinvalue(Spin::black);
  if (p.spinvalue(Spin::gamma) == 0) text += "\nGamma is 0.";
  if (white == black)
    text += "\nWhite level equals black level.";
  else if (white == 0)
    text += "\nWhite level is 0.";
  return text;
}

}  // namespace orvik
