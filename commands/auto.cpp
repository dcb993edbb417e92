#include "commands/auto.h"

#include <chrono>

#include "commands/commandtable.h"
#include "commands/open.h"
#include "commands/preview.h"

namespace orvik {

void autopasses(Platform& p, const PassTimer& timer) {
  for (const Command& c : commandtable()) {
    if (!c.progress) continue;
    p.setcaption(Window::preview, c.progress);
    // Paint events only, so the new caption shows while the pass runs.
    p.processmessages();
    const auto start = std::chrono::steady_clock::now();
    c.handler(p);
    if (timer)
      timer(c.progress, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  showdeveloped(p);
}

void AUTOClick(Platform& p) {
  open1Click(p);
  autopasses(p);
}

}  // namespace orvik
