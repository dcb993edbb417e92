// The white balance and levels commands: each reads the spin edits, runs a
// kernel of colour/whitebalance.h, sets the spin edits it decides, writes a
// note to the log and re-renders the preview as a spin change does.
#pragma once

#include "colour/whitebalance.h"
#include "commands/platform.h"
#include "image/status.h"

namespace orvik {

// The parts without the re-render, for the command-line tool: set the spin
// edits and write the note, or change nothing and return why.
//   applyareabalance: Spinred and Spinblue from a neutral area (clipped to
//     the image), Spingreen kept;
//   applyautobalance: the same from the automatic estimate;
//   applyautolevels: Spinblack and Spinwhite from the colour plane's
//     histogram under the current gains.
Status applyareabalance(Platform& p, const SiteRect& area);
Status applyautobalance(Platform& p);
Status applyautolevels(Platform& p);

// The commands of the windows. A refusal is shown in a message box and
// changes nothing. The display window's Shift+drag (or Shift+click, with
// clickarea) calls whitebalanceareaClick with the sites under the rectangle.
void whitebalanceareaClick(Platform& p, const SiteRect& area);
void autowhitebalance1Click(Platform& p);  // extras, "auto white balance"
void autolevels1Click(Platform& p);        // extras, "auto levels"

}  // namespace orvik
