// The preview window: the reduced renderings of the sensor and colour planes.
// Its caption is the progress line; the previews size it on every call,
// and a histogram panel of the shown preview lies below the image.
#pragma once

#include <QWidget>

#include "ui/histogramview.h"
#include "ui/imageview.h"

namespace orvik::ui {

class Tpreviewform : public QWidget {
 public:
  Tpreviewform();
  void refresh();  // shows the current preview bitmap and its counts

  ImageView* image1 = nullptr;
  // Below the image: the window is that much taller than a render asks.
  HistogramView* histogram = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

}  // namespace orvik::ui
