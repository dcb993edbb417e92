/*
 * Draws a plane into the display window at full size: show the window, read the spin edits, store
 * the shared values, draw, repaint. The repaint comes last, so a fault while drawing skips it.
 */
#include "commands/transfers.h"

#include "image/planes.h"
#include "output/transfers.h"

namespace orvik {

namespace {

double gainof(Platform& p, Spin s) { return p.spinvalue(s) / 100.0; }

void showdisplay(Platform& p) {
  p.show(Window::display);
  p.bringtofront(Window::display);
}

// Must run before the draw call, which is passed only the gains. whitelevel is the plain spin
// value, without black subtracted.
void storeshared(Platform& p) {
  gammaval = p.spinvalue(Spin::gamma) / 100.0;
  whitelevel = p.spinvalue(Spin::white);
}

}  // namespace

void ccdtodisplay(Platform& p) {
  showdisplay(p);
  drawccd();
  p.repaint(Window::display);
}

void rgbtodisplay(Platform& p) {
  showdisplay(p);
  double gains[3];
  // Indexed by the plane's own channel constants, so each gain meets its channel whatever their
  // order.
  gains[redidx] = gainof(p, Spin::red);
  gains[greenidx] = gainof(p, Spin::green);
  gains[blueidx] = gainof(p, Spin::blue);
  storeshared(p);
  drawrgb(gains);
  p.repaint(Window::display);
}

void greentodisplay(Platform& p) {
  showdisplay(p);
  const double gain = gainof(p, Spin::green);
  storeshared(p);
  drawgreen(gain);
  p.repaint(Window::display);
}

void Button4Click(Platform& p) { ccdtodisplay(p); }
void Button2Click(Platform& p) { rgbtodisplay(p); }
void Button8Click(Platform& p) { greentodisplay(p); }

}  // namespace orvik
