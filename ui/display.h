// The display window: the full-size display bitmap in a scrolling window. A
// click on the image centres the zoom on the site under the pointer; a drag
// pans. View actions (a bar above the image, and their keys) show the image
// at 100 % (the start), fitted to the window, or zoomed in and out.
#pragma once

#include <QAction>
#include <QLabel>
#include <QRect>
#include <QScrollArea>

#include "ui/commands.h"
#include "ui/imageview.h"

namespace orvik::ui {

class Tdisplayform : public QScrollArea {
 public:
  explicit Tdisplayform(Commands& commands);
  void refresh();  // shows the current display bitmap
  // Says in the view bar what has changed since the image was drawn: the
  // spin edits, or the raw (openraw, the name of the one now open).
  enum class Stale { no, spins, raw };
  void setstale(Stale stale, const QString& openraw = {});
  // Places the image control inside the scrolled area (sizes at 100 %).
  void placeimage(int left, int top, int width, int height);
  // The window size (frame not included) that shows the whole image unscrolled.
  QSize fullsize() const;

  // The view. scale: screen pixels per site; fitting: the whole image is kept
  // in the window as it is resized, until another view is chosen.
  double scale() const { return scale_; }
  bool fitting() const { return fit_; }
  void fittowindow();  // "fit to window", Ctrl+0
  void actualsize();   // "100 %", Ctrl+1
  void zoomin();       // "zoom in", Ctrl++ (and Ctrl+=)
  void zoomout();      // "zoom out", Ctrl+-
  // steps levels up (> 0) or down, keeping the site under `around` (a
  // position in the viewport) where it is: the wheel with Ctrl.
  void zoomsteps(int steps, QPoint around);

  ImageView* Image1 = nullptr;
  QAction* fit1 = nullptr;
  QAction* actual1 = nullptr;
  QAction* zoomin1 = nullptr;
  QAction* zoomout1 = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void setscale(double scale, QPoint around);
  void applyscale();
  double fitscale() const;

  QWidget* canvas_ = nullptr;
  QWidget* bar_ = nullptr;
  QLabel* percent_ = nullptr;
  QLabel* hint_ = nullptr;
  QRect place_;  // the image control's place and size at 100 %
  double scale_ = 1;
  bool fit_ = false;
  int wheel_ = 0;  // wheel travel not yet turned into a step
};

}  // namespace orvik::ui
