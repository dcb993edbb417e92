// The preview window's histogram panel: the counts of the rendered preview's
// red, green, blue and luminance values (colour/histogram.h), log or linear,
// with the pixels clipped at either end. It sits below the preview image and
// reads the preview bitmap only, so the bitmap stays as the render drew it.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QWidget>

#include "colour/histogram.h"

namespace orvik::ui {

class HistogramView : public QWidget {
 public:
  explicit HistogramView(QWidget* parent = nullptr);
  void setcounts(const Histogram& counts);  // after every render of the preview
  // Shown in place of the clipped shares while not empty: a setting that
  // makes the whole rendering black.
  void setwarning(const QString& warning);
  const Histogram& histogram() const { return histogram_; }
  bool logarithmic() const;

  static constexpr int panelheight = 118;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QRect plot() const;
  void showclipped();
  Histogram histogram_;
  QString warning_;
  QCheckBox* log_ = nullptr;
  QLabel* clipped_ = nullptr;
};

}  // namespace orvik::ui
