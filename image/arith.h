// The arithmetic faults that end a running command: a division by zero or an
// invalid operation where the rendering arithmetic would fault (a gamma of 0,
// a white level of 0). The core throws; the window layer catches it around
// every handler and shows the message in a message box.
#pragma once

#include <stdexcept>

namespace orvik {

class ArithmeticError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* divbyzerotext = "Floating point division by zero";
inline constexpr const char* invalidoptext = "Invalid floating point operation";

// a / b, faulting as the platform's floating-point unit would: x / 0 with
// x != 0 is a division by zero, 0 / 0 an invalid operation.
inline double fdiv(double a, double b) {
  if (b == 0.0) throw ArithmeticError(a == 0.0 || a != a ? invalidoptext : divbyzerotext);
  return a / b;
}

}  // namespace orvik
