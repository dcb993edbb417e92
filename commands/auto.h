// The AUTO button: open a raw file, then develop it with the five
// reconstruction passes under their progress captions.
#pragma once

#include <functional>
#include <string>

#include "commands/platform.h"

namespace orvik {

// Receives each pass's caption and wall time in milliseconds.
using PassTimer = std::function<void(const std::string& caption, double ms)>;

// The development without the open: the five pass handlers, each after its
// caption on the preview window (the command table's progress captions, in
// its order), then the caption "Preview". The command-line
// tool, which opens the file itself, runs this alone.
void autopasses(Platform& p, const PassTimer& timer = {});

// open1Click, then autopasses, whatever the open's outcome: a cancelled
// dialog or a failed decode develops what ccdplane holds.
void AUTOClick(Platform& p);

}  // namespace orvik
