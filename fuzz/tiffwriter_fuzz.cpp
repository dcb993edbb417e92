// The TIFF writer over bitmaps of any shape: widths and heights from below 1
// to beyond what a SHORT entry holds, both row orders, every bit depth, colour
// tables of any length, pixel buffers shorter or longer than the rows need.
//
// Beyond "no crash, no sanitizer report" it checks every written file: the
// header, the directory offset at 4 and the entry count, the file length of
// the layout, ascending tags, the pixel rows top row first (red, green, blue
// for the RGB layout), the colour map; a 32-bit bitmap gives the same file as
// the 24-bit bitmap with its pixels; the file written through tifftofile is
// byte for byte the stream's, and empty when nothing could be written.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "output/tiffwriter.h"

namespace {

using namespace orvik;
using fuzz::check;

std::uint32_t u16(const std::string& f, std::size_t at) {
  return std::uint8_t(f[at]) | std::uint32_t(std::uint8_t(f[at + 1])) << 8;
}
std::uint32_t u32(const std::string& f, std::size_t at) { return u16(f, at) | u16(f, at + 2) << 16; }

// The value of a tag's entry in the directory at ifd, or -1.
std::int64_t tagvalue(const std::string& f, std::size_t ifd, std::uint32_t tag) {
  const std::uint32_t n = u16(f, ifd);
  for (std::uint32_t i = 0; i < n; ++i)
    if (u16(f, ifd + 2 + 12 * i) == tag) return u32(f, ifd + 2 + 12 * i + 8);
  return -1;
}

Dib makedib(FuzzedDataProvider& in) {
  Dib dib;
  static constexpr std::uint16_t depths[] = {1, 4, 8, 16, 24, 32};
  const std::uint8_t pick = in.ConsumeIntegral<std::uint8_t>();
  dib.bitcount = pick < 240 ? depths[pick % 6] : in.ConsumeIntegral<std::uint16_t>();
  // Mostly small and sane, sometimes anything at all.
  const auto dimension = [&in]() -> std::int32_t {
    switch (in.ConsumeIntegralInRange(0, 7)) {
      case 0: return in.ConsumeIntegral<std::int32_t>();
      case 1: return in.ConsumeIntegralInRange<std::int32_t>(65530, 65540);
      case 2: return in.ConsumeIntegralInRange<std::int32_t>(-3, 0);
      default: return in.ConsumeIntegralInRange<std::int32_t>(1, 300);
    }
  };
  dib.width = dimension();
  dib.height = dimension();
  if (in.ConsumeBool()) dib.height = dib.height == INT32_MIN ? INT32_MIN : -dib.height;
  dib.colours.resize(4 * in.ConsumeIntegralInRange<std::size_t>(0, 300));
  // A buffer that fits the rows exactly, or any length up to 1 MiB.
  std::size_t bytes;
  if (in.ConsumeBool()) {
    const std::int64_t w = dib.width, h = std::abs(std::int64_t(dib.height));
    const bool small = w > 0 && w <= (1 << 20) && h <= (1 << 20);
    const std::int64_t total = small ? (w * dib.bitcount + 31) / 32 * 4 * h : 0;
    bytes = total > 0 && total <= (1 << 20) ? std::size_t(total) : 0;
  } else {
    bytes = in.ConsumeIntegralInRange<std::size_t>(0, 1 << 20);
  }
  dib.pixels.resize(bytes);
  const std::vector<std::uint8_t> rest = in.ConsumeRemainingBytes<std::uint8_t>();
  std::vector<std::uint8_t>* fill[] = {&dib.colours, &dib.pixels};
  std::size_t k = 0;
  for (auto* v : fill)
    for (std::size_t i = 0; i < v->size(); ++i, ++k)
      (*v)[i] = rest.empty() ? std::uint8_t(k * 131 + 7) : std::uint8_t(rest[k % rest.size()] + k / rest.size());
  return dib;
}

// What the writer must do with the bitmap: write it, or refuse and write nothing.
bool writable(const Dib& d) {
  const std::int64_t w = d.width, h = std::abs(std::int64_t(d.height));
  if (w <= 0 || h == 0 || d.pixels.empty() || w > 65535 || h > 65535) return false;
  const std::size_t stride = d.pixels.size() / std::size_t(h);
  std::size_t needed;
  switch (d.bitcount) {
    case 1: needed = std::size_t(w + 7) / 8; break;
    case 4:
      if (w < 4) return false;  // nothing would be left of it
      needed = std::size_t(w - w % 4) / 2;
      break;
    case 8: needed = std::size_t(w); break;
    case 24: needed = 3 * std::size_t(w); break;
    case 32: needed = 4 * std::size_t(w); break;
    default: return false;
  }
  return stride >= needed;
}

void checkfile(const Dib& d, const std::string& f) {
  const std::int64_t h = std::abs(std::int64_t(d.height));
  const std::size_t stride = d.pixels.size() / std::size_t(h);
  const int bits = d.bitcount;
  const bool rgb = bits >= 24, palette = bits == 4 || bits == 8;
  const std::uint32_t w = std::uint32_t(bits == 4 ? d.width - d.width % 4 : d.width);
  const std::size_t rowbytes = rgb ? 3 * std::size_t(w) : bits == 8 ? w : bits == 4 ? w / 2 : (w + 7) / 8;
  const std::size_t n = palette ? std::size_t(1) << bits : 0;
  const std::size_t strip = rgb ? 40 : palette ? 34 + 6 * n : 8;
  const std::size_t entries = bits == 1 ? 14 : 15;
  const std::size_t length = (rgb ? 226 : palette ? 220 + 6 * n : 208) + rowbytes * std::size_t(h);

  check(f.size() == length, "file length is not the layout's");
  check(f.compare(0, 4, std::string("II\x2A\x00", 4)) == 0, "bad header");
  const std::uint32_t ifd = u32(f, 4);
  check(ifd + 2 + 12 * entries + 4 == f.size(), "the directory is not at the end");
  check(u16(f, ifd) == entries, "wrong entry count");
  for (std::size_t i = 1; i < entries; ++i)
    check(u16(f, ifd + 2 + 12 * i) > u16(f, ifd + 2 + 12 * (i - 1)), "tags not ascending");
  check(u32(f, ifd + 2 + 12 * entries) == 0, "a next directory");
  check(tagvalue(f, ifd, 256) == w && tagvalue(f, ifd, 257) == h, "wrong size entries");
  check(tagvalue(f, ifd, 273) == std::int64_t(strip), "wrong strip offset");
  check(tagvalue(f, ifd, 279) == std::int64_t(rowbytes * h), "wrong strip byte count");
  const std::int64_t software = tagvalue(f, ifd, 305);
  check(software > 0 && f.compare(std::size_t(software), 10, "Tarno soft") == 0, "software text");

  for (std::int64_t r = 0; r < h; ++r) {
    const std::uint8_t* src = d.pixels.data() + std::size_t(d.height > 0 ? h - 1 - r : r) * stride;
    const char* dst = f.data() + strip + std::size_t(r) * rowbytes;
    if (rgb) {
      const int step = bits / 8;
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint8_t* px = src + std::size_t(x) * step;
        check(std::uint8_t(dst[3 * x]) == px[2] && std::uint8_t(dst[3 * x + 1]) == px[1] &&
                  std::uint8_t(dst[3 * x + 2]) == px[0],
              "an RGB pixel differs");
      }
    } else {
      check(std::memcmp(dst, src, rowbytes) == 0, "a row differs");
    }
  }
  if (palette) {
    const std::size_t have = std::min(n, d.colours.size() / 4);
    for (std::size_t i = 0; i < n; ++i)
      for (int c = 0; c < 3; ++c) {
        const std::uint32_t want = i < have ? std::uint32_t(d.colours[4 * i + 2 - c]) << 8 : 0;
        check(u16(f, 8 + 2 * (c * n + i)) == want, "a colour map entry differs");
      }
  }
}

std::string throughfile(const Dib& d, bool& ok) {
  static const fuzz::MemoryFile file;
  const int fd = file.fd;
  ok = tifftofile(file.path, d).ok;
  struct stat st {};
  check(fstat(fd, &st) == 0, "fstat failed");
  std::string bytes(std::size_t(st.st_size), '\0');
  check(pread(fd, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size()), "pread failed");
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const Dib dib = makedib(in);

  std::ostringstream out;
  const Status s = tifftostream(out, dib);
  const std::string file = out.str();
  check(s.ok == writable(dib), "written or refused against the rules");
  check(s.ok || !s.message.empty(), "a refusal without a message");
  if (s.ok) checkfile(dib, file);
  else check(file.empty(), "a refused bitmap left bytes in the stream");

  bool fileok = false;
  const std::string written = throughfile(dib, fileok);
  check(fileok == s.ok, "the file and the stream disagree on success");
  check(written == file, "the file differs from the stream");

  if (s.ok && dib.bitcount == 32) {
    // The same pixels as a 24-bit bitmap give the same file.
    Dib d24;
    d24.width = dib.width;
    d24.height = dib.height;
    d24.bitcount = 24;
    const std::int64_t h = std::abs(std::int64_t(dib.height));
    const std::size_t stride32 = dib.pixels.size() / std::size_t(h);
    const std::size_t stride24 = (3 * std::size_t(dib.width) + 3) / 4 * 4;
    d24.pixels.resize(stride24 * std::size_t(h));
    for (std::int64_t r = 0; r < h; ++r)
      for (std::int32_t x = 0; x < dib.width; ++x)
        std::memcpy(&d24.pixels[std::size_t(r) * stride24 + 3 * std::size_t(x)],
                    &dib.pixels[std::size_t(r) * stride32 + 4 * std::size_t(x)], 3);
    std::ostringstream out24;
    check(tifftostream(out24, d24).ok, "the 24-bit twin was refused");
    check(out24.str() == file, "a 32-bit bitmap's file differs from its 24-bit twin's");
  }
  if (s.ok && dib.bitcount == 24) {
    // Our own top-down bitmap with these pixels takes the same way to the file.
    const std::int64_t h = std::abs(std::int64_t(dib.height));
    const std::size_t stride = dib.pixels.size() / std::size_t(h);
    Bitmap bm;
    bm.resize(dib.width, int(h));
    for (int y = 0; y < bm.height; ++y)
      std::memcpy(bm.row(y), &dib.pixels[std::size_t(dib.height > 0 ? h - 1 - y : y) * stride], bm.stride());
    std::ostringstream outbm;
    check(tifftostream(outbm, bm).ok, "our bitmap was refused");
    check(outbm.str() == file, "our bitmap's file differs from its device-independent image's");
  }
  return 0;
}
