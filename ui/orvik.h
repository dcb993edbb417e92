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

  // The two file dialogs, each built when first used and started in `folder`.
  // Building one early would read the folder that Qt's shared settings
  // remember, which may be anywhere (a scan of /proc never ends).
  QFileDialog& OpenDialog1(const QString& folder);
  QFileDialog& SaveDialog1(const QString& folder);

 protected:
  // Closing the main window ends the program, whatever else is open.
  void closeEvent(QCloseEvent* event) override;

 private:
  Commands& commands_;
  std::array<SpinEdit*, 8> spins_{};
  QFileDialog* opendialog_ = nullptr;
  QFileDialog* savedialog_ = nullptr;
};

}  // namespace orvik::ui
