// The peer of the raw decoder: the raw stream is baseline entropy coding of
// one 2376 x 1728 component (297 x 216 blocks of 8 x 8). Wrapped in SOI, DQT,
// SOF0, the set's two tables as DHT (the first without its FF symbol, the
// second without its two trailing FF bytes), SOS and EOI, libjpeg-turbo's
// jpeg_read_coefficients reads it.
#pragma once

#include <csetjmp>
#include <cstdio>
#include <cstdint>
#include <vector>

#include <jpeglib.h>

#include "image/planes.h"
#include "rawinput/decoder.h"
#include "rawinput/tables.h"

namespace orvik::bench {

inline void putword(std::vector<std::uint8_t>& out, int v) {
  out.push_back(std::uint8_t(v >> 8));
  out.push_back(std::uint8_t(v));
}

inline std::vector<std::uint8_t> wrapasjpeg(const std::vector<std::uint8_t>& raw, int set) {
  const TableSet& t = tableset(set);
  std::vector<std::uint8_t> j = {0xFF, 0xD8};
  // DQT: table 0, 8-bit, all ones (never used by the coefficient reader).
  j.insert(j.end(), {0xFF, 0xDB});
  putword(j, 2 + 1 + 64);
  j.push_back(0x00);
  j.insert(j.end(), 64, 1);
  // SOF0: 8-bit, 1728 lines of 2376, one component, 1x1, table 0.
  j.insert(j.end(), {0xFF, 0xC0});
  putword(j, 8 + 3);
  j.push_back(8);
  putword(j, imgheight);
  putword(j, imgwidth);
  j.insert(j.end(), {1, 1, 0x11, 0});
  // DHT: the first table as DC 0 without FF (its last, longest code), the
  // second as AC 0 without the trailing bytes.
  std::uint8_t dc[29];
  std::copy(t.first.begin(), t.first.end(), dc);
  int longest = 15;
  while (dc[longest] == 0) --longest;
  --dc[longest];
  j.insert(j.end(), {0xFF, 0xC4});
  putword(j, 2 + 1 + 16 + 12);
  j.push_back(0x00);
  j.insert(j.end(), dc, dc + 16 + 12);
  j.insert(j.end(), {0xFF, 0xC4});
  putword(j, 2 + 1 + 16 + 162);
  j.push_back(0x10);
  j.insert(j.end(), t.second.begin(), t.second.begin() + 16 + 162);
  // SOS: one component, tables 0/0, spectral 0..63.
  j.insert(j.end(), {0xFF, 0xDA});
  putword(j, 6 + 2);
  j.insert(j.end(), {1, 1, 0x00, 0, 63, 0});
  j.insert(j.end(), raw.begin() + rawheaderbytes, raw.end());
  j.insert(j.end(), {0xFF, 0xD9});
  return j;
}

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

inline void onerror(j_common_ptr c) {
  char text[JMSG_LENGTH_MAX];
  c->err->format_message(c, text);
  std::fprintf(stderr, "libjpeg: %s\n", text);
  std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1);
}

// Reads the coefficients from memory, or from the file when one is given;
// with `mosaic`, rebuilds the sensor values from them (row order).
inline bool readcoefficients(const std::vector<std::uint8_t>& jpeg, std::vector<std::uint16_t>* mosaic,
                             std::FILE* file = nullptr) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = onerror;
  jpeg_create_decompress(&cinfo);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  if (file)
    jpeg_stdio_src(&cinfo, file);
  else
    jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
  jpeg_read_header(&cinfo, TRUE);
  jvirt_barray_ptr* coefs = jpeg_read_coefficients(&cinfo);
  bool ok = err.mgr.num_warnings == 0;
  if (mosaic) {
    mosaic->resize(rawvalues);
    // Zig-zag position -> natural position: the raw's difference i is the
    // coefficient libjpeg stores at natural[i].
    static constexpr int natural[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                        12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                        35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                        58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    std::int64_t n = 0;
    std::int32_t base[2] = {0, 0};
    for (JDIMENSION row = 0; row < cinfo.comp_info[0].height_in_blocks && ok; ++row) {
      JBLOCKARRAY blocks = cinfo.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&cinfo), coefs[0], row, 1, FALSE);
      for (JDIMENSION b = 0; b < cinfo.comp_info[0].width_in_blocks && ok; ++b)
        for (int i = 0; i < 64; ++i, ++n) {
          if (n % imgwidth == 0) base[0] = base[1] = 512;
          base[i & 1] += blocks[0][b][natural[i]];
          (*mosaic)[std::size_t(n)] = std::uint16_t(base[i & 1]);
        }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return ok;
}


}  // namespace orvik::bench
