// The command table: one row for every control that runs a command (the main
// window's buttons, spin edits and menu items, and the zoom window's menu),
// with its caption, its handler, its name in orvik-develop and what it reads
// and writes. The main window builds its controls from it, AUTO takes its
// progress captions from it, and orvik-develop's --steps, --transfer and
// --help read it, so each caption is written here and nowhere else.
#pragma once

#include <span>
#include <string_view>

#include "commands/platform.h"

namespace orvik {

using Handler = void (*)(Platform&);

enum class Place { button, spinedit, menuitem, zoommenu };

// What a command reads and writes, as flags.
namespace data {
enum : unsigned {
  ccd = 1u << 0,      // ccdplane
  rgb = 1u << 1,      // rgbplane
  ratio = 1u << 2,    // ratioplane
  pair = 1u << 3,     // pairplane
  spins = 1u << 4,    // the rendering spin edits
  preview = 1u << 5,  // the preview window and its bitmap
  display = 1u << 6,  // the display window and its bitmap
  zoom = 1u << 7,     // the zoom window and its bitmap
  log = 1u << 8,      // Memo1
  file = 1u << 9,     // a file chosen in a dialog
};
}  // namespace data

struct Command {
  Place place;
  const char* menu;         // the menu's object name for a menu item, else nullptr
  const char* name;         // the control's object name ("Button6")
  const char* caption;      // its caption ("copy greens"); "" for a spin edit
  const char* handlername;  // "Button6Click", as the control's event handler is called
  Handler handler;
  const char* step;         // orvik-develop --steps name, or nullptr
  const char* transfer;     // orvik-develop --transfer name, or nullptr
  const char* progress;     // the preview caption while AUTO runs it, or nullptr
  const char* tooltip;      // one line: what it does
  unsigned reads, writes;   // data:: flags
};

// Every row. AUTO runs, in table order, the handlers of the rows that have a
// progress caption; orvik-develop lists its steps and transfers in table order.
std::span<const Command> commandtable();

// The row of a control by its place and object name, or nullptr.
const Command* findcommand(Place place, std::string_view name);

// The main window's menus, in the order of the menu bar.
struct Menu {
  const char* name;   // object name ("File1")
  const char* title;  // caption ("File")
};
std::span<const Menu> menus();

}  // namespace orvik
