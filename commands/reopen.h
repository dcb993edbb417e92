// Opening a raw without the open dialog: a file dropped on a window, an
// entry of File > recent, and File > revert. Each runs what the open command
// runs once its dialog has given a name.
#pragma once

#include <string>

#include "commands/platform.h"
#include "image/status.h"

namespace orvik {

// The open command after its dialog: decodes `path` (openraw) and, when that
// succeeds, makes it the current raw. openchosen also shows a failure in an
// error box, as the open command does.
Status openfile(Platform& p, const std::string& path);
void openchosen(Platform& p, const std::string& path);

// The raw last opened successfully in this run, or "" before any;
// forgetcurrentraw returns to that start state.
const std::string& currentraw();
void forgetcurrentraw();

// File > revert: opens the current raw again, dropping every change made to
// the planes since; the spin edits keep their values. Does nothing before a
// raw has been opened.
void revert1Click(Platform& p);

}  // namespace orvik
