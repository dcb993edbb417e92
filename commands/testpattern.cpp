/*
 * Runs the pattern kernels for three buttons; the two mask buttons differ only in the row flag and
 * draw before they repaint.
 */
#include "commands/testpattern.h"

#include "reconstruct/testpattern.h"

namespace orvik {

namespace {

void maskdisplay(Platform& p, bool everyrow) {
  bayermaskdisplay(everyrow);
  p.repaint(Window::display);
  p.bringtofront(Window::display);
}

}  // namespace

void Button1Click(Platform& p) { maskdisplay(p, true); }
void Button5Click(Platform& p) { maskdisplay(p, false); }
void addpatClick(Platform&) { addtestpattern(); }

}  // namespace orvik
