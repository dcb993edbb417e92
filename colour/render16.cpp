#include "colour/render16.h"

#include "image/parallel.h"
#include "image/planes.h"

namespace orvik {

void renderview16(const Renderer& r, Bitmap16& out, Bitmap* bytes) {
  out.resize(imgwidth, imgheight);
  if (bytes) bytes->resize(imgwidth, imgheight);
  // Blocks of rows to whichever worker is free; a fault is rethrown by
  // parallelblocks, and nothing partial is ever saved.
  parallelblocks(0, imgheight, 16, [&](int first, int last) {
    ColourRegisters c;
    for (int y = first; y < last; ++y) {
      std::uint16_t* row = out.row(y);
      std::uint8_t* byterow = bytes ? bytes->row(y) : nullptr;
      for (int x = 0; x < imgwidth; ++x) {
        const std::uint16_t* cell = rgbplane[cellindex(x, y)];
        const Encoded e = renderencoded(r, c, cell[redidx], cell[greenidx], cell[blueidx], NoTrace{});
        row[3 * x] = displayvalue16(e.red);
        row[3 * x + 1] = displayvalue16(e.green);
        row[3 * x + 2] = displayvalue16(e.blue);
        if (byterow) {
          byterow[3 * x] = std::uint8_t(displayvalue(e.blue));
          byterow[3 * x + 1] = std::uint8_t(displayvalue(e.green));
          byterow[3 * x + 2] = std::uint8_t(displayvalue(e.red));
        }
      }
    }
  });
}

}  // namespace orvik
