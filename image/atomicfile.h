// Replacing a file only once its new contents are complete: the contents are
// written to a fresh temporary file in the same folder, which is renamed over
// the final name when the writer succeeds and removed on every other path, so
// no half-written file ever stands under the final name.
#pragma once

#include <functional>
#include <string>

#include "image/status.h"

namespace orvik {

// Calls write(temporary path) and, on success, renames the temporary file to
// `path`. The temporary file exists (empty) when write is called; write
// truncates and fills it. A replaced file's permission bits carry over. On
// failure the message names `path` (the temporary name never shows) and says
// why; an existing file of that name is left as it was.
Status replacefile(const std::string& path, const std::function<Status(const std::string&)>& write);

// True when something, even a dangling link, stands under `path`.
bool fileexists(const std::string& path);

}  // namespace orvik
