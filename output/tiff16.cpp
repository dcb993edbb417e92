#include "output/tiff16.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ostream>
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

// libtiff writes through these into the stream (which must seek): the
// stream is the file replacefile publishes once it is complete.
struct Sink {
  std::ostream* out;
  toff_t at = 0, end = 0;  // the position and the size written so far
};
tmsize_t sinkread(thandle_t, void*, tmsize_t) { return 0; }
tmsize_t sinkwrite(thandle_t h, void* data, tmsize_t n) {
  auto* s = static_cast<Sink*>(h);
  s->out->write(static_cast<const char*>(data), std::streamsize(n));
  if (!*s->out) return 0;
  s->at += toff_t(n);
  s->end = std::max(s->end, s->at);
  return n;
}
toff_t sinkseek(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<Sink*>(h);
  const toff_t to = whence == SEEK_SET ? off : whence == SEEK_CUR ? s->at + off : s->end + off;
  if (to != s->at) {
    s->out->seekp(std::streamoff(to));
    if (!*s->out) return toff_t(-1);
    s->at = to;
  }
  return to;
}
int sinkclose(thandle_t) { return 0; }
toff_t sinksize(thandle_t h) { return static_cast<Sink*>(h)->end; }
int nomap(thandle_t, void**, toff_t*) { return 0; }
void nounmap(thandle_t, void*, toff_t) {}

}  // namespace

Status tiff16tostream(std::ostream& out, const Bitmap16& image) {
  std::string error;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, keeperror, &error);
  TIFFOpenOptionsSetWarningHandlerExtR(options, keeperror, &error);
  Sink sink{&out};
  TIFF* tif = TIFFClientOpenExt("16-bit image", "w", &sink, sinkread, sinkwrite, sinkseek, sinkclose, sinksize, nomap,
                                nounmap, options);
  TIFFOpenOptionsFree(options);
  auto failed = [&](const std::string& what) { return Status::failure(error.empty() ? what : error); };
  if (!tif) return failed("libtiff could not start the file");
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

Status savetiff16(const std::string& path, const Bitmap16& image, const Publish& how) {
  return replacefile(path, [&](std::ostream& out) { return tiff16tostream(out, image); }, how);
}

}  // namespace orvik
