#include "colour/previewwindow.h"

#include "image/planes.h"
#include "image/views.h"

namespace orvik {

void preparepreview(Platform& p, int step, int& cols, int& rows) {
  p.show(Window::preview);
  p.bringtofront(Window::preview);
  cols = imgwidth / step;
  rows = imgheight / step;
  p.setoutersize(Window::preview, cols + 34, rows + 34);
  p.placeimage(Window::preview, 5, 5, cols, rows);
  // Our bitmap is always 24-bit, so sizing it is the whole of the bitmap's part.
  previewbitmap.resize(cols, rows);
}

}  // namespace orvik
