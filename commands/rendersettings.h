// The rendering spin edits read into the settings of one render: the local
// gains and saturation factors, and the shared gammaval, gamlin, blacklevel
// and whitelevel (image/planes.h).
#pragma once

#include "colour/render.h"
#include "commands/platform.h"

namespace orvik {

// Each command reads the spin edits in its own order. The colour management
// pass does not recompute gamlin: it uses the value last computed.
enum class SettingsRead { preview, colorman, trace };

// Reads the spin edits: returns the local settings and sets gammaval, gamlin
// (except for colorman), blacklevel and whitelevel.
RenderSettings readrendersettings(Platform& p, SettingsRead who);

}  // namespace orvik
