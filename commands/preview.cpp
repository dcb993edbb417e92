#include "commands/preview.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "colour/histogram.h"
#include "colour/render.h"
#include "colour/renderfast.h"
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
  previewcounts.fresh = false;  // the window counts the sensor view itself
  p.repaint(Window::preview);
}

namespace {

// Views whose sites share red and blue and differ in green alone are drawn
// from a table over green, up to this bound.
constexpr int greenfamilylimit = 4096;

// renderpixel of (red, green, blue) for the greens the view meets, filled
// eight at a time, on first use, through the filtered kernel (whose
// undecided lanes renderpixel takes).
class GreenTable {
 public:
  GreenTable(const Renderer& r, const FastRender& fast, std::uint16_t red, std::uint16_t blue)
      : r_(r), fast_(fast), isa_(isafor(Isa::automatic)), red_(red), blue_(blue) {}

  Colour operator[](int green) {
    if (!filled_[green / 8]) fill(green / 8 * 8);
    return colours_[green];
  }

 private:
  void fill(int g) {
    std::uint16_t reds[8], greens[8], blues[8];
    for (int l = 0; l < 8; ++l) {
      reds[l] = red_;
      greens[l] = std::uint16_t(g + l);
      blues[l] = blue_;
    }
    std::uint8_t out[3][8];
    const unsigned undecided = fast_.usable ? fastpixels(fast_, isa_, reds, greens, blues, out) : 0xffu;
    for (int l = 0; l < 8; ++l)
      colours_[g + l] = undecided >> l & 1 ? renderpixel(r_, scratch_, red_, g + l, blue_)
                                           : Colour{out[2][l], out[1][l], out[0][l]};
    filled_[g / 8] = true;
  }

  const Renderer& r_;
  const FastRender& fast_;
  const Isa isa_;
  const std::uint16_t red_, blue_;
  ColourRegisters scratch_;
  Colour colours_[greenfamilylimit];
  bool filled_[greenfamilylimit / 8] = {};
};

// Draws the view if every site it reads holds the red and blue of site (0, 0)
// and a green below greenfamilylimit; returns false, having drawn part of it,
// at the first site that does not. The sweep runs in memory order, so on a
// developed image it ends within a few sites.
bool drawgreenfamily(const Renderer& r, const FastRender& fast, int step, int cols, int rows) {
  const std::uint16_t red = rgb(0, 0)[redidx], blue = rgb(0, 0)[blueidx];
  GreenTable table(r, fast, red, blue);
  for (int c = 0; c < cols; ++c) {
    // The plane is seldom in cache here, and the column's cells lie a line
    // apart or nearly: the column two on is fetched as this one is drawn.
    const int ahead = (c + 2 < cols ? c + 2 : cols - 1) * step;
    for (int y = 0; y < rows; ++y) {
      __builtin_prefetch(rgb(ahead, y * step));
      const std::uint16_t* cell = rgb(c * step, y * step);
      if (cell[redidx] != red || cell[blueidx] != blue || cell[greenidx] >= greenfamilylimit) return false;
      const Colour px = table[cell[greenidx]];
      std::uint8_t* out = previewbitmap.row(y) + 3 * c;
      out[0] = px.blue;
      out[1] = px.green;
      out[2] = px.red;
    }
  }
  // The registers as the last pixel leaves them.
  renderpixel(r, colourregisters, red, rgb((cols - 1) * step, (rows - 1) * step)[greenidx], blue);
  return true;
}

// The renderer of the last preview and its filtered kernel, kept while the
// settings and the shared values they were made from stay as they were: the
// previews of AUTO's passes follow each other with the same ones, and making
// the tables costs about half a millisecond, on one core, each time.
class PreviewRenderer {
 public:
  const Renderer& get(const RenderSettings& s) {
    const Inputs now{s, whitelevel, blacklevel, gammaval, gamlin};
    if (!renderer_ || std::memcmp(&now, &inputs_, sizeof now) != 0) {
      fast_.reset();
      renderer_ = std::make_unique<Renderer>(s);
      fast_ = std::make_unique<FastRender>(*renderer_);
      inputs_ = now;
    }
    return *renderer_;
  }
  const FastRender& fast() const { return *fast_; }

 private:
  // Compared byte for byte: a -0 is not taken for a 0.
  struct Inputs {
    RenderSettings settings;
    std::int64_t white;
    double black, gamma, slope;
  };
  static_assert(sizeof(Inputs) == sizeof(RenderSettings) + 32, "no padding between the compared bytes");
  Inputs inputs_{};
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<FastRender> fast_;
};

PreviewRenderer previewrenderer;

}  // namespace

void previewrgb(Platform& p, int step) {
  int cols = 0, rows = 0;
  preparepreview(p, step, cols, rows);
  const Renderer& r = previewrenderer.get(readrendersettings(p, SettingsRead::preview));
  // After the green copy every site the preview reads is a red site holding
  // zeros, and after the green improvement it holds a green alone; such a
  // view takes one render per green value instead of one per pixel. Settings
  // that can fault take the sweep, which faults where the rules do, and so
  // does a view that turns out not to be of one family: the sweep redraws
  // every pixel.
  // The sweep counts as it renders, for the preview window's histogram; the
  // window counts the other drawings itself.
  previewcounts.fresh = false;
  if (r.canfault() || cols <= 0 || rows <= 0 || !drawgreenfamily(r, previewrenderer.fast(), step, cols, rows)) {
    renderview(r, previewbitmap, step, cols, rows, &previewcounts.counts);
    previewcounts.fresh = true;
  }
  p.repaint(Window::preview);
}

void previewrgbuniform(Platform& p, int step, int red, int green, int blue) {
  int cols = 0, rows = 0;
  preparepreview(p, step, cols, rows);
  const Renderer& r = previewrenderer.get(readrendersettings(p, SettingsRead::preview));
  previewcounts.fresh = false;
  if (cols > 0 && rows > 0) {
    // Every pixel's bytes, and the registers the last one leaves; a fault
    // comes at the first pixel, with nothing drawn, as in the sweep.
    const Colour px = renderpixel(r, colourregisters, red, green, blue);
    for (int y = 0; y < rows; ++y) {
      std::uint8_t* out = previewbitmap.row(y);
      for (int c = 0; c < cols; ++c, out += 3) {
        out[0] = px.blue;
        out[1] = px.green;
        out[2] = px.red;
      }
    }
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
