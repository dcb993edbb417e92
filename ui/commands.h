// The one place every handler of every window runs through: the busy
// cursor, the report of arithmetic faults, and one command at a time.
#pragma once

#include <QString>
#include <deque>
#include <functional>

#include "ui/qtplatform.h"

namespace orvik::ui {

// A command with its arguments bound (a handler, or a handler and a value).
using Call = std::function<void(Platform&)>;

class Commands {
 public:
  explicit Commands(QtPlatform& platform) : platform_(platform) {}

  // Runs the command named by its handler. A command asked for while another
  // runs (a spin edit's auto-repeat fires from a timer while the running
  // command lets paint events through) waits until that one has ended; the
  // same handler is queued once, since it reads the controls when it runs.
  void run(const QString& handler, const Call& command);

  bool running() const { return running_; }

  // Called with the handler's name as each command starts (tests watch it).
  std::function<void(const QString&)> started;

 private:
  void execute(const QString& handler, const Call& command);

  QtPlatform& platform_;
  bool running_ = false;
  std::deque<std::pair<QString, Call>> pending_;
};

}  // namespace orvik::ui
