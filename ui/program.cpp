#include "ui/program.h"

#include <QFile>
#include <QTimer>

#include "commands/open.h"

namespace orvik::ui {

Program::Program() {
  mainform = std::make_unique<Tmainform>(commands);
  previewform = std::make_unique<Tpreviewform>();
  displayform = std::make_unique<Tdisplayform>(commands);
  zoom = std::make_unique<Tzoom>(commands);
  platform.attach(mainform.get(), previewform.get(), displayform.get(), zoom.get());
  commands.idle = [this] {
    mainform->noteopened();
    platform.checkdisplay();
    platform.checklevels();
  };
  for (QWidget* w : std::initializer_list<QWidget*>{mainform.get(), previewform.get(), displayform.get(), zoom.get()})
    w->setAcceptDrops(true);
  drops = std::make_unique<RawDrops>([this](const QString& path) {
    commands.run("dropClick", [path](Platform& p) { openfile(p, QFile::encodeName(path).toStdString()); });
  });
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
