// Replacing a file only once its new contents are complete: the contents are
// written to a fresh temporary file in the folder of the file they stand for,
// which takes the final name when the writer succeeds and is removed on every
// other path, so no half-written file ever stands under the final name.
//
// What may be replaced: a regular file, or the regular file a symbolic link
// points to (the link stays). Devices, FIFOs, sockets, directories and links
// to them or to nothing are refused. Temporaries are named
// ".orvik-<process id>-<n>.part"; removetemporariesonsignals removes them on
// an interrupt, and after a kill -9 removeleftovers clears them later.
#pragma once

#include <functional>
#include <string>

#include "image/status.h"
#include "image/filestream.h"

namespace orvik {

struct Publish {
  // false: a file that appears under the name while the contents are being
  // written is kept, and the save fails (taken()).
  bool replace = true;
  // For tests: runs when the temporary is complete, just before it is published.
  std::function<void()> beforepublish;
};

// Writes the contents through `write` into a temporary and publishes it under
// `path` (or the file a link at `path` points to). A replaced file's
// permission bits carry over, set once the data is written. On failure the
// message names `path` and says why; what stood under the name is left as it
// was.
Status replacefile(const std::string& path, const ContentWriter& write, const Publish& how = {});

// True when a failure of replacefile is a file that appeared under the name
// while `how.replace` was false.
bool taken(const Status& s);

// Why `path` may not be replaced by a regular file, or success: it is a
// device, a FIFO, a socket, a directory, or a link to one or to nothing.
// `file` receives the file that would be written (the link's final target).
Status checktarget(const std::string& path, std::string& file);

// True when something, even a dangling link, stands under `path`.
bool fileexists(const std::string& path);

// The folder a path lies in ("." for a bare name).
std::string folderof(const std::string& path);

// Removes the temporaries of processes that no longer run from `folder`
// (what a kill -9 during a save leaves). Returns how many it removed.
int removeleftovers(const std::string& folder);

// On SIGINT, SIGTERM and SIGHUP (unless ignored) the temporaries being
// written are removed, then the signal ends the process as it would have
// (a shell sees 128 + signal).
void removetemporariesonsignals();

}  // namespace orvik
