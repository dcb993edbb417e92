// Saving a bitmap as JPEG or TIFF under its final name: the file is written
// under a temporary name and renamed when complete, so a failed save never
// leaves a half-written file under that name or destroys an existing one.
// The save commands (commands/saves.h) and the command-line tool share these.
#pragma once

#include <string>

#include "image/atomicfile.h"
#include "image/bitmap.h"
#include "image/status.h"

namespace orvik {

inline constexpr int jpegquality = 99;

// Write the bitmap to `path`, replacing an existing file only when the new one
// is complete (and, with how.replace false, not at all).
Status savejpeg(const std::string& path, const Bitmap& bitmap, const Publish& how = {});  // quality 99, baseline
Status savetiff(const std::string& path, const Bitmap& bitmap, const Publish& how = {});  // RGB layout

}  // namespace orvik
