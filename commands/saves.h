// The save commands: the display bitmap as JPEG ("savejpg") or TIFF
// ("savetiff"), the zoom bitmap as TIFF (the zoom window's "save tiff").
//
// Beyond saving what the bitmap holds, the commands protect the user's files:
// the name written is derived from the dialog's name, so replacing an existing
// file of the derived name is asked once, naming that file; a file that cannot
// be created or written is reported in a message box naming it and saying why;
// and a file is written under a temporary name and renamed when complete
// (output/saves.h), so a failed save never leaves a half-written file under
// the final name.
#pragma once

#include <functional>
#include <string>

#include "commands/platform.h"
#include "image/status.h"
#include "output/saves.h"

namespace orvik {

// The dialog part every save command shares: runs SaveDialog1 (a cancel ends
// the command), derives the name with `extension`, asks before replacing an
// existing file of that name, calls save(name) and shows a failure.
void savewithdialog(Platform& p, const std::string& extension,
                    const std::function<Status(const std::string&)>& save);

void save1Click(Platform& p);          // "savejpg": display bitmap, ".jpg"
void savetiff1Click(Platform& p);      // "savetiff": display bitmap, ".TIF"
void zoomsavetiff1Click(Platform& p);  // zoom window's "save tiff": zoom bitmap, ".TIF"

}  // namespace orvik
