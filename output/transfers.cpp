#include "output/transfers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "image/arith.h"
#include "image/parallel.h"
#include "image/planes.h"
#include "image/views.h"

namespace orvik {

double gammashare(double x) {
  if (x == 0.0) return 0;
  const double t = fdiv(x, whitelevel);
  if (!(t > 0.0)) throw ArithmeticError(invalidoptext);  // ln of a negative ratio
  return std::exp(fdiv(std::log(t), gammaval));
}

std::uint8_t gammabyte(double x) {
  const double v = std::nearbyint(gammashare(x) * 255.0);
  return v > 255.0 ? 255 : static_cast<std::uint8_t>(v);
}

std::uint16_t gammavalue16(double x) {
  const double v = std::nearbyint(gammashare(x) * 65535.0);
  return v > 65535.0 ? 65535 : static_cast<std::uint16_t>(v);
}

namespace {

// The display window exists from program start; a caller without windows
// (a tool, a test) gets the same bitmap instead of writes past an empty one.
void ensuredisplay() {
  if (displaybitmap.width != imgwidth || displaybitmap.height != imgheight) displayformcreate();
}

// Fills the display rows in bands, reading each band column by column: the
// planes are column-major, so this touches consecutive cells instead of
// striding 1729 cells per pixel. No pixel depends on another, so bands run on
// worker threads; pixel(x, y, out) writes the three bytes of one pixel.
template <class Pixel>
void sweepbands(const Pixel& pixel) {
  constexpr int band = 16;
  parallelfor(0, imgheight, [&](int first, int last) {
    for (int y0 = first; y0 < last; y0 += band) {
      const int y1 = std::min(y0 + band, last);
      std::array<std::uint8_t*, band> rows;
      for (int y = y0; y < y1; ++y) rows[y - y0] = displaybitmap.row(y);
      for (int x = 0; x < imgwidth; ++x)
        for (int y = y0; y < y1; ++y) pixel(x, y, rows[y - y0] + 3 * x);
    }
  });
}

// True when gammabyte cannot fault for any sample of a plane with these
// gains: then every pixel can be computed in any order.
bool faultfree(const double* gains, int n) {
  if (!(whitelevel > 0) || gammaval == 0.0) return false;
  for (int i = 0; i < n; ++i)
    if (!(gains[i] >= 0.0)) return false;
  return true;
}

// gammabyte(e * gain) for every 16-bit element e: 65,536 evaluations instead of
// one per site, the same arithmetic, so the same bytes.
std::vector<std::uint8_t> gammatable(double gain) {
  std::vector<std::uint8_t> table(65536);
  parallelfor(0, 65536, [&](int a, int b) {
    for (int e = a; e < b; ++e) table[e] = gammabyte(double(e) * gain);
  });
  return table;
}

}  // namespace

void drawccd() {
  ensuredisplay();
  sweepbands([](int x, int y, std::uint8_t* out) {
    const auto g = static_cast<std::uint8_t>(ccdplane[cellindex(x, y)] >> 2);
    out[0] = out[1] = out[2] = g;
  });
}

void drawrgb(const double (&gains)[3]) {
  ensuredisplay();
  if (faultfree(gains, 3)) {
    const auto blue = gammatable(gains[blueidx]);
    const auto green = gammatable(gains[greenidx]);
    const auto red = gammatable(gains[redidx]);
    sweepbands([&](int x, int y, std::uint8_t* out) {
      const std::uint16_t* cell = rgbplane[cellindex(x, y)];
      out[0] = blue[cell[blueidx]];
      out[1] = green[cell[greenidx]];
      out[2] = red[cell[redidx]];
    });
  } else {
    // A fault must leave exactly the pixels before it: one pass in row order.
    for (int y = 0; y < imgheight; ++y) {
      std::uint8_t* row = displaybitmap.row(y);
      for (int x = 0; x < imgwidth; ++x, row += 3) {
        const std::uint16_t* cell = rgb(x, y);
        row[0] = gammabyte(cell[blueidx] * gains[blueidx]);
        row[1] = gammabyte(cell[greenidx] * gains[greenidx]);
        row[2] = gammabyte(cell[redidx] * gains[redidx]);
      }
    }
  }
}

void drawgreen(double gain) {
  ensuredisplay();
  if (faultfree(&gain, 1)) {
    const auto green = gammatable(gain);
    sweepbands([&](int x, int y, std::uint8_t* out) {
      out[0] = 0;
      out[1] = green[rgbplane[cellindex(x, y)][greenidx]];
      out[2] = 0;
    });
  } else {
    for (int y = 0; y < imgheight; ++y) {
      std::uint8_t* row = displaybitmap.row(y);
      for (int x = 0; x < imgwidth; ++x, row += 3) {
        row[0] = 0;
        row[1] = gammabyte(rgb(x, y)[greenidx] * gain);
        row[2] = 0;
      }
    }
  }
}

}  // namespace orvik
