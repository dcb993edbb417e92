#include "tools/lib/steps.h"

#include <chrono>

#include "colour/colorman.h"
#include "colour/coral.h"
#include "colour/ratiomatrix.h"
#include "output/transfers.h"
#include "reconstruct/altinterp.h"
#include "reconstruct/edgeprofile.h"
#include "reconstruct/fixedges.h"
#include "reconstruct/greencopy.h"
#include "reconstruct/greenimprove.h"
#include "reconstruct/hqinterp.h"
#include "reconstruct/rbinterp.h"
#include "reconstruct/testpattern.h"

namespace orvik::tools {

const std::vector<Step>& steps() {
  static const std::vector<Step> table = {
      {"auto", "AUTO (without the open)", nullptr},
      {"greenedge", "greenedge", greenedgeClick},
      {"copygreens", "copy greens", Button6Click},
      {"newgreen", "newgreen", newgreenClick},
      {"calcrb2", "CalcRB2", CalcRB2Click},
      {"fixedges", "fixedges", fixedgesClick},
      {"hq", "HQ interp", hqinterpClick},
      {"simpleinterp", "Simple interp", Button3Click},
      {"dumbblend", "dumb blend", Button7Click},
      {"best3", "best3", best3Click},
      {"wait1", "wait1", wait1Click},
      {"calcrb", "calc RB mtrx", calcRBClick},
      {"fixrb", "FIXRB", FIXRBClick},
      {"showrbmtr", "show rb mtr", shwrbmtrClick},
      {"colorcoral", "colorcoral", colorcoralClick},
      {"colorcor2", "Colorcor2", Colorcor2Click},
      {"showcoral", "showcoral", showcoralClick},
      {"coralstrip", "Coralstrip", CoralstripClick},
      {"addbayer", "Add Bayer", Button1Click},
      {"addstripe", "addstripe", Button5Click},
      {"addpat", "add test pat", addpatClick},
  };
  return table;
}

const std::vector<Transfer>& transfers() {
  static const std::vector<Transfer> table = {
      {"colorman", "Colorman", ColormanClick},
      {"rgb", "RGB>display", Button2Click},
      {"green", "Green>disp", Button8Click},
      {"bw", "BW>disp;", Button4Click},
      {"none", "", nullptr},
  };
  return table;
}

namespace {

template <class Table>
std::string names(const Table& table) {
  std::string text;
  for (const auto& entry : table) text += (text.empty() ? "" : ", ") + std::string(entry.name);
  return text;
}

}  // namespace

std::string stepnames() { return names(steps()); }
std::string transfernames() { return names(transfers()); }

const Transfer* findtransfer(const std::string& name) {
  for (const Transfer& t : transfers())
    if (name == t.name) return &t;
  return nullptr;
}

Status parsesteps(const std::string& list, std::vector<const Step*>& out) {
  out.clear();
  if (list.empty()) return Status::success();
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = list.find(',', at);
    const std::string name = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    const Step* found = nullptr;
    for (const Step& s : steps())
      if (name == s.name) found = &s;
    if (!found)
      return Status::failure((name.empty() ? std::string("an empty step name") : "unknown step \"" + name + "\"") +
                             " in --steps; the steps are: " + stepnames());
    out.push_back(found);
    if (comma == std::string::npos) return Status::success();
    at = comma + 1;
  }
}

void runsteps(Platform& p, const std::vector<const Step*>& list, const PassTimer& timer,
              const std::function<void(const Step&)>& starting) {
  for (const Step* s : list) {
    if (starting) starting(*s);
    if (!s->handler) {
      autopasses(p, timer);
      continue;
    }
    const auto start = std::chrono::steady_clock::now();
    s->handler(p);
    if (timer) timer(s->name, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
}

}  // namespace orvik::tools
