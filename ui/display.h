// The display window: the full-size display bitmap in a scrolling window. A
// mouse-up on the image centres the zoom there.
#pragma once

#include <QScrollArea>

#include "ui/commands.h"
#include "ui/imageview.h"

namespace orvik::ui {

class Tdisplayform : public QScrollArea {
 public:
  explicit Tdisplayform(Commands& commands);
  void refresh();  // shows the current display bitmap
  // Places the image control inside the scrolled area.
  void placeimage(int left, int top, int width, int height);
  // The window size (frame not included) that shows the whole image unscrolled.
  QSize fullsize() const;

  ImageView* Image1 = nullptr;

 private:
  QWidget* canvas_ = nullptr;
};

}  // namespace orvik::ui
