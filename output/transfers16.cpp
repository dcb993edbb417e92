#include "output/transfers16.h"

#include <cmath>

#include "image/parallel.h"
#include "image/planes.h"
#include "image/views.h"
#include "output/transfers.h"

namespace orvik {

namespace {

// out's pixel (x, y) from pixel(x, y, three values): rows in blocks over the
// workers. gammavalue16 faults where gammabyte does; nothing partial is kept.
template <class Pixel>
void sweep16(Bitmap16& out, int width, int height, const Pixel& pixel) {
  out.resize(width, height);
  parallelblocks(0, height, 16, [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      std::uint16_t* row = out.row(y);
      for (int x = 0; x < width; ++x) pixel(x, y, row + 3 * x);
    }
  });
}

double gainof(Platform& p, Spin s) { return p.spinvalue(s) / 100.0; }

}  // namespace

void rgbtodisplay16(Platform& p, Bitmap16& out) {
  // Read in rgbtodisplay's order, and the same shared values stored.
  const double red = gainof(p, Spin::red), green = gainof(p, Spin::green), blue = gainof(p, Spin::blue);
  gammaval = p.spinvalue(Spin::gamma) / 100.0;
  whitelevel = p.spinvalue(Spin::white);
  sweep16(out, imgwidth, imgheight, [&](int x, int y, std::uint16_t* v) {
    const std::uint16_t* cell = rgb(x, y);
    v[0] = gammavalue16(cell[redidx] * red);
    v[1] = gammavalue16(cell[greenidx] * green);
    v[2] = gammavalue16(cell[blueidx] * blue);
  });
}

void greentodisplay16(Platform& p, Bitmap16& out) {
  const double green = gainof(p, Spin::green);
  gammaval = p.spinvalue(Spin::gamma) / 100.0;
  whitelevel = p.spinvalue(Spin::white);
  sweep16(out, imgwidth, imgheight, [&](int x, int y, std::uint16_t* v) {
    v[0] = 0;
    v[1] = gammavalue16(rgb(x, y)[greenidx] * green);
    v[2] = 0;
  });
}

void ccdtodisplay16(Bitmap16& out) {
  sweep16(out, imgwidth, imgheight, [](int x, int y, std::uint16_t* v) {
    const int ten = ccd(x, y) & 1023;
    v[0] = v[1] = v[2] = std::uint16_t(std::nearbyint(ten * (65535.0 / 1023.0)));
  });
}

void displayto16(Bitmap16& out) {
  sweep16(out, displaybitmap.width, displaybitmap.height, [](int x, int y, std::uint16_t* v) {
    const std::uint8_t* px = displaybitmap.row(y) + 3 * x;
    v[0] = std::uint16_t(px[2] * 257);
    v[1] = std::uint16_t(px[1] * 257);
    v[2] = std::uint16_t(px[0] * 257);
  });
}

}  // namespace orvik
