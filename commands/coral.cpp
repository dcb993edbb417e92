// The coral tools, which run passes of the reconstruction and output families.
#include "commands/coral.h"

#include "colour/coral.h"
#include "commands/preview.h"
#include "commands/transfers.h"
#include "reconstruct/edgeprofile.h"
#include "reconstruct/greencopy.h"

namespace orvik {

void lineedgeoffsets() { lineedgecodes(cor2first, coralxlast, coralylast); }

namespace {

void todisplay(Platform& p, bool everyrow) {
  p.show(Window::display);
  p.bringtofront(Window::display);
  // With everyrow false the first rows written are y 8 to 15, then 24 to 31, and so on.
  planetodisplay(everyrow);
  p.repaint(Window::display);
}

}  // namespace

void plaintodisplay(Platform& p) { todisplay(p, true); }
void stripetodisplay(Platform& p) { todisplay(p, false); }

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

void showcoralClick(Platform& p) {
  // Replaces the contents of rgbplane with a picture of the offsets in pairplane, so colorcoral or
  // Colorcor2 has to run first, and a developed image has to be rebuilt afterwards.
  coraltorgb();
  plaintodisplay(p);
}

void CoralstripClick(Platform& p) {
  coraltorgb();
  stripetodisplay(p);
}

}  // namespace orvik
