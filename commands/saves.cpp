#include "commands/saves.h"

#include "image/atomicfile.h"
#include "image/views.h"
#include "output/filename.h"

namespace orvik {

void savewithdialog(Platform& p, const std::string& extension,
                    const std::function<Status(const std::string&)>& save) {
  std::string chosen;
  if (!p.savedialog(chosen, extension)) return;
  const std::string name = withextension(chosen, extension);
  if (fileexists(name) && !p.confirmreplace(name)) return;
  if (const Status s = save(name); !s)
    p.errorbox(s.message);
  else
    p.logappend("saved " + name);  // a save is otherwise silent
}

void save1Click(Platform& p) {
  savewithdialog(p, ".jpg", [](const std::string& name) { return savejpeg(name, displaybitmap); });
}

void savetiff1Click(Platform& p) {
  savewithdialog(p, ".TIF", [](const std::string& name) { return savetiff(name, displaybitmap); });
}

void zoomsavetiff1Click(Platform& p) {
  // The view the user sees: the zoom bitmap beyond it is a red margin that
  // never shows (a saved zoom once had a red band along its bottom).
  savewithdialog(p, ".TIF", [](const std::string& name) {
    return savetiff(name, zoombitmap.topleft(zoomviewwidth, zoomviewheight));
  });
}

}  // namespace orvik
