#include "ui/showimage.h"

#include "image/views.h"

namespace orvik::ui {

Tpreviewform::Tpreviewform() {
  setupviewer(*this, "previewform");
  image1 = new ImageView(this);
  image1->setObjectName("image1");
  image1->setGeometry(0, 0, 673, 453);
  move(423, 128);
  resize(696, 480);
}

void Tpreviewform::refresh() { image1->setbitmap(previewbitmap); }

}  // namespace orvik::ui
