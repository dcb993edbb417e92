/*
 * Derives the tables of steps and transfers from the command table, finds entries by name and runs
 * a chosen list. Each table is built on first use and then kept unchanged until the program ends,
 * so the pointers that parsesteps and findtransfer give out stay valid.
 */
#include "tools/lib/steps.h"

#include <chrono>

#include "commands/commandtable.h"

namespace orvik::tools {

const std::vector<Step>& steps() {
  static const std::vector<Step> table = [] {
    // "auto" is no entry of the command table: it is put first here, with a null handler that
    // runsteps takes as the sign to run the passes.
    std::vector<Step> t{{"auto", "", nullptr, "the five passes of AUTO, without its open"}};
    for (const Command& c : commandtable())
      if (c.step) t.push_back({c.step, c.caption, c.handler, c.tooltip});
    return t;
  }();
  return table;
}

const std::vector<Transfer>& transfers() {
  static const std::vector<Transfer> table = [] {
    std::vector<Transfer> t;
    for (const Command& c : commandtable())
      if (c.transfer) t.push_back({c.transfer, c.caption, c.handler, c.tooltip});
    // The null handler marks that nothing is to be drawn, so a caller must test it before calling.
    t.push_back({"none", "", nullptr, "the display image as the steps left it"});
    return t;
  }();
  return table;
}

namespace {

template <class Table>
std::string names(const Table& table) {
  std::string text;
  for (const auto& entry : table) text += (text.empty() ? "" : ", ") + std::string(entry.name);
  return text;
}

}  // namespace

std::string stepnames() { return names(steps()); }
std::string transfernames() { return names(transfers()); }

const Transfer* findtransfer(const std::string& name) {
  for (const Transfer& t : transfers())
    if (name == t.name) return &t;
  return nullptr;
}

// On a failure, out keeps the steps found before the bad name. A name given twice is run twice.
Status parsesteps(const std::string& list, std::vector<const Step*>& out) {
  out.clear();
  if (list.empty()) return Status::success();
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = list.find(',', at);
    // After a trailing comma, as in "auto,", the start equals the length, which substr allows: the
    // name is empty and is refused.
    const std::string name = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    const Step* found = nullptr;
    for (const Step& s : steps())
      if (name == s.name) found = &s;
    if (!found)
      return Status::failure((name.empty() ? std::string("an empty step name") : "unknown step \"" + name + "\"") +
                             " in --steps; the steps are: " + stepnames());
    out.push_back(found);
    if (comma == std::string::npos) return Status::success();
    at = comma + 1;
  }
}

void runsteps(Platform& p, const std::vector<const Step*>& list, const PassTimer& timer,
              const std::function<void(const Step&)>& starting) {
  for (const Step* s : list) {
    if (starting) starting(*s);
    if (!s->handler) {
      // The timer goes on to the passes, which is why "auto" gets no time of its own.
      autopasses(p, timer);
      continue;
    }
    // Started after the announcement, so the time covers the handler alone.
    const auto start = std::chrono::steady_clock::now();
    s->handler(p);
    if (timer) timer(s->name, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
}

}  // namespace orvik::tools
