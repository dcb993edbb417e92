#include "commands/hqinterp.h"

#include "commands/preview.h"
#include "reconstruct/hqinterp.h"

namespace orvik {

void hqinterpClick(Platform& p) {
  p.setcaption(Window::preview, "HQ interpolation");
  hqinterp();
  previewrgb(p, 8);
  // As AUTO ends: the caption no longer says the pass is running.
  showdeveloped(p);
}

}  // namespace orvik
