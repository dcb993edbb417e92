#include "ui/program.h"

#include <QFile>

#include "commands/reopen.h"

namespace orvik::ui {

Program::Program() {
  mainform = std::make_unique<Tmainform>(commands);
  previewform = std::make_unique<Tpreviewform>();
  displayform = std::make_unique<Tdisplayform>(commands);
  zoom = std::make_unique<Tzoom>(commands);
  platform.attach(mainform.get(), previewform.get(), displayform.get(), zoom.get());
  commands.idle = [this] { mainform->noteopened(); };
  for (QWidget* w : std::initializer_list<QWidget*>{mainform.get(), previewform.get(), displayform.get(), zoom.get()})
    w->setAcceptDrops(true);
  drops = std::make_unique<RawDrops>([this](const QString& path) {
    commands.run("dropClick", [path](Platform& p) { openchosen(p, QFile::encodeName(path).toStdString()); });
  });
}

Program::~Program() = default;

void Program::start() { mainform->show(); }

}  // namespace orvik::ui
