// Reads a TIFF back through libtiff, a reader of its own, for the tests of
// the 8-bit and 16-bit saves: the tags that matter, every sample, and what
// libtiff complained about while reading.
#pragma once

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace orvik::testing {

struct ReadTiff {
  bool opened = false;
  std::uint32_t width = 0, height = 0;
  std::uint16_t bits = 0, samples = 0, photometric = 0, planar = 0;
  std::vector<std::uint16_t> values;  // rows of samples, as stored (8-bit samples widened)
  std::vector<std::string> complaints;  // warnings and errors
};

inline int collect(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, ap);
  static_cast<std::vector<std::string>*>(user)->push_back(std::string(module ? module : "") + ": " + text);
  return 1;
}

inline ReadTiff readtiff(const std::string& path) {
  ReadTiff r;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, collect, &r.complaints);
  TIFFOpenOptionsSetWarningHandlerExtR(options, collect, &r.complaints);
  TIFF* tif = TIFFOpenExt(path.c_str(), "r", options);
  TIFFOpenOptionsFree(options);
  if (!tif) return r;
  r.opened = true;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &r.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &r.height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &r.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &r.samples);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &r.photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &r.planar);
  std::vector<std::uint8_t> line(TIFFScanlineSize(tif));
  const std::size_t n = std::size_t(r.width) * r.samples;
  for (std::uint32_t y = 0; y < r.height; ++y) {
    if (TIFFReadScanline(tif, line.data(), y, 0) != 1) break;
    for (std::size_t i = 0; i < n; ++i)
      r.values.push_back(r.bits == 16 ? reinterpret_cast<const std::uint16_t*>(line.data())[i] : line[i]);
  }
  TIFFClose(tif);
  return r;
}

}  // namespace orvik::testing
