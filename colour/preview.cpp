/*
 * Renders a reduced view of rgbplane into previewbitmap, then repaints the window; the button and
 * the spin edit handlers differ only in the step they pass.
 */
#include "colour/preview.h"

#include "colour/previewwindow.h"
#include "colour/render.h"
#include "image/views.h"

namespace orvik {

void previewrgb(Platform& p, int step) {
  int cols = 0, rows = 0;
  preparepreview(p, step, cols, rows);
  // The Renderer copies gamlin as it is constructed, so the settings must be read, and gamlin
  // recomputed, before that.
  const Renderer r(readrendersettings(p, SettingsRead::preview));
  renderview(r, previewbitmap, step, cols, rows);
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

}  // namespace orvik
