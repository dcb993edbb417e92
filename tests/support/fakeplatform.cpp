/*
 * Implements the fake platform's recording and dialog answers, and the reset of the global state.
 * Window calls count per window and append a text to one shared event list, so tests can check
 * order across windows. Dialogs take one queued answer per call.
 */
#include "tests/support/fakeplatform.h"

#include <cstring>

#include "image/planes.h"
#include "image/views.h"

namespace orvik::testing {

FakePlatform::FakePlatform() {
  // Gives each listed spin its preset, in place of the zeros the array starts with.
  for (const SpinLimits& s : spinlimits) setspin(s.spin, s.preset);
}

const char* windowname(Window w) {
  switch (w) {
    case Window::main: return "main";
    case Window::preview: return "preview";
    case Window::display: return "display";
    case Window::zoom: return "zoom";
  }
  return "?";
}

void FakePlatform::show(Window w) {
  ++shown[w];
  events.push_back(std::string("show:") + windowname(w));
}

void FakePlatform::bringtofront(Window w) {
  ++fronted[w];
  events.push_back(std::string("front:") + windowname(w));
}

void FakePlatform::setcaption(Window w, const std::string& c) {
  captions[w] = c;
  events.push_back(std::string("caption:") + windowname(w) + ":" + c);
}

void FakePlatform::repaint(Window w) {
  ++repaints[w];
  events.push_back(std::string("repaint:") + windowname(w));
}

bool FakePlatform::opendialog(std::string& filename) {
  if (openanswers.empty()) return false;
  auto a = openanswers.front();
  openanswers.pop_front();
  // A queued nullopt is used up as one cancel, and filename stays unchanged.
  if (!a) return false;
  filename = *a;
  return true;
}

bool FakePlatform::savedialog(std::string& filename, const std::string& extension) {
  // Recorded before the answer is looked at, so cancelled dialogs are listed too.
  saveextensions.push_back(extension);
  if (saveanswers.empty()) return false;
  auto a = saveanswers.front();
  saveanswers.pop_front();
  if (!a) return false;
  lastsavename = *a;
  filename = *a;
  return true;
}

bool FakePlatform::confirmreplace(const std::string& filename) {
  replacequestions.push_back(filename);
  return replaceanswer;
}

void resetall() {
  std::memset(ccdplane, 0, sizeof ccdplane);
  std::memset(rgbplane, 0, sizeof rgbplane);
  std::memset(ratioplane, 0, sizeof ratioplane);
  std::memset(pairplane, 0, sizeof pairplane);
  whitelevel = 0;
  gammaval = gamlin = blacklevel = 0;
  testint = 0;
  testint64 = 0;
  zoomfactor = 0;
  previewbitmap = Bitmap{};
  displaybitmap = Bitmap{};
  zoombitmap = Bitmap{};
  // Comes last, because the zeroing above would wipe the start values.
  formcreate(150);
}

}  // namespace orvik::testing
