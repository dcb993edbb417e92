// The zoom window: a magnified part of the display bitmap, its factor spin
// edit lying over the image's top-left corner, and its own save menu item.
#pragma once

#include <QAction>
#include <QMainWindow>

#include "ui/commands.h"
#include "ui/imageview.h"
#include "ui/spinedit.h"

namespace orvik::ui {

class Tzoom : public QMainWindow {
 public:
  explicit Tzoom(Commands& commands);
  void refresh();  // shows the current zoom bitmap

  ImageView* Image1 = nullptr;
  SpinEdit* SpinEdit1 = nullptr;
  QAction* savetiff1 = nullptr;
};

}  // namespace orvik::ui
