/*
 * Defines the three shared bitmaps and, for two of them, a creation step that sizes the bitmap
 * before filling it.
 */
#include "image/views.h"

#include "image/planes.h"

namespace orvik {

Bitmap previewbitmap;
Bitmap displaybitmap;
Bitmap zoombitmap;

void displayformcreate() {
  displaybitmap.resize(imgwidth, imgheight);
  displaybitmap.fillrect({0, 128, 0});
}

void zoomformcreate(int outerwidth, int outerheight) {
  zoombitmap.resize(outerwidth, outerheight);
  zoombitmap.fillrect({0, 0, 255});
}

}  // namespace orvik
