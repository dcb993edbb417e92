#include "ui/commands.h"

#include <QGuiApplication>
#include <algorithm>
#include <exception>

#include "commands/faults.h"
#include "image/arith.h"

namespace orvik::ui {

namespace {

// The busy cursor for as long as a command runs; dialogs lift it meanwhile.
class BusyCursor {
 public:
  BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { release(); }
  void release() {
    if (held_) QGuiApplication::restoreOverrideCursor();
    held_ = false;
  }

 private:
  bool held_ = true;
};

}  // namespace

void Commands::run(const QString& handler, const Call& command) {
  if (running_) {
    const bool queued = std::any_of(pending_.begin(), pending_.end(),
                                    [&](const auto& p) { return p.first == handler; });
    if (!queued) pending_.emplace_back(handler, command);
    return;
  }
  running_ = true;
  execute(handler, command);
  while (!pending_.empty()) {
    auto next = std::move(pending_.front());
    pending_.pop_front();
    execute(next.first, next.second);
  }
  running_ = false;
}

void Commands::execute(const QString& handler, const Call& command) {
  if (started) started(handler);
  BusyCursor busy;
  // The command ends where a fault is raised; the program goes on. Anything
  // else thrown would otherwise cross Qt's event loop, which ends the process.
  try {
    command(platform_);
  } catch (const ArithmeticError& e) {
    busy.release();
    platform_.errorbox(faultreport(platform_, e.what()));
  } catch (const std::exception& e) {
    busy.release();
    platform_.errorbox(e.what());
  }
}

}  // namespace orvik::ui
