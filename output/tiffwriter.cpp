/*
 * Writes a bitmap as an uncompressed, single-strip, little-endian TIFF. The pixels arrive as a
 * Dib, made from a Bitmap where needed; tifftostream checks it, puts true-colour pixels into
 * red-green-blue order, and drives a TiffWriter through start, one row call per picture row from
 * the top, then finish. The writer notes file positions as it writes, and finish puts them into a
 * directory behind the data, then patches the header to point there.
 */
#include "output/tiffwriter.h"

#include "image/filestream.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace orvik {

namespace {

constexpr std::uint16_t ascii = 2, shorttype = 3, longtype = 4, rational = 5;
// The length 10 recurs as the count of tag 305 in entries and within the byte sums in start, so a
// new text must change all of them.
constexpr char software[10] = {'T', 'a', 'r', 'n', 'o', ' ', 's', 'o', 'f', 't'};  // no zero byte

// Shifts put the low byte first on any host: 877 (0x036D) becomes 6D 03.
void le16(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
void le32(std::uint8_t* p, std::uint32_t v) {
  le16(p, v);
  le16(p + 2, v >> 16);
}

}  // namespace

// Builds rows padded to a multiple of four bytes, lowest picture row first, which the positive
// height tells tifftostream. A 15-byte row takes 16.
Dib dibfrombitmap(const Bitmap& bitmap) {
  Dib dib;
  dib.width = bitmap.width;
  dib.height = bitmap.height;
  dib.bitcount = 24;
  const std::size_t stride = (bitmap.stride() + 3) / 4 * 4;
  dib.pixels.resize(stride * std::size_t(bitmap.height));
  for (int y = 0; y < bitmap.height; ++y)
    std::memcpy(dib.pixels.data() + stride * std::size_t(bitmap.height - 1 - y), bitmap.row(y),
                bitmap.stride());
  return dib;
}

void TiffWriter::put16(std::uint16_t v) {
  std::uint8_t b[2];
  le16(b, v);
  out_->write(reinterpret_cast<const char*>(b), 2);
}

void TiffWriter::put32(std::uint32_t v) {
  std::uint8_t b[4];
  le32(b, v);
  out_->write(reinterpret_cast<const char*>(b), 4);
}

// The cast keeps the whole offset because start refuses images whose file could pass 32 bits.
std::uint32_t TiffWriter::position() { return static_cast<std::uint32_t>(out_->tellp()); }

// Stores the values too big for a directory entry's four-byte field and records where they went,
// for entries to use. It runs ahead of the rows for rgb and palette, behind them for bilevel. Each
// resolution is a fraction, 877 / 10 = 87.7.
void TiffWriter::putresolutionsandsoftware() {
  xres_ = position();
  put32(877);
  put32(10);
  yres_ = position();
  put32(877);
  put32(10);
  if (layout_ == Layout::rgb) {
    bitspersample_ = position();
    put16(8);
    put16(8);
    put16(8);
  }
  software_ = position();
  out_->write(software, sizeof software);
}

// Checks everything before the first byte goes out, so a refused image leaves the stream
// unwritten. Sizes stop at 65535 because the directory stores width and height as 16-bit values.
Status TiffWriter::start(std::ostream& out, Layout layout, int width, int height, int bits,
                         const std::vector<std::uint16_t>& colourmap) {
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
    return Status::failure("an image of " + std::to_string(width) + " x " + std::to_string(height) +
                           " pixels cannot be stored");
  out_ = &out;
  layout_ = layout;
  width_ = std::uint32_t(width);
  height_ = std::uint32_t(height);
  bits_ = std::uint32_t(bits);
  std::uint64_t before = 0;  // bytes ahead of the rows
  switch (layout) {
    case Layout::rgb:
      rowbytes_ = 3 * std::size_t(width);
      // Header 8, two resolutions 16, three sample sizes 6 and software text 10 make 40; the
      // palette's 34 lacks the sample sizes but adds the colour map.
      before = 40;
      break;
    case Layout::palette:
      colours_ = 1u << bits;
      if (colourmap.size() != 3 * std::size_t(colours_))
        return Status::failure("the colour map needs " + std::to_string(3 * colours_) + " entries");
      // Width 10 becomes 8, hence 4 bytes a row; width 3 becomes 0 and is refused below.
      if (bits == 4) width_ -= width_ % 4;  // the last up to three columns are dropped
      if (width_ == 0) return Status::failure("a 4-bit image narrower than 4 pixels keeps no column");
      rowbytes_ = bits == 4 ? width_ / 2 : width_;
      before = 34 + 6 * std::uint64_t(colours_);
      break;
    case Layout::bilevel:
      rowbytes_ = (std::size_t(width) + 7) / 8;
      before = 8;
      break;
  }
  // 226 is an upper bound for what follows the rows: 15 directory entries take 2 + 180 + 4 = 186
  // bytes, and bilevel needs 174 plus 26 for its late values.
  const std::uint64_t total = before + std::uint64_t(rowbytes_) * height_ + 226;
  if (total > 0xFFFFFFFFu) return Status::failure("the image is too large for a TIFF file");
  // Recorded positions serve as offsets from the start of the file, so writing must begin at zero.
  if (out.tellp() != std::streampos(0)) return Status::failure("the stream is not empty and seekable");

  out.write("II", 2);
  put16(42);
  put32(8);  // the directory offset, replaced by finish
  // The map must directly follow the 8-byte header, since entries gives its offset as a fixed 8.
  if (layout == Layout::palette) {
    std::vector<std::uint8_t> maps(2 * colourmap.size());
    for (std::size_t i = 0; i < colourmap.size(); ++i) le16(&maps[2 * i], colourmap[i]);
    out.write(reinterpret_cast<const char*>(maps.data()), std::streamsize(maps.size()));
  }
  if (layout != Layout::bilevel) putresolutionsandsoftware();
  strip_ = position();
  return out.good() ? Status::success() : Status::failure("write error");
}

// Takes rowbytes_ bytes without padding. Write errors stay in the stream's state until finish
// reports them.
void TiffWriter::row(const std::uint8_t* bytes) {
  out_->write(reinterpret_cast<const char*>(bytes), std::streamsize(rowbytes_));
}

// Entries must stay in ascending tag order, as TIFF requires, so a new tag has to go in at its
// place. For bilevel the offsets are known only after finish has written the late values.
std::vector<TiffWriter::Entry> TiffWriter::entries() const {
  const std::uint32_t bytes = std::uint32_t(rowbytes_ * height_);
  std::vector<Entry> e{{254, longtype, 1, 0}, {256, shorttype, 1, width_}, {257, shorttype, 1, height_}};
  switch (layout_) {
    case Layout::rgb:
      e.push_back({258, shorttype, 3, bitspersample_});
      e.push_back({259, shorttype, 1, 1});
      e.push_back({262, shorttype, 1, 2});
      break;
    case Layout::palette:
      e.push_back({258, shorttype, 1, bits_});
      e.push_back({259, shorttype, 1, 1});
      e.push_back({262, shorttype, 1, 3});
      break;
    case Layout::bilevel:
      e.push_back({258, shorttype, 1, 1});
      e.push_back({259, shorttype, 1, 1});
      e.push_back({262, shorttype, 1, 1});
      break;
  }
  e.push_back({273, longtype, 1, strip_});
  e.push_back({277, shorttype, 1, layout_ == Layout::rgb ? 3u : 1u});
  e.push_back({278, longtype, 1, height_});
  e.push_back({279, longtype, 1, bytes});
  e.push_back({282, rational, 1, xres_});
  e.push_back({283, rational, 1, yres_});
  if (layout_ == Layout::rgb) e.push_back({284, shorttype, 1, 1});
  e.push_back({296, shorttype, 1, 2});
  e.push_back({305, ascii, 10, software_});
  if (layout_ == Layout::palette) e.push_back({320, shorttype, 3 * colours_, 8});
  return e;
}

// Call once, after exactly height_ rows, because the directory states that many whatever was
// written.
Status TiffWriter::finish() {
  std::ostream& out = *out_;
  if (layout_ == Layout::bilevel) putresolutionsandsoftware();
  const std::uint32_t ifd = position();
  const std::vector<Entry> list = entries();
  std::vector<std::uint8_t> block(2 + 12 * list.size() + 4);
  le16(block.data(), std::uint16_t(list.size()));
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::uint8_t* p = &block[2 + 12 * i];
    le16(p, list[i].tag);
    le16(p + 2, list[i].type);
    le32(p + 4, list[i].count);
    // A 16-bit value can go out as 32 bits: in little-endian order its two bytes come first in the
    // field, where TIFF expects them.
    le32(p + 8, list[i].value);
  }
  le32(&block[block.size() - 4], 0);  // no next directory
  out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
  const std::streampos end = out.tellp();
  // Offset 4 is the header's directory pointer; the stream is then returned to its end.
  out.seekp(4);
  put32(ifd);
  out.seekp(end);
  out.flush();
  return out.good() ? Status::success() : Status::failure("write error");
}

// Takes the image by value because the colour swap below rewrites its pixels. A negative height
// marks rows stored top first.
Status tifftostream(std::ostream& out, Dib image) {
  const std::int64_t width = image.width;
  const std::int64_t height = std::abs(std::int64_t(image.height));
  if (width <= 0 || height == 0 || image.pixels.empty()) return Status::failure("the bitmap holds no image");
  // The row spacing comes from the buffer's size, so padding is included: 64 bytes over 2 rows
  // give 32, even if only 30 hold pixels.
  const std::size_t stride = image.pixels.size() / std::size_t(height);
  const int bits = image.bitcount;
  std::size_t needed = 0;  // bytes a buffer row must hold
  TiffWriter::Layout layout;
  switch (bits) {
    case 1: layout = TiffWriter::Layout::bilevel; needed = std::size_t(width + 7) / 8; break;
    case 4: layout = TiffWriter::Layout::palette; needed = std::size_t(width - width % 4) / 2; break;
    case 8: layout = TiffWriter::Layout::palette; needed = std::size_t(width); break;
    case 24: layout = TiffWriter::Layout::rgb; needed = 3 * std::size_t(width); break;
    case 32: layout = TiffWriter::Layout::rgb; needed = 4 * std::size_t(width); break;
    case 16: return Status::failure("16-bit bitmaps are not supported");
    default: return Status::failure("bitmaps of " + std::to_string(bits) + " bits per pixel are not supported");
  }
  if (stride < needed) return Status::failure("the bitmap's rows are shorter than its width");
  if (width > 65535 || height > 65535) return Status::failure("the image is too large for a TIFF file");

  std::uint8_t* base = image.pixels.data();
  auto bufferrow = [&](std::int64_t i) { return base + std::size_t(i) * stride; };
  if (layout == TiffWriter::Layout::rgb) {
    // Blue-green-red to red-green-blue in place; 32-bit pixels also drop
    // their fourth byte, moving left to right so nothing is overwritten early.
    const std::size_t step = bits / 8;
    for (std::int64_t i = 0; i < height; ++i) {
      std::uint8_t* r = bufferrow(i);
      for (std::int64_t x = 0; x < width; ++x) std::swap(r[x * step], r[x * step + 2]);
      if (step == 4)
        for (std::int64_t x = 0; x < width; ++x) std::memmove(r + 3 * x, r + 4 * x, 3);
    }
  }
  std::vector<std::uint16_t> colourmap;
  if (layout == TiffWriter::Layout::palette) {
    // TIFF wants all reds, then all greens, then all blues, while the table holds four bytes per
    // colour, blue first. With 16 colours, entry 2 goes to indexes 2, 18 and 34. The shift puts 8
    // bits in the high byte, so 255 becomes 65280.
    const std::size_t n = std::size_t(1) << bits;
    const std::size_t have = std::min(n, image.colours.size() / 4);
    colourmap.assign(3 * n, 0);  // entries the table lacks are black
    for (std::size_t i = 0; i < have; ++i) {
      colourmap[i] = std::uint16_t(image.colours[4 * i + 2] << 8);
      colourmap[n + i] = std::uint16_t(image.colours[4 * i + 1] << 8);
      colourmap[2 * n + i] = std::uint16_t(image.colours[4 * i] << 8);
    }
  }
  TiffWriter writer;
  if (Status s = writer.start(out, layout, int(width), int(height), bits, colourmap); !s) return s;
  const bool bottomup = image.height > 0;
  for (std::int64_t i = 0; i < height; ++i) writer.row(bufferrow(bottomup ? height - 1 - i : i));
  return writer.finish();
}

Status tifftostream(std::ostream& out, const Bitmap& bitmap) {
  return tifftostream(out, dibfrombitmap(bitmap));
}

// The callback moves the image out, so it can supply the picture for one run only.
Status tifftofile(const std::string& filename, Dib image) {
  return writefile(filename, [&](std::ostream& out) { return tifftostream(out, std::move(image)); });
}

Status tifftofile(const std::string& filename, const Bitmap& bitmap) {
  return tifftofile(filename, dibfrombitmap(bitmap));
}

}  // namespace orvik
