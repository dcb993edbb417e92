/*
 * Both handlers store the new point or factor, then call placezoom, then redraw; nothing drawn
 * means no repaint.
 */
#include "commands/zoom.h"

namespace orvik {

void drawzoom(Platform& p) {
  if (drawzoomview()) p.repaint(Window::zoom);
}

void Image1MouseUp(Platform& p, int x, int y) {
  p.show(Window::zoom);
  p.bringtofront(Window::zoom);
  zoomx = x;
  zoomy = y;
  placezoom();
  drawzoom(p);
}

void SpinEdit1Change(Platform& p, int value) {
  setzoomfactor(value);
  placezoom();
  drawzoom(p);
}

}  // namespace orvik
