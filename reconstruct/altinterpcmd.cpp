/*
 * Click handlers that each run one interpolation, then call previewrgb.
 */
#include "colour/preview.h"
#include "reconstruct/altinterp.h"

namespace orvik {

void Button3Click(Platform& p) {
  simpleinterp(p);
  previewrgb(p, 8);
}

void Button7Click(Platform& p) {
  dumbblend();
  previewrgb(p, 8);
}

void best3Click(Platform& p) {
  best3sweep(p);
  previewrgb(p, 8);
}

void wait1Click(Platform& p) {
  // Reads the greens already in rgbplane, so an earlier pass must have filled it.
  wait1sweep();
  previewrgb(p, 8);
}

}  // namespace orvik
