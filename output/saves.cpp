/*
 * Each save passes replacefile a callback that encodes the bitmap into the stream it receives, so
 * the two differ only in the encoder called.
 */
#include "output/saves.h"

#include "image/atomicfile.h"
#include "output/jpegwriter.h"
#include "output/tiffwriter.h"

namespace orvik {

Status savejpeg(const std::string& path, const Bitmap& bitmap, const Publish& how) {
  return replacefile(path, [&](std::ostream& out) { return jpegtostream(out, bitmap, jpegquality); }, how);
}

Status savetiff(const std::string& path, const Bitmap& bitmap, const Publish& how) {
  return replacefile(path, [&](std::ostream& out) { return tifftostream(out, bitmap); }, how);
}

}  // namespace orvik
