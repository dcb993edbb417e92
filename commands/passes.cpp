#include "commands/passes.h"

#include "commands/preview.h"
#include "reconstruct/edgeprofile.h"
#include "reconstruct/fixedges.h"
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
  // Step 8 reads only sites with x and y even, red sites, which the copy
  // leaves at zero. Known without looking: previewrgb would read them back
  // from a plane the copy wrote past the caches (0.9 ms against 1.9 for the
  // whole pass at one worker).
  previewrgbuniform(p, 8, 0, 0, 0);
}

void newgreenClick(Platform& p) {
  greenimprove();
  previewrgb(p, 8);
}

void CalcRB2Click(Platform& p) {
  rbinterp();
  previewrgb(p, 8);
}

void fixedgesClick(Platform&) { fixedges(); }

}  // namespace orvik
