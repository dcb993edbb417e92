// The 16-bit TIFF save: an RGB image of 16 bits per sample, written through
// libtiff (uncompressed, chunky, strips of about 8 KB, the resolution and
// Software tags of the 8-bit save), named NAME-16.tif so that it never meets
// the ".TIF" save on a file system that ignores case.
#pragma once

#include <iosfwd>
#include <string>

#include "image/atomicfile.h"
#include "image/bitmap16.h"
#include "image/status.h"

namespace orvik {

inline constexpr const char* tiff16extension = "-16.tif";

// Writes the image into an empty, seekable stream; a failure gives libtiff's
// reason (the stream's own failure is the caller's to word).
Status tiff16tostream(std::ostream& out, const Bitmap16& image);
// Writes it to `path`, replacing an existing file only when the new one is
// complete; a failure names the file.
Status savetiff16(const std::string& path, const Bitmap16& image, const Publish& how = {});

}  // namespace orvik
