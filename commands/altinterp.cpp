/*
 * Connects the interpolation buttons to their kernels: each handler runs its pass first, then
 * previewrgb, so the preview is rendered after the pass.
 */
#include "commands/altinterp.h"

#include "commands/preview.h"
#include "reconstruct/altinterp.h"

namespace orvik {

void simpleinterp(Platform& p) {
  simpleinterpplanes();
  p.repaint(Window::display);
}

void best3site(Platform& p, int x, int y) {
  if (const auto line = best3siteline(x, y)) p.logappend(*line);
}

// The kernel is called once, before the loop, so logging starts after it returns.
void best3sweep(Platform& p) {
  for (const std::string& line : best3sweeplines()) p.logappend(line);
}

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
  wait1sweep();
  previewrgb(p, 8);
}

}  // namespace orvik
