/*
 * Shows a bitmap unscaled from a private copy and passes mouse releases to a callback. setbitmap
 * replaces the copy and schedules the repaint that paintEvent then serves from it.
 */
#include "ui/imageview.h"

#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>

namespace orvik::ui {

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::CrossCursor);
}

void ImageView::setbitmap(const Bitmap& bitmap) {
  if (bitmap.width <= 0 || bitmap.height <= 0) {
    image_ = QImage();
  } else {
    // Our rows are blue, green, red bytes without padding: Qt's BGR888.
    // Converting once here makes every later paint a plain copy.
    const QImage view(bitmap.pixels.data(), bitmap.width, bitmap.height,
                      qsizetype(bitmap.stride()), QImage::Format_BGR888);
    // view only borrows the bitmap's pixels; the change of format allocates new ones, so image_
    // stays valid after the bitmap changes.
    image_ = view.convertToFormat(QImage::Format_RGB32);
  }
  update();
}

void ImageView::paintEvent(QPaintEvent* event) {
  if (image_.isNull()) return;
  QPainter painter(this);
  // One rectangle serves as source and target because the image's origin is the control's.
  const QRect area = event->rect().intersected(image_.rect());
  painter.drawImage(area.topLeft(), image_, area);
}

void ImageView::mouseReleaseEvent(QMouseEvent* event) {
  if (mouseup) {
    // Not clamped: a drag released outside the control gives negative or too large coordinates.
    const QPoint at = event->position().toPoint();
    mouseup(at.x(), at.y());
  }
}

void setupviewer(QWidget& window, const char* name) {
  window.setObjectName(name);
  window.setWindowTitle(name);
  window.setAttribute(Qt::WA_ShowWithoutActivating);
  // The window owns both shortcuts as their parent.
  for (auto key : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)})
    QObject::connect(new QShortcut(key, &window), &QShortcut::activated, &window, &QWidget::close);
}

}  // namespace orvik::ui
