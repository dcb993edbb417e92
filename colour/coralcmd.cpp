// The coral tools that run passes of the reconstruction and output families.
#include "colour/coral.h"
#include "colour/preview.h"
#include "image/parallel.h"
#include "image/planes.h"
#include "output/transfers.h"
#include "reconstruct/edgeprofile.h"
#include "reconstruct/greencopy.h"

namespace orvik {

void lineedgeoffsets() {
  // lineedge reads only ccdplane and each site writes only its own pair.
  parallelfor(cor2first, coralxlast + 1, [](int first, int last) {
    for (int x = first; x < last; ++x)
      for (int y = cor2first; y <= coralylast; ++y) {
        std::int8_t* c = pair(x, y);
        c[0] = std::int8_t(lineedge(x, y, 0).code);
        c[1] = std::int8_t(lineedge(x, y, 1).code);
      }
  });
}

void colorcoralClick(Platform& p) {
  clearrgb();
  coraloffsets();
  rgbtodisplay(p);
}

void Colorcor2Click(Platform& p) {
  clearrgb();
  lineedgeoffsets();
  previewrgb(p, 8);
}

}  // namespace orvik
