// The TIFF writer: one bitmap as an uncompressed little-endian TIFF with one
// strip and one image file directory, written in one forward pass (header with
// a provisional directory offset, out-of-line values, rows, directory) and a
// final seek back to offset 4 for the real directory offset.
//
// Three layouts: RGB for 24 and 32 bits per pixel (every save produces this
// one), palette for 4 and 8 bits, bilevel for 1 bit. Every offset in the file
// is the stream's position when the value was written; no alignment byte is
// inserted, so the directory may start at an odd offset.
//
// Choices where a bitmap falls outside those layouts: 16 bits per pixel and any
// depth other than 1, 4, 8, 24 and 32 are refused (nothing is written); rows
// stored top row first (negative height) are written top row first as well,
// giving the same file as the bottom-up bitmap; missing colour table entries
// are black; sizes a SHORT entry or a 32-bit offset cannot describe, and rows
// shorter than the depth needs, are refused.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "image/status.h"

namespace orvik {

// A device-independent image, the form the writer reads a bitmap in.
struct Dib {
  std::int32_t width = 0;
  std::int32_t height = 0;      // > 0: buffer row 0 is the bottom row; < 0: the top row
  std::uint16_t bitcount = 0;   // bits per pixel
  std::vector<std::uint8_t> colours;  // colour table: blue, green, red, reserved per entry
  std::vector<std::uint8_t> pixels;   // |height| rows, each padded to a multiple of 4 bytes
};

// Our 24-bit bitmap as a bottom-up Dib with 4-byte-aligned rows.
Dib dibfrombitmap(const Bitmap& bitmap);

// start / rows / finish. Rows are handed top row first, rowbytes() each.
class TiffWriter {
 public:
  enum class Layout { rgb, palette, bilevel };

  // Writes the header and the values that precede the rows. The stream must
  // be empty and seekable. For the palette layout `colourmap` holds the red,
  // green and blue tables of 2^bits entries each, in that order.
  Status start(std::ostream& out, Layout layout, int width, int height, int bits,
               const std::vector<std::uint16_t>& colourmap = {});
  void row(const std::uint8_t* bytes);
  std::size_t rowbytes() const { return rowbytes_; }
  // Writes what follows the rows and the directory, patches offset 4, then
  // flushes and checks the stream.
  Status finish();

 private:
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
  };
  void put16(std::uint16_t v);
  void put32(std::uint32_t v);
  std::uint32_t position();
  void putresolutionsandsoftware();
  std::vector<Entry> entries() const;

  std::ostream* out_ = nullptr;
  Layout layout_ = Layout::rgb;
  std::uint32_t width_ = 0, height_ = 0, bits_ = 0, colours_ = 0;
  std::size_t rowbytes_ = 0;
  std::uint32_t xres_ = 0, yres_ = 0, software_ = 0, bitspersample_ = 0, strip_ = 0;
};

// Write the whole file into an empty, seekable stream. The Dib is the writer's
// working copy: it is converted in place and freed on return. A failure says
// why; nothing is written for an image the layouts cannot hold.
Status tifftostream(std::ostream& out, Dib image);
Status tifftostream(std::ostream& out, const Bitmap& bitmap);

// Creates or truncates the file and writes it; the file is closed on every
// path. An image the layouts cannot hold leaves the file empty. A failure
// message names the file.
Status tifftofile(const std::string& filename, Dib image);
Status tifftofile(const std::string& filename, const Bitmap& bitmap);

}  // namespace orvik
