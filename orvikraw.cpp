// orvikraw: the desktop program. Creates the four windows and runs the
// message loop until the main window is closed.
#include <QApplication>

#include "image/atomicfile.h"
#include "ui/program.h"

int main(int argc, char** argv) {
  orvik::removetemporariesonsignals();  // a save cut short by a signal leaves no temporary
  QApplication app(argc, argv);
  QApplication::setApplicationName("orvikraw");
  orvik::ui::Program program;
  program.start();
  return QApplication::exec();
}
