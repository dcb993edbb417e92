// The main window's commands by the names orvik-develop takes for them: the
// plane commands a development may run (--steps) and the renderings into the
// display bitmap that precede a save (--transfer), both from the command table
// (commands/commandtable.h). Each runs the very handler its button runs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "commands/auto.h"
#include "commands/platform.h"
#include "image/status.h"

namespace orvik::tools {

struct Step {
  const char* name;     // as typed: "copygreens"
  const char* button;   // the button's caption in the main window ("copy greens"), or ""
  void (*handler)(Platform&);  // null for "auto", which runs the five AUTO passes
  const char* what;     // what it does, for --help
};

// Every step, in the order --help lists them.
const std::vector<Step>& steps();

// The comma-separated names, in order; an empty list is no step at all.
// Refuses an unknown or empty name, listing the known ones.
Status parsesteps(const std::string& list, std::vector<const Step*>& out);

// Runs the steps in order. `starting` hears of each step before it runs; the
// timer receives each step's name and wall time, and for "auto" each of the
// five passes by its caption instead.
void runsteps(Platform& p, const std::vector<const Step*>& list, const PassTimer& timer = {},
              const std::function<void(const Step&)>& starting = {});

// The renderings of the display bitmap before the save.
struct Transfer {
  const char* name;    // "colorman", "rgb", "green", "bw", "none"
  const char* button;  // "Colorman", "RGB>display", ...; "" for none
  void (*handler)(Platform&);  // null for "none": the display as the steps left it
  const char* what;    // what it does, for --help
};
inline constexpr const char* defaulttransfer = "colorman";
const std::vector<Transfer>& transfers();
const Transfer* findtransfer(const std::string& name);

// "a, b, c": the names of a table, for messages and the help.
std::string stepnames();
std::string transfernames();

}  // namespace orvik::tools
