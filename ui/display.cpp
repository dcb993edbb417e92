#include "ui/display.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "commands/balance.h"
#include "commands/zoom.h"
#include "image/planes.h"
#include "image/views.h"

namespace orvik::ui {

namespace {

// Zoom levels, screen pixels per site: from an eighth (the whole image in
// 297 x 216) to 8 (each site a block large enough to see its neighbours).
constexpr double levels[] = {1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 1, 1.5, 2, 3, 4, 6, 8};

QAction* viewaction(QWidget* window, const char* name, const QString& text, const QList<QKeySequence>& keys) {
  auto* a = new QAction(text, window);
  a->setObjectName(name);
  a->setShortcuts(keys);
  a->setToolTip(text + " (" + keys.front().toString(QKeySequence::NativeText) + ")");
  // From every window while the display is on screen: it is shown without
  // taking the keyboard, so keys bound to it alone did nothing until it was
  // clicked (and a click opens the zoom).
  a->setShortcutContext(Qt::ApplicationShortcut);
  window->addAction(a);
  return a;
}

}  // namespace

Tdisplayform::Tdisplayform(Commands& commands) {
  setupviewer(*this, "displayform");
  canvas_ = new QWidget;
  canvas_->setObjectName("canvas");
  Image1 = new ImageView(canvas_);
  Image1->setObjectName("Image1");
  Image1->mouseup = [&commands](int x, int y) {
    commands.run("Image1MouseUp", [x, y](Platform& p) { orvik::Image1MouseUp(p, x, y); });
  };
  // Shift+drag: white balance from the sites under the rectangle; Shift+click:
  // from the 9 x 9 sites around the one clicked.
  Image1->shiftselect = [&commands](QRect sites, bool dragged) {
    const SiteRect area = dragged ? SiteRect{sites.x(), sites.y(), sites.width(), sites.height()}
                                  : clickarea(sites.x(), sites.y());
    commands.run("whitebalanceareaClick", [area](Platform& p) { whitebalanceareaClick(p, area); });
  };
  Image1->pan = [this](QPoint travel) {
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - travel.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() - travel.y());
  };
  setWidget(canvas_);
  setWidgetResizable(false);
  setAlignment(Qt::AlignCenter);  // a view smaller than the window sits in its middle
  move(321, 246);
  resize(403, 293);

  // The view actions, on a bar above the scrolled area.
  fit1 = viewaction(this, "fit1", "fit to window", {QKeySequence(Qt::CTRL | Qt::Key_0)});
  actual1 = viewaction(this, "actual1", "100 %", {QKeySequence(Qt::CTRL | Qt::Key_1)});
  zoomin1 = viewaction(this, "zoomin1", "zoom in",
                       {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  zoomout1 = viewaction(this, "zoomout1", "zoom out", {QKeySequence(Qt::CTRL | Qt::Key_Minus)});
  connect(fit1, &QAction::triggered, this, &Tdisplayform::fittowindow);
  connect(actual1, &QAction::triggered, this, &Tdisplayform::actualsize);
  connect(zoomin1, &QAction::triggered, this, &Tdisplayform::zoomin);
  connect(zoomout1, &QAction::triggered, this, &Tdisplayform::zoomout);

  bar_ = new QWidget(this);
  bar_->setObjectName("viewbar");
  auto* row = new QHBoxLayout(bar_);
  row->setContentsMargins(4, 1, 4, 1);
  row->setSpacing(2);
  for (QAction* a : {fit1, actual1, zoomout1, zoomin1}) {
    auto* b = new QToolButton(bar_);
    b->setDefaultAction(a);
    b->setAutoRaise(true);
    row->addWidget(b);
  }
  zoomout1->setText("\u2212");  // the buttons show a minus and a plus; the tooltips say which
  zoomin1->setText("+");
  percent_ = new QLabel(bar_);
  percent_->setObjectName("zoompercent");
  percent_->setToolTip("The scale the image is shown at (100 %: one screen pixel per site)");
  // As wide as the widest text it takes, so the hint beside it never moves.
  const QFontMetrics metrics = percent_->fontMetrics();
  percent_->setMinimumWidth(
      std::max(metrics.horizontalAdvance("shown at 800 %"), metrics.horizontalAdvance("fitted: 12.5 %")) + 12);
  row->addWidget(percent_);
  hint_ = new QLabel(bar_);
  hint_->setObjectName("balancehint");
  row->addWidget(hint_);
  setstale(Stale::no);
  row->addStretch(1);
  setViewportMargins(0, bar_->sizeHint().height(), 0, 0);

  // The creation event: the green display bitmap at (10, 10), full size.
  displayformcreate();
  placeimage(10, 10, imgwidth, imgheight);
  refresh();
}

void Tdisplayform::placeimage(int left, int top, int width, int height) {
  place_ = QRect(left, top, width, height);
  applyscale();
}

void Tdisplayform::applyscale() {
  const QSize shown = scale_ == 1 ? place_.size()
                                  : QSize(std::max(1, int(std::lround(place_.width() * scale_))),
                                          std::max(1, int(std::lround(place_.height() * scale_))));
  Image1->setshown(place_.size(), shown);
  Image1->setGeometry(QRect(place_.topLeft(), shown));
  // The scrolled area reaches to the image's right and bottom edges; away
  // from 100 % it keeps the same margin there, so a fitted image is centred.
  const QSize margin = scale_ == 1 ? QSize(0, 0) : QSize(place_.left(), place_.top());
  canvas_->resize(QSize(place_.left(), place_.top()) + shown + margin);
  // Beside the "100 %" button a bare "100 %" read as a second button.
  percent_->setText((fit_ ? "fitted: " : "shown at ") + QString::number(scale_ * 100, 'f', scale_ < 0.1 ? 1 : 0) +
                    " %");
}

double Tdisplayform::fitscale() const {
  // The viewport without scroll bars (the view bar's margin already taken off).
  const QSize room = maximumViewportSize() - 2 * QSize(place_.left(), place_.top());
  if (place_.width() <= 0 || place_.height() <= 0 || room.width() <= 0 || room.height() <= 0) return levels[0];
  return std::min(double(room.width()) / place_.width(), double(room.height()) / place_.height());
}

void Tdisplayform::setscale(double scale, QPoint around) {
  // The site under `around` before, in sites (fractions kept).
  const QPointF oncanvas = canvas_->mapFrom(viewport(), around) - place_.topLeft();
  const QPointF site(oncanvas.x() / scale_, oncanvas.y() / scale_);
  scale_ = scale;
  applyscale();
  const QPointF now = QPointF(place_.topLeft()) + site * scale_;
  horizontalScrollBar()->setValue(int(std::lround(now.x() - around.x())));
  verticalScrollBar()->setValue(int(std::lround(now.y() - around.y())));
}

void Tdisplayform::fittowindow() {
  fit_ = true;
  setscale(fitscale(), viewport()->rect().center());
}

void Tdisplayform::actualsize() {
  fit_ = false;
  setscale(1, viewport()->rect().center());
}

void Tdisplayform::zoomin() { zoomsteps(1, viewport()->rect().center()); }
void Tdisplayform::zoomout() { zoomsteps(-1, viewport()->rect().center()); }

void Tdisplayform::zoomsteps(int steps, QPoint around) {
  double s = scale_;
  // From a fitted scale between two levels, one step reaches the next one.
  for (; steps > 0; --steps) {
    const double* next = std::upper_bound(std::begin(levels), std::end(levels), s * 1.0001);
    if (next == std::end(levels)) break;
    s = *next;
  }
  for (; steps < 0; ++steps) {
    const double* next = std::lower_bound(std::begin(levels), std::end(levels), s / 1.0001);
    if (next == std::begin(levels)) break;
    s = *(next - 1);
  }
  fit_ = false;
  setscale(s, around);
}

void Tdisplayform::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  const int f = frameWidth();
  bar_->setGeometry(f, f, width() - 2 * f, bar_->sizeHint().height());
  if (fit_) setscale(fitscale(), viewport()->rect().center());
}

void Tdisplayform::wheelEvent(QWheelEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier)) {
    QScrollArea::wheelEvent(event);
    return;
  }
  // One level per notch (120); a touchpad's small steps add up to one.
  wheel_ += event->angleDelta().y();
  const int steps = wheel_ / 120;
  wheel_ -= steps * 120;
  if (steps) zoomsteps(steps, event->position().toPoint());
  event->accept();
}

QSize Tdisplayform::fullsize() const {
  return canvas_->size() + QSize(2 * frameWidth(), 2 * frameWidth() + bar_->sizeHint().height());
}

void Tdisplayform::refresh() { Image1->setbitmap(displaybitmap); }

void Tdisplayform::setstale(Stale stale, const QString& openraw) {
  // A white balance picked here changes the spin edits and the preview, not
  // this image: without a word, the click seemed to have done nothing. A raw
  // opened since it was drawn leaves it too, and the saves would write it.
  switch (stale) {
    case Stale::spins:
      hint_->setText("spin edits changed: Colorman draws it anew");
      hint_->setToolTip("The spin edits have changed since this image was drawn; the preview shows them, and "
                        "Colorman (or RGB>display) draws the image again with them");
      break;
    case Stale::raw:
      // The name cut short where it is long: the bar shares its row.
      hint_->setText("drawn before " + hint_->fontMetrics().elidedText(openraw, Qt::ElideMiddle, 160) +
                     ": AUTO, then Colorman");
      hint_->setToolTip("This image was drawn before " + openraw +
                        " was opened, and the saves write it as it is. Develop the open raw (AUTO), then "
                        "Colorman (or RGB>display) draws it here");
      break;
    case Stale::no:
      hint_->setText("Shift+drag: white balance");
      hint_->setToolTip("Shift+drag a rectangle over something neutral (Shift+click: 9 x 9 sites) to set "
                        "Spinred and Spinblue from it");
      break;
  }
  hint_->setEnabled(stale != Stale::no);
}

}  // namespace orvik::ui
