// The preview window: the reduced renderings of the sensor and colour planes.
// Its caption is the progress line; the previews size it on every call.
#pragma once

#include <QWidget>

#include "ui/imageview.h"

namespace orvik::ui {

class Tpreviewform : public QWidget {
 public:
  Tpreviewform();
  void refresh();  // shows the current preview bitmap

  ImageView* image1 = nullptr;
};

}  // namespace orvik::ui
