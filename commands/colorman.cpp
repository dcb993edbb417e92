#include "commands/colorman.h"

#include <algorithm>

#include "colour/render.h"
#include "commands/rendersettings.h"
#include "image/planes.h"
#include "image/views.h"

namespace orvik {

void ColormanClick(Platform& p) {
  p.show(Window::display);
  p.bringtofront(Window::display);
  const Renderer r(readrendersettings(p, SettingsRead::colorman));
  // The display window makes its bitmap full size at creation; staying inside
  // it keeps a missing or smaller bitmap from being written past its end.
  const int cols = std::min(imgwidth, displaybitmap.width);
  const int rows = std::min(imgheight, displaybitmap.height);
  renderview(r, displaybitmap, 1, cols, rows);
  p.repaint(Window::display);
}

}  // namespace orvik
