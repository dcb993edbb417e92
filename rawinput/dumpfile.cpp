#include "rawinput/dumpfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "image/planes.h"
#include "image/atomicfile.h"

namespace orvik {
namespace {

Status writerows(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return Status::failure("Cannot write " + path + ": " + std::strerror(errno));
  // One row at a time: the plane is column-major, the dump row-major.
  std::vector<unsigned char> row(std::size_t(imgwidth) * 2);
  int err = 0;
  for (int y = 0; y < imgheight && !err; ++y) {
    for (int x = 0; x < imgwidth; ++x) {
      const std::uint16_t v = ccd(x, y);
      row[2 * x] = static_cast<unsigned char>(v & 0xFF);
      row[2 * x + 1] = static_cast<unsigned char>(v >> 8);
    }
    if (std::fwrite(row.data(), 1, row.size(), f) != row.size()) err = errno ? errno : EIO;
  }
  // Finish: flush and look for a write error before calling it done.
  if (std::fflush(f) != 0 && !err) err = errno;
  if (std::ferror(f) && !err) err = EIO;
  if (std::fclose(f) != 0 && !err) err = errno;
  if (err) return Status::failure("Cannot write " + path + ": " + std::strerror(err));
  return Status::success();
}

}  // namespace

Status writedump(const std::string& path) { return replacefile(path, writerows); }

}  // namespace orvik
