// File > savedecoded: the sensor plane as a headerless file of u16 values
// (see rawinput/dumpfile.h), under the dialog's name with ".bin". Replacing an
// existing file of that name is asked first, and a failure is shown, as in the
// image saves.
#pragma once

#include "commands/platform.h"

namespace orvik {

void savedecoded1Click(Platform& p);

}  // namespace orvik
