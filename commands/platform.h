// What the commands need from the window system, as one small interface.
// The Qt windows implement it; tests and the command-line tools implement it
// without a screen. Commands receive it as their first argument and call
// nothing of the toolkit directly.
#pragma once

#include <array>
#include <string>

namespace orvik {

enum class Window { main, preview, display, zoom };

// The eight rendering spin edits of the main window.
enum class Spin { red, green, blue, gamma, sata, satb, white, black };

// Each spin edit's name on the main window, its range (the minimum is 0), how
// many characters may be typed, and its value at start. One table serves the
// windows, the command-line tools and the tests.
struct SpinLimits {
  Spin spin;
  const char* name;
  int maximum;
  int maxlength;
  int preset;
};
inline constexpr std::array<SpinLimits, 8> spinlimits{{
    {Spin::red, "Spinred", 1000, 3, 130},
    {Spin::green, "Spingreen", 1000, 3, 90},
    {Spin::blue, "Spinblue", 1000, 3, 100},
    {Spin::gamma, "Spingamma", 1000, 3, 150},
    {Spin::sata, "SpinSata", 1000, 3, 200},
    {Spin::satb, "Spinsatb", 1000, 3, 100},
    {Spin::white, "Spinwhite", 1024, 4, 700},
    {Spin::black, "Spinblack", 1024, 4, 10},
}};
constexpr const SpinLimits& spinlimit(Spin s) { return spinlimits[static_cast<int>(s)]; }

class Platform {
 public:
  virtual ~Platform() = default;

  // The current integer value of a spin edit of the main window.
  virtual int spinvalue(Spin spin) = 0;
  // Sets a spin edit's value (within its range) without running its change
  // handler: the command that sets it renders once itself.
  virtual void setspinvalue(Spin spin, int value) = 0;

  // The log box Memo1.
  virtual void logclear() = 0;
  virtual void logappend(const std::string& line) = 0;

  // Windows. setoutersize sets a window's outer width and height; placeimage
  // sets the place and size of its image control. repaint shows the current
  // contents of the window's bitmap (image/views.h).
  virtual void show(Window w) = 0;
  virtual void bringtofront(Window w) = 0;
  virtual void setcaption(Window w, const std::string& caption) = 0;
  virtual void setoutersize(Window w, int width, int height) = 0;
  virtual void placeimage(Window w, int left, int top, int width, int height) = 0;
  virtual void repaint(Window w) = 0;

  // Lets pending window messages be processed once (paint and window-system
  // events only; user input waits until the running command has ended).
  virtual void processmessages() = 0;

  // OpenDialog1 (filter "crw|*.crw"): true and the chosen name, or false.
  virtual bool opendialog(std::string& filename) = 0;
  // SaveDialog1, shared by every save command; it keeps the last chosen name.
  // extension (".jpg", ".TIF", ".bin") is the type the command writes.
  virtual bool savedialog(std::string& filename, const std::string& extension) = 0;
  // Asks whether an existing file may be replaced (the name is the derived one).
  virtual bool confirmreplace(const std::string& filename) = 0;
  // A modal message box with an OK button.
  virtual void messagebox(const std::string& text) = 0;
  // The same for a failure (shown with the error icon where there are icons).
  virtual void errorbox(const std::string& text) { messagebox(text); }
};

}  // namespace orvik
