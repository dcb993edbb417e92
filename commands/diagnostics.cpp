/*
 * Logs how a colour changes on its way through the renderer, and shows two values of the output
 * curve in message boxes. The trace hands renderpixel a callback that logs colourregisters at each
 * stage; reading the settings beforehand recomputes gamlin, which showgamlin1Click then reports.
 */
#include "commands/diagnostics.h"

#include "colour/diagnostics.h"
#include "colour/render.h"
#include "commands/rendersettings.h"
#include "image/planes.h"

namespace orvik {

void testcolor1Click(Platform& p) {
  for (int v : {0, 1, 10, 40, 500, 1000}) tracecolor(p, v, v, v);
}

void tracecolor(Platform& p, int blue, int green, int red) {
  const Renderer r(readrendersettings(p, SettingsRead::trace));
  auto ints = [](int a, int b, int c) {
    return std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c);
  };
  auto reals = [](double a, double b, double c) {
    return realtext(a) + " " + realtext(b) + " " + realtext(c);
  };
  p.logappend("orgin " + ints(blue, green, red));
  renderpixel(r, colourregisters, red, green, blue, [&](Stage stage, const ColourRegisters& c) {
    switch (stage) {
      case Stage::gained:
        // Red comes first on this line, while the orgin and done lines start with blue; with
        // unequal inputs the columns do not correspond.
        p.logappend("gained " + ints(c.redval, c.greenval, c.blueval));
        break;
      case Stage::xyz:
      case Stage::xyzback:
        p.logappend("xyz " + reals(c.xval, c.yval, c.zval));
        break;
      case Stage::lab:
        p.logappend("lab " + reals(c.lstar, c.astar, c.bstar));
        break;
      case Stage::done:
        p.logappend("done " + ints(c.blueval, c.greenval, c.redval));
        break;
    }
  });
  p.logappend("");
}

void showgamlin1Click(Platform& p) { p.messagebox(realtext(gamlin)); }

void showknee1Click(Platform& p) { p.messagebox(realtext(knee)); }

}  // namespace orvik
