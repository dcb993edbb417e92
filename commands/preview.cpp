#include "commands/preview.h"

#include "colour/histogram.h"
#include "colour/render.h"
#include "colour/sensorpreview.h"
#include "commands/rendersettings.h"
#include "image/planes.h"
#include "image/views.h"

namespace orvik {

void preparepreview(Platform& p, int step, int& cols, int& rows) {
  p.show(Window::preview);
  p.bringtofront(Window::preview);
  cols = imgwidth / step;
  rows = imgheight / step;
  p.setoutersize(Window::preview, cols + 34, rows + 34);
  p.placeimage(Window::preview, 5, 5, cols, rows);
  // Our bitmap is always 24-bit, so sizing it is the whole of the bitmap's part.
  previewbitmap.resize(cols, rows);
}

void previewccd(Platform& p, int step) {
  int cols = 0, rows = 0;
  preparepreview(p, step, cols, rows);
  drawsensorview(previewbitmap, step);
  p.repaint(Window::preview);
}

void previewrgb(Platform& p, int step) {
  int cols = 0, rows = 0;
  preparepreview(p, step, cols, rows);
  const Renderer r(readrendersettings(p, SettingsRead::preview));
  // Counted as it renders, for the preview window's histogram.
  renderview(r, previewbitmap, step, cols, rows, &previewcounts.counts);
  previewcounts.fresh = true;
  p.repaint(Window::preview);
}

void previewClick(Platform& p) { previewrgb(p, 4); }

void SpinredChange(Platform& p) { previewrgb(p, 8); }
void SpingreenChange(Platform& p) { previewrgb(p, 8); }
void SpinblueChange(Platform& p) { previewrgb(p, 8); }
void SpingammaChange(Platform& p) { previewrgb(p, 8); }
void SpinSataChange(Platform& p) { previewrgb(p, 8); }
void SpinsatbChange(Platform& p) { previewrgb(p, 8); }
void SpinwhiteChange(Platform& p) { previewrgb(p, 8); }

void showdeveloped(Platform& p) {
  p.setcaption(Window::preview, "Preview");
  p.processmessages();
}

}  // namespace orvik
