#include "output/tiff16.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "image/atomicfile.h"

namespace orvik {

namespace {

// libtiff reports through handlers; these keep the first error's text for
// the Status instead of printing it.
int keeperror(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* text = static_cast<std::string*>(user);
  if (text->empty()) {
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, fmt, ap);
    *text = (module ? std::string(module) + ": " : std::string()) + buffer;
  }
  return 1;
}

}  // namespace

Status writetiff16(const std::string& path, const Bitmap16& image) {
  std::string error;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, keeperror, &error);
  TIFFOpenOptionsSetWarningHandlerExtR(options, keeperror, &error);
  TIFF* tif = TIFFOpenExt(path.c_str(), "w", options);
  TIFFOpenOptionsFree(options);
  auto failed = [&](const std::string& what) {
    return Status::failure("Cannot write " + path + ": " + (error.empty() ? what : error));
  };
  if (!tif) return failed("cannot be created");
  bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(image.width)) &&
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(image.height)) &&
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16) && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3) &&
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
            TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT) &&
            TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0)) &&
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, 87.7) && TIFFSetField(tif, TIFFTAG_YRESOLUTION, 87.7) &&
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
            TIFFSetField(tif, TIFFTAG_SOFTWARE, "Tarno soft");
  // libtiff writes in the machine's byte order and swaps as needed; the rows
  // are handed over as copies since it may swap them in place.
  std::vector<std::uint16_t> row(std::size_t(image.width) * 3);
  for (int y = 0; ok && y < image.height; ++y) {
    std::copy(image.row(y), image.row(y) + row.size(), row.begin());
    ok = TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0) == 1;
  }
  if (ok) ok = TIFFWriteDirectory(tif) == 1;
  TIFFClose(tif);  // flushes; a write error there is kept by the handler
  if (!ok || !error.empty()) return failed("libtiff could not write the image");
  return Status::success();
}

Status savetiff16(const std::string& path, const Bitmap16& image) {
  return replacefile(path, [&](const std::string& temp) { return writetiff16(temp, image); });
}

}  // namespace orvik
