// An image control: shows a snapshot of one of the core's bitmaps from the
// control's top-left, clipped to the control. At its natural size by default;
// the display window also shows it enlarged or reduced (setshown), and then
// maps every pointer position back to the site under it.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>

#include "image/bitmap.h"

class QRubberBand;

namespace orvik::ui {

// The image pixel (site) shown under control pixel p when `sites` pixels are
// shown across `pixels`: the one holding the centre of p, limited to
// 0 .. sites - 1 (a release outside the control names the nearest edge).
int siteunder(int p, int sites, int pixels);

class ImageView : public QWidget {
 public:
  explicit ImageView(QWidget* parent = nullptr);

  // Takes a copy of the bitmap's current pixels and schedules a repaint. The
  // copy keeps what the screen shows apart from a command still drawing.
  void setbitmap(const Bitmap& bitmap);
  const QImage& image() const { return image_; }

  // `natural` pixels of the image shown over `shown` pixels of the control
  // (the owner sizes the control to `shown`). Equal sizes: the plain 1:1 view.
  void setshown(QSize natural, QSize shown);
  // The site under a control position, in image pixels.
  QPoint siteat(QPoint at) const;

  // A click (press and release without a drag) with any button but a
  // Shift+left one, at the site under the pointer.
  std::function<void(int x, int y)> mouseup;
  // Set: a left drag moves the view by the pointer's travel in screen
  // pixels, instead of ending as a click where it is released.
  std::function<void(QPoint travel)> pan;
  // Set: Shift+left drag outlines a rectangle of sites (a rubber band) and
  // names it with dragged true; a Shift+left click names the site clicked
  // (a 1 x 1 rectangle) with dragged false.
  std::function<void(QRect sites, bool dragged)> shiftselect;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  enum class Gesture { none, click, pan, select };
  bool scaled() const { return natural_ != shown_; }
  void rescale();

  QImage image_;
  QImage reduced_;  // image_ smoothly reduced to shown_, when shown smaller
  QSize natural_, shown_;
  Gesture gesture_ = Gesture::none;
  QPoint pressat_, lastglobal_;
  QRubberBand* band_ = nullptr;
};

// What the three viewer windows share: object name and caption, shown
// without taking the keyboard from the window in use, and Esc (or the
// platform's close key) hides the window; its bitmap lives on.
void setupviewer(QWidget& window, const char* name);

}  // namespace orvik::ui
