/*
 * Replaces an extension by text search alone: in "a.b/c" the dot precedes the separator, so ".tif"
 * is appended, giving "a.b/c.tif".
 */
#include "output/filename.h"

namespace orvik {

std::string withextension(const std::string& name, const std::string& extension) {
  const std::size_t dot = name.rfind('.');
  const std::size_t separator = name.find_last_of("/\\:");
  const bool has = dot != std::string::npos && (separator == std::string::npos || dot > separator);
  return (has ? name.substr(0, dot) : name) + extension;
}

}  // namespace orvik
