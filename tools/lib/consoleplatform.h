// The Platform of the command-line tools: no windows and no dialogs; the log
// is kept so the tool can print what the main window's log would show.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "image/platform.h"

namespace orvik::tools {

class ConsolePlatform : public Platform {
 public:
  std::vector<std::string> log;
  // The spin edits, at the main window's defaults (red, green, blue, gamma,
  // sata, satb, white, black); a tool's rendering options change them.
  std::array<int, 8> spins{130, 90, 100, 150, 200, 100, 700, 10};

  int spinvalue(Spin s) override { return spins[static_cast<int>(s)]; }
  void logclear() override { log.clear(); }
  void logappend(const std::string& line) override { log.push_back(line); }
  void show(Window) override {}
  void bringtofront(Window) override {}
  void setcaption(Window, const std::string&) override {}
  void setoutersize(Window, int, int) override {}
  void placeimage(Window, int, int, int, int) override {}
  void repaint(Window) override {}
  void processmessages() override {}
  bool opendialog(std::string&) override { return false; }
  bool savedialog(std::string&) override { return false; }
  bool confirmreplace(const std::string&) override { return false; }
  void messagebox(const std::string& text) override { log.push_back(text); }
};

}  // namespace orvik::tools
