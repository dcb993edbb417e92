// A Platform without a screen: records what commands do to the windows and
// answers the dialogs from queues the test fills.
#pragma once

#include <array>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commands/platform.h"

namespace orvik::testing {

class FakePlatform : public Platform {
 public:
  FakePlatform();

  // Spin values, initialised to the main window's defaults.
  std::array<int, 8> spins{};
  void setspin(Spin s, int v) { spins[static_cast<int>(s)] = v; }

  std::vector<std::string> log{"Memo1"};
  std::map<Window, std::string> captions;
  std::map<Window, int> shown, fronted, repaints;
  std::map<Window, std::pair<int, int>> outersizes;
  struct Placement { int left, top, width, height; };
  std::map<Window, Placement> placements;
  std::vector<std::string> messages;
  std::vector<std::string> errors;
  std::vector<std::string> events;  // "caption:preview:Building edge profile", "repaint:display", ...
  int processed = 0;

  // Dialog answers: a name, or nullopt for cancel. An empty queue cancels.
  std::deque<std::optional<std::string>> openanswers, saveanswers;
  std::string lastsavename;  // SaveDialog1 keeps the last chosen name
  std::vector<std::string> saveextensions;  // the type each save dialog was run for
  std::vector<std::string> replacequestions;
  bool replaceanswer = true;

  int spinvalue(Spin s) override { return spins[static_cast<int>(s)]; }
  void setspinvalue(Spin s, int v) override {
    setspin(s, v);
    events.push_back(std::string("setspin:") + spinlimit(s).name + ":" + std::to_string(v));
  }
  void logclear() override { log.clear(); }
  void logappend(const std::string& line) override { log.push_back(line); }
  void show(Window w) override;
  void bringtofront(Window w) override;
  void setcaption(Window w, const std::string& c) override;
  void setoutersize(Window w, int width, int height) override { outersizes[w] = {width, height}; }
  void placeimage(Window w, int l, int t, int wd, int ht) override { placements[w] = {l, t, wd, ht}; }
  void repaint(Window w) override;
  void processmessages() override { ++processed; }
  bool opendialog(std::string& filename) override;
  bool savedialog(std::string& filename, const std::string& extension) override;
  bool confirmreplace(const std::string& filename) override;
  void messagebox(const std::string& text) override { messages.push_back(text); }
  // Failures are message boxes too, and also listed apart.
  void errorbox(const std::string& text) override {
    messages.push_back(text);
    errors.push_back(text);
  }
};

const char* windowname(Window w);

// Zeroes every plane, parameter and view bitmap, then sets the start values,
// as at program start. Tests share the process-wide state, so each test that
// depends on it starts here.
void resetall();

}  // namespace orvik::testing
