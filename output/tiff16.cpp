#include "output/tiff16.h"

#include <tiffio.h>
#include <tiffio.hxx>

#include <vector>

#include "image/atomicfile.h"

namespace orvik {


// Into the stream of the file replacement's temporary; `path` names it in
// messages. The stream's own write errors are the replacement's to report.
Status writetiff16(const std::string& path, std::ostream& out, const Bitmap16& image) {
  TIFF* tif = TIFFStreamOpen(path.c_str(), &out);
  auto failed = [&](const std::string& what) {
    return Status::failure("Cannot write " + path + ": " + what);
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
  TIFFClose(tif);  // flushes into the stream
  if (!ok) return failed("libtiff could not write the image");
  return Status::success();
}

Status savetiff16(const std::string& path, const Bitmap16& image, const Publish& how) {
  return replacefile(path, [&](std::ostream& out) { return writetiff16(path, out, image); }, how);
}

}  // namespace orvik
