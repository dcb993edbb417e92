#include "commands/dump.h"

#include "commands/saves.h"
#include "rawinput/dumpfile.h"

namespace orvik {

void savedecoded1Click(Platform& p) {
  // writedump already replaces the file only once the dump is complete.
  savewithdialog(p, ".bin", [](const std::string& name) { return writedump(name); });
}

}  // namespace orvik
