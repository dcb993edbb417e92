// The buttons of the reconstruction passes: each runs its pass, then renders
// the RGB preview at step 8. Kept apart from the passes so that they can be
// used without the renderer.
#include "colour/preview.h"
#include "reconstruct/edgeprofile.h"
#include "reconstruct/greencopy.h"
#include "reconstruct/greenimprove.h"
#include "reconstruct/rbinterp.h"

namespace orvik {

void greenedgeClick(Platform& p) {
  edgeprofile();
  previewrgb(p, 8);
}

void Button6Click(Platform& p) {
  greencopy();
  previewrgb(p, 8);
}

void newgreenClick(Platform& p) {
  greenimprove();
  previewrgb(p, 8);
}

void CalcRB2Click(Platform& p) {
  rbinterp();
  previewrgb(p, 8);
}

}  // namespace orvik
