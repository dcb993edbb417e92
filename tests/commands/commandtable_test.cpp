// The command table against the commands it names: a row may not hide what its
// handler changes, and no two rows claim one control or one orvik-develop name.
#include "commands/commandtable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "image/planes.h"
#include "image/views.h"
#include "tests/reconstruct/mosaic.h"
#include "tests/support/fakeplatform.h"

namespace orvik {
namespace {

std::vector<std::uint8_t> bytes(const void* p, std::size_t n) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return {b, b + n};
}

// The copy's size sets how much is compared, so the plane must be at least that large.
bool same(const std::vector<std::uint8_t>& copy, const void* plane) {
  return std::memcmp(copy.data(), plane, copy.size()) == 0;
}

bool same(const Bitmap& a, const Bitmap& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

// Everything a command can change that the table speaks of, except files.
struct State {
  std::vector<std::uint8_t> ccd, rgb, ratio, pair;
  Bitmap preview, display, zoom;
  std::vector<std::string> log;

  // sizeof covers a whole plane only while the planes are declared as arrays; through a pointer it
  // would give the pointer's size and the snapshot would miss nearly everything.
  static State take(const std::vector<std::string>& log) {
    return {bytes(ccdplane, sizeof ccdplane), bytes(rgbplane, sizeof rgbplane),
            bytes(ratioplane, sizeof ratioplane), bytes(pairplane, sizeof pairplane),
            previewbitmap, displaybitmap, zoombitmap, log};
  }

  // What differs now from this state.
  unsigned changes(const std::vector<std::string>& nowlog) const {
    // Planes are compared byte by byte, so a command that writes back the values already there
    // counts as not having changed them.
    const std::pair<bool, unsigned> parts[] = {
        {!same(ccd, ccdplane), data::ccd},
        {!same(rgb, rgbplane), data::rgb},
        {!same(ratio, ratioplane), data::ratio},
        {!same(pair, pairplane), data::pair},
        {!same(preview, previewbitmap), data::preview},
        {!same(display, displaybitmap), data::display},
        {!same(zoom, zoombitmap), data::zoom},
        {log != nowlog, data::log},
    };
    unsigned flags = 0;
    for (const auto& [differs, flag] : parts)
      if (differs) flags |= flag;
    return flags;
  }

  // Puts back what `changed` names.
  void restore(unsigned changed) const {
    // Copies back only the flagged parts, which spares rewriting every plane after each command.
    // The log has no line here because each command gets a new platform with its own copy of it.
    if (changed & data::ccd) std::memcpy(ccdplane, ccd.data(), ccd.size());
    if (changed & data::rgb) std::memcpy(rgbplane, rgb.data(), rgb.size());
    if (changed & data::ratio) std::memcpy(ratioplane, ratio.data(), ratio.size());
    if (changed & data::pair) std::memcpy(pairplane, pair.data(), pair.size());
    if (changed & data::preview) previewbitmap = preview;
    if (changed & data::display) displaybitmap = display;
    if (changed & data::zoom) zoombitmap = zoom;
  }
};

std::string names(unsigned flags) {
  const std::pair<unsigned, const char*> all[] = {
      {data::ccd, "ccdplane"},    {data::rgb, "rgbplane"},     {data::ratio, "ratioplane"},
      {data::pair, "pairplane"},  {data::preview, "preview"},  {data::display, "display"},
      {data::zoom, "zoom"},       {data::log, "log"}};
  std::string text;
  for (const auto& [flag, name] : all)
    if (flags & flag) text += std::string(text.empty() ? "" : ", ") + name;
  return text;
}

TEST(CommandTable, NoCommandChangesWhatItsRowDoesNotSayItWrites) {
  // Every plane filled at random and independently of the mosaic, so that a
  // command that writes a plane leaves it different.
  testing::resetall();
  recontest::randommosaic(7);
  std::mt19937 rng(11);
  for (std::size_t i = 0; i < planecells; ++i) {
    // Ranges of the fill: colours 0 to 1399, ratios 0 to 2.999, pairs -100 to 100.
    for (auto& v : rgbplane[i]) v = std::uint16_t(rng() % 1400);
    for (auto& r : ratioplane[i]) r = (rng() % 3000) / 1000.0;
    for (auto& c : pairplane[i]) c = std::int8_t(int(rng() % 201) - 100);
  }
  // The display and zoom forms are created before the snapshot, so that what this sets up belongs
  // to the start state and is not charged to the first command.
  displayformcreate();
  zoomformcreate(561, 420);
  const std::vector<std::string> log{"Memo1", "an earlier line"};
  // One snapshot serves every command, which holds only because the loop restores it after each
  // handler.
  const State start = State::take(log);
  for (const Command& c : commandtable()) {
    SCOPED_TRACE(c.name);
    testing::FakePlatform p;  // every dialog is cancelled: no file is read or written
    p.log = log;
    c.handler(p);
    const unsigned changed = start.changes(p.log);
    // Masks out what the row admits: a handler that changes preview and log under a row listing
    // only preview leaves log, and the test fails naming it. The check goes one way, so a row that
    // lists more than its handler changed here passes.
    EXPECT_EQ(changed & ~c.writes, 0u) << c.handlername << " changes " << names(changed & ~c.writes);
    // Restores what really changed rather than what the row lists, so an undeclared write does not
    // spill into the next command's result.
    start.restore(changed);
  }
}

TEST(CommandTable, EachControlAndEachToolNameHasOneRow) {
  std::set<std::pair<Place, std::string>> controls;
  std::set<std::string> steps, transfers;
  for (const Command& c : commandtable()) {
    // The key is place and name together, so one name may occur under two places; insert reports
    // false for a repeated pair.
    EXPECT_TRUE(controls.insert({c.place, c.name}).second) << c.name;
    if (c.step) {
      EXPECT_TRUE(steps.insert(c.step).second) << c.step;
    }
    if (c.transfer) {
      EXPECT_TRUE(transfers.insert(c.transfer).second) << c.transfer;
    }
    EXPECT_FALSE(c.step && c.transfer) << c.name << " is both a step and a transfer";
    EXPECT_EQ(c.place == Place::menuitem, c.menu != nullptr) << c.name;
    // Compares addresses: the lookup must return the table's own row, and an equal copy would
    // fail.
    EXPECT_EQ(findcommand(c.place, c.name), &c);
  }
  EXPECT_EQ(findcommand(Place::button, "savetiff1"), nullptr);
}

}  // namespace
}  // namespace orvik
