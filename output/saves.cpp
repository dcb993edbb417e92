#include "output/saves.h"

#include "image/atomicfile.h"
#include "output/jpegwriter.h"
#include "output/tiffwriter.h"

namespace orvik {

Status savejpeg(const std::string& path, const Bitmap& bitmap) {
  return replacefile(path, [&](const std::string& temp) { return writejpeg(temp, bitmap, jpegquality); });
}

Status savetiff(const std::string& path, const Bitmap& bitmap) {
  return replacefile(path, [&](const std::string& temp) { return tifftofile(temp, bitmap); });
}

}  // namespace orvik
