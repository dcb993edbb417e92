#include "ui/imageview.h"

#include <QApplication>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QShortcut>
#include <algorithm>

namespace orvik::ui {

int siteunder(int p, int sites, int pixels) {
  if (pixels <= 0 || sites <= 0) return 0;
  // The centre of control pixel p is at (p + 1/2) x sites / pixels sites.
  const long long twice = (2LL * p + 1) * sites;
  const long long at = twice >= 0 ? twice / (2LL * pixels) : -1;
  return int(std::clamp<long long>(at, 0, sites - 1));
}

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
    image_ = view.convertToFormat(QImage::Format_RGB32);
  }
  rescale();
  update();
}

void ImageView::setshown(QSize natural, QSize shown) {
  if (natural == natural_ && shown == shown_) return;
  natural_ = natural;
  shown_ = shown;
  rescale();
  update();
}

void ImageView::rescale() {
  // A reduced view is drawn from a copy reduced once with averaging (each
  // screen pixel then shows the mean of its sites, not one of them); an
  // enlarged one is painted from the image itself, one block per site.
  const bool reduce = scaled() && !image_.isNull() && shown_.width() < natural_.width();
  if (!reduce) {
    reduced_ = QImage();
    return;
  }
  const QSize part = image_.size().boundedTo(natural_);
  const QSize target(std::max(1, int(qint64(part.width()) * shown_.width() / natural_.width())),
                     std::max(1, int(qint64(part.height()) * shown_.height() / natural_.height())));
  reduced_ = image_.copy(QRect(QPoint(0, 0), part)).scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QPoint ImageView::siteat(QPoint at) const {
  if (!scaled()) return at;
  return {siteunder(at.x(), natural_.width(), shown_.width()), siteunder(at.y(), natural_.height(), shown_.height())};
}

void ImageView::paintEvent(QPaintEvent* event) {
  if (image_.isNull()) return;
  QPainter painter(this);
  if (!scaled()) {
    const QRect area = event->rect().intersected(image_.rect());
    painter.drawImage(area.topLeft(), image_, area);
  } else if (!reduced_.isNull()) {
    const QRect area = event->rect().intersected(reduced_.rect());
    painter.drawImage(area.topLeft(), reduced_, area);
  } else {
    // Enlarged: only the sites of the exposed part, each a block (nearest
    // neighbour, no smoothing), so single sites stay visible as such.
    const double sx = double(shown_.width()) / natural_.width(), sy = double(shown_.height()) / natural_.height();
    const QPoint first = siteat(event->rect().topLeft()), last = siteat(event->rect().bottomRight());
    const QRect sites = QRect(first, last).intersected(image_.rect());
    const QRectF target(sites.left() * sx, sites.top() * sy, sites.width() * sx, sites.height() * sy);
    painter.drawImage(target, image_, sites);
  }
}

void ImageView::mousePressEvent(QMouseEvent* event) {
  pressat_ = event->position().toPoint();
  lastglobal_ = event->globalPosition().toPoint();
  const bool left = event->button() == Qt::LeftButton;
  if (left && shiftselect && (event->modifiers() & Qt::ShiftModifier)) {
    gesture_ = Gesture::select;
    if (!band_) band_ = new QRubberBand(QRubberBand::Rectangle, this);
    band_->setGeometry(QRect(pressat_, QSize(1, 1)));
    band_->show();
  } else {
    gesture_ = Gesture::click;
  }
}

void ImageView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (gesture_ == Gesture::select) {
    band_->setGeometry(QRect(pressat_, at).normalized().intersected(rect()));
    return;
  }
  // A press that travels beyond the drag distance is a pan, not a click.
  if (gesture_ == Gesture::click && pan && (event->buttons() & Qt::LeftButton) &&
      (at - pressat_).manhattanLength() >= QApplication::startDragDistance())
    gesture_ = Gesture::pan;
  if (gesture_ == Gesture::pan) {
    const QPoint global = event->globalPosition().toPoint();
    pan(global - lastglobal_);
    lastglobal_ = global;
  }
}

void ImageView::mouseReleaseEvent(QMouseEvent* event) {
  const Gesture gesture = gesture_;
  gesture_ = Gesture::none;
  const QPoint at = event->position().toPoint();
  if (gesture == Gesture::select) {
    band_->hide();
    const bool dragged = (at - pressat_).manhattanLength() >= QApplication::startDragDistance();
    shiftselect(dragged ? QRect(siteat(pressat_), siteat(at)).normalized() : QRect(siteat(pressat_), QSize(1, 1)),
                dragged);
    return;
  }
  if (gesture == Gesture::pan) return;
  if (mouseup) {
    const QPoint site = siteat(at);
    mouseup(site.x(), site.y());
  }
}

void setupviewer(QWidget& window, const char* name) {
  window.setObjectName(name);
  window.setWindowTitle(name);
  window.setAttribute(Qt::WA_ShowWithoutActivating);
  for (auto key : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)})
    QObject::connect(new QShortcut(key, &window), &QShortcut::activated, &window, &QWidget::close);
}

}  // namespace orvik::ui
