#include "tools/lib/steps.h"

#include <chrono>

#include "commands/colorman.h"
#include "commands/coral.h"
#include "commands/ratiomatrix.h"
#include "commands/transfers.h"
#include "commands/altinterp.h"
#include "commands/passes.h"
#include "commands/hqinterp.h"
#include "commands/testpattern.h"

namespace orvik::tools {

const std::vector<Step>& steps() {
  static const std::vector<Step> table = {
      {"auto", "", nullptr, "the five passes of AUTO, without its open"},
      {"greenedge", "greenedge", greenedgeClick, "the edge profile"},
      {"copygreens", "copy greens", Button6Click, "the green samples into a cleared colour plane"},
      {"newgreen", "newgreen", newgreenClick, "edge-steered greens at the red and blue sites"},
      {"calcrb2", "CalcRB2", CalcRB2Click, "edge-steered red and blue"},
      {"fixedges", "fixedges", fixedgesClick, "artifact reduction at edges"},
      {"hq", "HQ interp", hqinterpClick, "directional reconstruction of all three colours"},
      {"simpleinterp", "Simple interp", Button3Click, "all three colours by plain means"},
      {"dumbblend", "dumb blend", Button7Click, "greens at red and blue sites: the plain mean"},
      {"best3", "best3", best3Click, "greens at red and blue sites: mean of the closest three"},
      {"wait1", "wait1", wait1Click, "greens at red and blue sites: a weighted mean"},
      {"calcrb", "calc RB mtrx", calcRBClick, "stores the red/green and blue/green ratios"},
      {"fixrb", "FIXRB", FIXRBClick, "red and blue from green and the stored ratios"},
      {"showrbmtr", "show rb mtr", shwrbmtrClick, "the stored ratios as colours"},
      {"colorcoral", "colorcoral", colorcoralClick, "coral offsets; clears the colour plane"},
      {"colorcor2", "Colorcor2", Colorcor2Click, "line-edge offsets; clears the colour plane"},
      {"showcoral", "showcoral", showcoralClick, "the offsets in false colour, into the display image"},
      {"coralstrip", "Coralstrip", CoralstripClick, "the same in bands of eight rows"},
      {"addbayer", "Add Bayer", Button1Click, "the mosaic mask over the display image"},
      {"addstripe", "addstripe", Button5Click, "the mask in bands of eight rows"},
      {"addpat", "add test pat", addpatClick, "a test pattern into the sensor plane"},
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
