#include "colour/sensorpreview.h"

#include <cstdint>

#include "colour/previewwindow.h"
#include "image/planes.h"
#include "image/views.h"

namespace orvik {

void previewccd(Platform& p, int step) {
  int cols = 0, rows = 0;
  preparepreview(p, step, cols, rows);
  for (int r = 0; r < rows; ++r) {
    std::uint8_t* px = previewbitmap.row(r);
    for (int c = 0; c < cols; ++c, px += 3) {
      const auto grey = static_cast<std::uint8_t>(ccd(c * step, r * step) >> 2);
      px[0] = px[1] = px[2] = grey;
    }
  }
  p.repaint(Window::preview);
}

}  // namespace orvik
