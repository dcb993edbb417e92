/*
 * Shows the shared preview bitmap above a histogram, which takes ready-made counts when they are
 * fresh and otherwise counts the bitmap.
 */
#include "ui/showimage.h"

#include "colour/histogram.h"
#include "image/views.h"

namespace orvik::ui {

Tpreviewform::Tpreviewform() {
  setupviewer(*this, "previewform");
  image1 = new ImageView(this);
  image1->setObjectName("image1");
  image1->setGeometry(0, 0, 673, 453);
  histogram = new HistogramView(this);
  move(423, 128);
  resize(696, 480);
}

void Tpreviewform::refresh() {
  image1->setbitmap(previewbitmap);
  if (previewcounts.fresh) {
    histogram->setcounts(previewcounts.counts);
    // Cleared so these counts serve one refresh only; a later one may show a changed bitmap.
    previewcounts.fresh = false;
  } else {
    histogram->setcounts(histogramof(previewbitmap));
  }
}

// Only the panel follows the window's size; image1 keeps the geometry last set.
void Tpreviewform::resizeEvent(QResizeEvent*) {
  histogram->setGeometry(0, height() - HistogramView::panelheight, width(), HistogramView::panelheight);
}

}  // namespace orvik::ui
