// The Platform of the command-line tools: no windows and no dialogs. The spin
// edits hold the tool's rendering options, the log box is kept so the tool can
// print what it would show, and captions and message boxes go to whoever the
// tool lets listen.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "commands/platform.h"

namespace orvik::tools {

// The main window's rendering spin edits and the option that sets each; the
// range and default come from the spin edit itself (commands/platform.h).
struct SpinEdit {
  Spin spin;
  const char* option;  // "red", "sata", ...
  const char* name;    // the spin edit's name in the main window
  int maximum;
  int preset;
};
constexpr SpinEdit spinedit(Spin s, const char* option) {
  return {s, option, spinlimit(s).name, spinlimit(s).maximum, spinlimit(s).preset};
}
inline constexpr std::array<SpinEdit, 8> spinedits{{
    spinedit(Spin::red, "red"),
    spinedit(Spin::green, "green"),
    spinedit(Spin::blue, "blue"),
    spinedit(Spin::gamma, "gamma"),
    spinedit(Spin::sata, "sata"),
    spinedit(Spin::satb, "satb"),
    spinedit(Spin::white, "white"),
    spinedit(Spin::black, "black"),
}};

class ConsolePlatform : public Platform {
 public:
  ConsolePlatform() {
    for (const SpinEdit& s : spinedits) spins[static_cast<int>(s.spin)] = s.preset;
  }

  std::array<int, 8> spins{};
  std::vector<std::string> log{"Memo1"};
  std::function<void(const std::string&)> oncaption;  // the preview window's caption: progress
  std::function<void(const std::string&)> onmessage;  // a message box's text

  int spinvalue(Spin s) override { return spins[static_cast<int>(s)]; }
  void setspinvalue(Spin s, int v) override { spins[static_cast<int>(s)] = v; }
  void logclear() override { log.clear(); }
  void logappend(const std::string& line) override { log.push_back(line); }
  void show(Window) override {}
  void bringtofront(Window) override {}
  void setcaption(Window w, const std::string& caption) override {
    if (w == Window::preview && oncaption) oncaption(caption);
  }
  void setoutersize(Window, int, int) override {}
  void placeimage(Window, int, int, int, int) override {}
  void repaint(Window) override {}
  void processmessages() override {}
  // The tools name their files on the command line; no command they run asks.
  bool opendialog(std::string&) override { return false; }
  bool savedialog(std::string&, const std::string&) override { return false; }
  bool confirmreplace(const std::string&) override { return false; }
  void messagebox(const std::string& text) override {
    if (onmessage) onmessage(text);
  }
};

}  // namespace orvik::tools
