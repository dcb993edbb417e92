#include "ui/program.h"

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

}  // namespace orvik::ui
