#include "ui/program.h"

#include <QTimer>

#include "commands/open.h"

namespace orvik::ui {

Program::Program() {
  mainform = std::make_unique<Tmainform>(commands);
  previewform = std::make_unique<Tpreviewform>();
  displayform = std::make_unique<Tdisplayform>(commands);
  zoom = std::make_unique<Tzoom>(commands);
  platform.attach(mainform.get(), previewform.get(), displayform.get(), zoom.get());
}

Program::~Program() = default;

void Program::start() { mainform->show(); }

void Program::openatstart(const QString& path) {
  platform.rememberraw(path);  // the dialogs start in its folder, as after File > open
  // Queued, so the main window is on screen and the open runs as a command
  // like any other (busy cursor, faults reported, later clicks waiting).
  QTimer::singleShot(0, mainform.get(), [this, name = path.toStdString()] {
    commands.run("open1Click", [name](Platform& p) { openfile(p, name); });
  });
}

}  // namespace orvik::ui
