#include "ui/histogramview.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace orvik::ui {

namespace {

// n as a share of all the pixels counted: what a count of clipped pixels
// means depends on the preview's size, which the reader does not know.
QString share(std::uint32_t n, std::uint32_t pixels) {
  if (n == 0 || pixels == 0) return "0 %";
  const double percent = 100.0 * n / pixels;
  if (percent < 0.1) return "< 0.1 %";
  return QString::number(percent, 'f', percent < 10 ? 1 : 0) + " %";
}

}  // namespace

HistogramView::HistogramView(QWidget* parent) : QWidget(parent) {
  setObjectName("histogram");
  log_ = new QCheckBox("log", this);
  log_->setObjectName("histogramlog");
  log_->setToolTip("counts on a logarithmic scale (small counts stay visible)");
  log_->setChecked(true);
  connect(log_, &QCheckBox::toggled, this, [this] { update(); });
  clipped_ = new QLabel(this);
  clipped_->setObjectName("histogramclipped");
  setToolTip("red, green and blue filled (where they overlap they add up to white), luminance the light line; "
             "from 0 at the left to 255 at the right, with marks at the quarters");
}

bool HistogramView::logarithmic() const { return log_->isChecked(); }

void HistogramView::setcounts(const Histogram& counts) {
  histogram_ = counts;
  showclipped();
  update();
}

void HistogramView::setwarning(const QString& warning) {
  if (warning == warning_) return;
  warning_ = warning;
  showclipped();
}

void HistogramView::showclipped() {
  // Shares in the panel (the counts do not fit beside "log" in a preview
  // at step 8), the counts in the tooltip. A warning takes the shares' place:
  // it says why they are what they are.
  const QString counts = QString("%1 of the preview's %2 pixels have a channel at 0 (shadows clipped), %3 a channel "
                                 "at 255 (highlights clipped)")
                             .arg(histogram_.clippedlow)
                             .arg(histogram_.pixels)
                             .arg(histogram_.clippedhigh);
  clipped_->setToolTip(counts);
  clipped_->setText(!warning_.isEmpty() ? warning_
                                        : QString("clipped: %1 black, %2 white")
                                              .arg(share(histogram_.clippedlow, histogram_.pixels))
                                              .arg(share(histogram_.clippedhigh, histogram_.pixels)));
  clipped_->adjustSize();
}

QRect HistogramView::plot() const { return QRect(4, 2, width() - 8, height() - 26); }

void HistogramView::resizeEvent(QResizeEvent*) {
  const int y = height() - 22;
  log_->move(4, y);
  log_->adjustSize();
  clipped_->move(log_->width() + 16, y + 2);
}

void HistogramView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect r = plot();
  painter.fillRect(r, QColor(24, 24, 24));
  // Marks at the quarters (64, 128, 192), so a peak's place can be read.
  painter.setPen(QColor(70, 70, 70));
  for (int q = 1; q < 4; ++q) {
    const int x = r.left() + q * r.width() / 4;
    painter.drawLine(x, r.top(), x, r.bottom());
  }
  if (histogram_.pixels == 0 || r.width() < 2 || r.height() < 2) return;
  auto scaled = [this](std::uint32_t n) { return logarithmic() ? std::log1p(double(n)) : double(n); };
  // One scale for the four curves: the largest count of any channel.
  double top = 0;
  for (const auto& c : histogram_.counts) top = std::max(top, scaled(*std::max_element(c.begin(), c.end())));
  if (top <= 0) return;
  painter.setRenderHint(QPainter::Antialiasing);
  const struct {
    HistogramChannel channel;
    QColor colour;
  } curves[] = {{HistogramChannel::red, QColor(230, 60, 60, 150)},
                {HistogramChannel::green, QColor(60, 200, 60, 150)},
                {HistogramChannel::blue, QColor(70, 110, 240, 150)},
                {HistogramChannel::luminance, QColor(235, 235, 235, 200)}};
  for (const auto& c : curves) {
    const auto& counts = histogram_.of(c.channel);
    QPainterPath path(QPointF(r.left(), r.bottom() + 1));
    for (int v = 0; v < 256; ++v)
      path.lineTo(r.left() + (v + 0.5) * r.width() / 256.0, r.bottom() + 1 - scaled(counts[v]) / top * r.height());
    path.lineTo(r.right() + 1, r.bottom() + 1);
    if (c.channel == HistogramChannel::luminance) {
      painter.setPen(QPen(c.colour, 1.2));
      painter.setBrush(Qt::NoBrush);
    } else {
      painter.setPen(Qt::NoPen);
      painter.setBrush(c.colour);
    }
    painter.setCompositionMode(c.channel == HistogramChannel::luminance ? QPainter::CompositionMode_SourceOver
                                                                         : QPainter::CompositionMode_Plus);
    painter.drawPath(path);
  }
}

}  // namespace orvik::ui
