#include "ui/display.h"

#include "image/planes.h"
#include "image/views.h"
#include "commands/zoom.h"

namespace orvik::ui {

Tdisplayform::Tdisplayform(Commands& commands) {
  setupviewer(*this, "displayform");
  canvas_ = new QWidget;
  canvas_->setObjectName("canvas");
  Image1 = new ImageView(canvas_);
  Image1->setObjectName("Image1");
  Image1->mouseup = [&commands](int x, int y) {
    commands.run("Image1MouseUp", [x, y](Platform& p) { orvik::Image1MouseUp(p, x, y); });
  };
  setWidget(canvas_);
  setWidgetResizable(false);
  move(321, 246);
  resize(403, 293);

  // The creation event: the green display bitmap at (10, 10), full size.
  displayformcreate();
  placeimage(10, 10, imgwidth, imgheight);
  refresh();
}

void Tdisplayform::placeimage(int left, int top, int width, int height) {
  Image1->setGeometry(left, top, width, height);
  // The scrolled area reaches to the image's right and bottom edges.
  canvas_->resize(left + width, top + height);
}

QSize Tdisplayform::fullsize() const {
  return canvas_->size() + QSize(2 * frameWidth(), 2 * frameWidth());
}

void Tdisplayform::refresh() { Image1->setbitmap(displaybitmap); }

}  // namespace orvik::ui
