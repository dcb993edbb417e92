// orvikraw: the desktop program. Creates the four windows and runs the
// message loop until the main window is closed. A raw file named on the
// command line (the desktop entry's %f) is opened once the window is up.
#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <cstdio>

#include "image/atomicfile.h"
#include "ui/program.h"

int main(int argc, char** argv) {
  orvik::removetemporariesonsignals();  // a save cut short by a signal leaves no temporary
  QApplication app(argc, argv);
  QApplication::setApplicationName("orvikraw");
  QApplication::setApplicationVersion(ORVIK_VERSION);
  // Ties the windows to the installed desktop entry and its icon.
  QGuiApplication::setDesktopFileName("orvik-raw");
  QApplication::setWindowIcon(QIcon::fromTheme("orvik-raw"));

  QCommandLineParser parser;
  parser.setApplicationDescription("Develops camera raw files (.crw) into colour images.");
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument("FILE.crw", "a raw file (.crw) to open at start", "[FILE.crw]");
  parser.process(app);
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) {
    std::fprintf(stderr, "orvikraw: one raw file at a time (%lld given)\n", static_cast<long long>(files.size()));
    return 2;
  }

  orvik::ui::Program program;
  program.start();
  if (!files.isEmpty()) program.openatstart(files.front());
  return QApplication::exec();
}
