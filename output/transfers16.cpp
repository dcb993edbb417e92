/*
 * Fills a caller's 16-bit bitmap from the colour plane, the sensor plane or the display bitmap.
 * The public functions hand sweep16 a lambda that computes one pixel; sweep16 runs it over blocks
 * of rows on worker threads, so a lambda may write only its own three values. Those are in red,
 * green, blue order, the reverse of the display bitmap's bytes.
 */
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

}  // namespace

void drawrgb16(const double (&gains)[3], Bitmap16& out) {
  sweep16(out, imgwidth, imgheight, [&](int x, int y, std::uint16_t* v) {
    const std::uint16_t* cell = rgb(x, y);
    v[0] = gammavalue16(cell[redidx] * gains[redidx]);
    v[1] = gammavalue16(cell[greenidx] * gains[greenidx]);
    v[2] = gammavalue16(cell[blueidx] * gains[blueidx]);
  });
}

void drawgreen16(double gain, Bitmap16& out) {
  sweep16(out, imgwidth, imgheight, [&](int x, int y, std::uint16_t* v) {
    v[0] = 0;
    v[1] = gammavalue16(rgb(x, y)[greenidx] * gain);
    v[2] = 0;
  });
}

void drawccd16(Bitmap16& out) {
  sweep16(out, imgwidth, imgheight, [](int x, int y, std::uint16_t* v) {
    const int ten = ccd(x, y) & 1023;
    // 1023 gives 65535 and 512 gives 32799.53, stored as 32800.
    v[0] = v[1] = v[2] = std::uint16_t(std::nearbyint(ten * (65535.0 / 1023.0)));
  });
}

void displayto16(Bitmap16& out) {
  sweep16(out, displaybitmap.width, displaybitmap.height, [](int x, int y, std::uint16_t* v) {
    const std::uint8_t* px = displaybitmap.row(y) + 3 * x;
    // 257 is 65535 / 255, so the scaling is exact: 255 becomes 65535, 128 becomes 32896.
    v[0] = std::uint16_t(px[2] * 257);
    v[1] = std::uint16_t(px[1] * 257);
    v[2] = std::uint16_t(px[0] * 257);
  });
}

}  // namespace orvik
