// The main window: a button for every pass and experiment, the eight
// rendering spin edits, the log box Memo1, the File, debug and extras menus,
// and the two file dialogs. Every control routes its event to the core
// command of the same handler name through Commands.
#pragma once

#include <QAction>
#include <QFileDialog>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <array>

#include "commands/platform.h"
#include "ui/commands.h"
#include "ui/spinedit.h"

namespace orvik::ui {

class Tmainform : public QMainWindow {
 public:
  explicit Tmainform(Commands& commands);

  SpinEdit* spin(Spin s) const { return spins_[static_cast<int>(s)]; }

  QPlainTextEdit* Memo1 = nullptr;
  QFileDialog* OpenDialog1 = nullptr;
  QFileDialog* SaveDialog1 = nullptr;

 protected:
  // Closing the main window ends the program, whatever else is open.
  void closeEvent(QCloseEvent* event) override;

 private:
  Commands& commands_;
  std::array<SpinEdit*, 8> spins_{};
};

}  // namespace orvik::ui
