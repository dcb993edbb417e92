#include "commands/reopen.h"

#include "commands/open.h"

namespace orvik {

namespace {
std::string current;
}  // namespace

Status openfile(Platform& p, const std::string& path) {
  Status s = openraw(p, path);
  if (s) current = path;
  return s;
}

void openchosen(Platform& p, const std::string& path) {
  // The log says it too, but a newcomer looks at the window in front.
  if (const Status s = openfile(p, path); !s) p.errorbox(s.message);
}

const std::string& currentraw() { return current; }
void forgetcurrentraw() { current.clear(); }

void revert1Click(Platform& p) {
  if (current.empty()) return;
  // A copy: a failed open keeps the current raw, a later success sets it.
  const std::string path = current;
  openchosen(p, path);
}

}  // namespace orvik
