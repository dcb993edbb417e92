// The one failure convention for what can fail (opening, saving, the tools):
// a result that carries its message, never a silent empty result.
#pragma once

#include <string>
#include <utility>

namespace orvik {

struct Status {
  bool ok = true;
  std::string message;  // what happened, naming the file, when !ok

  static Status success() { return {}; }
  static Status failure(std::string why) { return {false, std::move(why)}; }
  explicit operator bool() const { return ok; }
};

}  // namespace orvik
