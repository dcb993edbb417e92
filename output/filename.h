// The save commands' file name rule.
#pragma once

#include <string>

namespace orvik {

// `name` with its extension replaced by `extension` (written exactly as given,
// ".jpg", ".TIF", ".bin"), or with `extension` appended when it has none. The
// extension is the part from the last "." on, if that "." comes after the last
// path separator ("/" or "\") and drive colon.
std::string withextension(const std::string& name, const std::string& extension);

}  // namespace orvik
