// JPEG output through libjpeg: libjpeg's default compression parameters, then
// the quality with baseline forced; three-component colour from our
// blue-green-red rows. libjpeg's errors come back as a Status: it never ends
// the program, and the compressor is destroyed on every path.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "image/bitmap.h"
#include "image/status.h"

namespace orvik {

// start / rows / finish over an output stream. After a failure every further
// call fails with the first message.
class JpegWriter {
 public:
  JpegWriter();
  ~JpegWriter();
  JpegWriter(const JpegWriter&) = delete;
  JpegWriter& operator=(const JpegWriter&) = delete;

  Status start(std::ostream& out, int width, int height, int quality);
  // `count` rows of width blue-green-red pixels, top row first.
  Status rows(const std::uint8_t* const* rows, int count);
  // Completes the file, flushes the stream and checks it for a write error.
  Status finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The whole bitmap as a JPEG file into a stream.
Status jpegtostream(std::ostream& out, const Bitmap& bitmap, int quality);

// Creates or truncates `path` and writes the bitmap as a JPEG file; the file
// is closed on every path. A failure message names the file and says why.
Status writejpeg(const std::string& path, const Bitmap& bitmap, int quality);

}  // namespace orvik
