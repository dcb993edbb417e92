#include "commands/auto.h"

#include <chrono>

#include "commands/open.h"
#include "commands/passes.h"

namespace orvik {

void autopasses(Platform& p, const PassTimer& timer) {
  struct Step {
    const char* caption;
    void (*pass)(Platform&);
  };
  static constexpr Step steps[] = {
      {"Building edge profile", greenedgeClick},
      {"Copying green layer", Button6Click},
      {"Impoving green layer", newgreenClick},
      {"interpolation red and blue layer", CalcRB2Click},
      {"Reducing artifacts", fixedgesClick},
  };
  for (const Step& s : steps) {
    p.setcaption(Window::preview, s.caption);
    // Paint events only, so the new caption shows while the pass runs.
    p.processmessages();
    const auto start = std::chrono::steady_clock::now();
    s.pass(p);
    if (timer)
      timer(s.caption, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  p.setcaption(Window::preview, "Preview");
  p.processmessages();
}

void AUTOClick(Platform& p) {
  open1Click(p);
  autopasses(p);
}

}  // namespace orvik
