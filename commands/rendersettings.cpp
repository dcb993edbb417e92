/*
 * Turns the spin edits into one render's settings: gains and saturation are returned, while gamma
 * and the levels go to shared variables, in an order that depends on the caller.
 */
#include "commands/rendersettings.h"

#include "image/planes.h"

namespace orvik {

RenderSettings readrendersettings(Platform& p, SettingsRead who) {
  RenderSettings s;
  s.redgain = p.spinvalue(Spin::red) / 100.0;
  s.greengain = p.spinvalue(Spin::green) / 100.0;
  s.bluegain = p.spinvalue(Spin::blue) / 100.0;
  auto gamma = [&] {
    gammaval = p.spinvalue(Spin::gamma) / 100.0;
    if (who != SettingsRead::colorman) gamlin = gamlinfor(gammaval);
  };
  auto saturation = [&] {
    s.sata = p.spinvalue(Spin::sata) / 100.0;
    s.satb = p.spinvalue(Spin::satb) / 100.0;
  };
  // A spin value of 512 gives 50, and 1024 gives 100.
  auto black = [&] { blacklevel = p.spinvalue(Spin::black) / 10.24; };
  // Reads both spin edits rather than blacklevel, so it can run before or after black: 900 and 100
  // give 800.
  auto white = [&] { whitelevel = p.spinvalue(Spin::white) - p.spinvalue(Spin::black); };
  if (who == SettingsRead::trace) {
    saturation();
    gamma();
  } else {
    gamma();
    saturation();
  }
  if (who == SettingsRead::preview) {
    black();
    white();
  } else {
    white();
    black();
  }
  return s;
}

}  // namespace orvik
