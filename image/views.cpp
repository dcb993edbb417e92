#include "image/views.h"

namespace orvik {

Bitmap previewbitmap;
Bitmap displaybitmap;
Bitmap zoombitmap;

}  // namespace orvik
