#include "commands/preview.h"

#include <cstdint>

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

namespace {

// Whether every site the view reads holds the three values of site (0, 0).
// The sweep runs in memory order and stops at the first site that differs,
// so on a developed image it ends within a few sites.
bool uniformview(int step, int cols, int rows) {
  const std::uint16_t* first = rgb(0, 0);
  for (int c = 0; c < cols; ++c)
    for (int r = 0; r < rows; ++r) {
      const std::uint16_t* cell = rgb(c * step, r * step);
      if (cell[0] != first[0] || cell[1] != first[1] || cell[2] != first[2]) return false;
    }
  return true;
}

}  // namespace

void previewrgb(Platform& p, int step) {
  int cols = 0, rows = 0;
  preparepreview(p, step, cols, rows);
  const Renderer r(readrendersettings(p, SettingsRead::preview));
  // A plane the preview sees as one colour (all zeros after the green copy,
  // whose red sites it reads, and before the first development): renderpixel
  // gives every pixel the bytes of the first, and leaves the registers as the
  // last pixel would. A fault would come at the first pixel, with nothing
  // drawn, as in the sweep.
  if (cols > 0 && rows > 0 && uniformview(step, cols, rows)) {
    const std::uint16_t* cell = rgb(0, 0);
    const Colour px = renderpixel(r, colourregisters, cell[redidx], cell[greenidx], cell[blueidx]);
    for (int y = 0; y < rows; ++y) {
      std::uint8_t* out = previewbitmap.row(y);
      for (int c = 0; c < cols; ++c, out += 3) {
        out[0] = px.blue;
        out[1] = px.green;
        out[2] = px.red;
      }
    }
  } else {
    renderview(r, previewbitmap, step, cols, rows);
  }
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
