#include "commands/balance.h"

#include <cstdio>
#include <string>

#include "commands/preview.h"

namespace orvik {

namespace {

std::string fixed(double v, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

void setbalance(Platform& p, const BalanceGains& g) {
  p.setspinvalue(Spin::red, g.red);
  p.setspinvalue(Spin::blue, g.blue);
}

// A command's end: on success the preview re-rendered as after a spin
// change, otherwise the reason in a message box.
void finish(Platform& p, const Status& s, const char* what) {
  if (s)
    previewrgb(p, 8);
  else
    p.messagebox(std::string(what) + ": " + s.message);
}

}  // namespace

Status applyareabalance(Platform& p, const SiteRect& area) {
  const SiteRect a = clipped(area);
  const ChannelMeans m = areameans(a);
  BalanceGains g;
  if (Status s = gainsformeans(m, p.spinvalue(Spin::green), g); !s)
    return Status::failure("sites " + describe(area) + ": " + s.message);
  setbalance(p, g);
  p.logappend("white balance from sites " + describe(a) + " (means red " + fixed(m.red, 1) + ", green " +
              fixed(m.green, 1) + ", blue " + fixed(m.blue, 1) + "): red " + std::to_string(g.red) + ", blue " +
              std::to_string(g.blue));
  return Status::success();
}

Status applyautobalance(Platform& p) {
  AutoBalance b;
  if (Status s = autowhitebalance(p.spinvalue(Spin::red), p.spinvalue(Spin::green), p.spinvalue(Spin::blue), b); !s)
    return s;
  setbalance(p, b.gains);
  // Says what the estimate asked for and how much of it was applied, so that
  // gains left as they were read as a decision, not as a command that did
  // nothing.
  p.logappend("auto white balance: red " + std::to_string(b.gains.red) + ", blue " + std::to_string(b.gains.blue) +
              " (the estimate's red " + std::to_string(b.estimated.red) + ", blue " + std::to_string(b.estimated.blue) +
              ", " + fixed(100 * b.confidence, 0) + " % of it applied: estimators " + fixed(b.spread, 3) +
              " apart, expected error " + fixed(b.expectederror, 3) + ", " + fixed(b.outside, 3) +
              " outside the plausible lights)");
  return Status::success();
}

Status applyautolevels(Platform& p) {
  LevelValues l;
  if (Status s = autolevels(p.spinvalue(Spin::red), p.spinvalue(Spin::green), p.spinvalue(Spin::blue), l); !s) return s;
  p.setspinvalue(Spin::black, l.black);
  p.setspinvalue(Spin::white, l.white);
  // Spinwhite ends at 1024: a brighter 99.9 % point clips more than 0.1 %
  // whatever the levels, and only lower gains keep those highlights.
  const std::string beyond =
      l.high > 1024 ? "; the 99.9 % point is beyond the highest white level, 1024: lower the gains to keep the highlights"
                    : "";
  p.logappend("auto levels: black " + std::to_string(l.black) + ", white " + std::to_string(l.white) + " (0.1 % at " +
              std::to_string(l.low) + ", 99.9 % at " + std::to_string(l.high) + beyond + ")");
  return Status::success();
}

void whitebalanceareaClick(Platform& p, const SiteRect& area) {
  finish(p, applyareabalance(p, area), "white balance");
}

void autowhitebalance1Click(Platform& p) { finish(p, applyautobalance(p), "auto white balance"); }

void autolevels1Click(Platform& p) { finish(p, applyautolevels(p), "auto levels"); }

}  // namespace orvik
