// Program start: the four windows, created in the order main, preview,
// display, zoom, with the platform the core's commands see them through.
#pragma once

#include <QString>
#include <memory>

#include "ui/commands.h"
#include "ui/display.h"
#include "ui/orvik.h"
#include "ui/qtplatform.h"
#include "ui/showimage.h"
#include "ui/zoomcode.h"

namespace orvik::ui {

class Program {
 public:
  Program();
  ~Program();
  void start();  // shows the main window; the others stay hidden
  // Opens a raw file named on the command line once the message loop runs,
  // as File > open does with the name its dialog returned.
  void openatstart(const QString& path);

  QtPlatform platform;
  Commands commands{platform};
  std::unique_ptr<Tmainform> mainform;
  std::unique_ptr<Tpreviewform> previewform;
  std::unique_ptr<Tdisplayform> displayform;
  std::unique_ptr<Tzoom> zoom;
};

}  // namespace orvik::ui
