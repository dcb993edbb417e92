// An image control: shows a snapshot of one of the core's bitmaps at its
// natural size from the control's top-left, clipped to the control.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

#include "image/bitmap.h"

namespace orvik::ui {

class ImageView : public QWidget {
 public:
  explicit ImageView(QWidget* parent = nullptr);

  // Takes a copy of the bitmap's current pixels and schedules a repaint. The
  // copy keeps what the screen shows apart from a command still drawing.
  void setbitmap(const Bitmap& bitmap);
  const QImage& image() const { return image_; }

  // Mouse-up with any button, in pixel coordinates of the image.
  std::function<void(int x, int y)> mouseup;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QImage image_;
};

// What the three viewer windows share: object name and caption, shown
// without taking the keyboard from the window in use, and Esc (or the
// platform's close key) hides the window; its bitmap lives on.
void setupviewer(QWidget& window, const char* name);

}  // namespace orvik::ui
