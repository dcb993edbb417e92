#include "rawinput/dumpfile.h"

#include <ostream>
#include <vector>

#include "image/planes.h"

namespace orvik {

Status writedump(const std::string& path, const Publish& how) {
  return replacefile(
      path,
      [](std::ostream& out) {
        // One row at a time: the plane is column-major, the dump row-major.
        std::vector<char> row(std::size_t(imgwidth) * 2);
        for (int y = 0; y < imgheight && out; ++y) {
          for (int x = 0; x < imgwidth; ++x) {
            const std::uint16_t v = ccd(x, y);
            row[2 * x] = static_cast<char>(v & 0xFF);
            row[2 * x + 1] = static_cast<char>(v >> 8);
          }
          out.write(row.data(), std::streamsize(row.size()));
        }
        return Status::success();  // a failed write shows as the file's error
      },
      how);
}

}  // namespace orvik
