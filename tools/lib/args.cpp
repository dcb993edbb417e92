/*
 * Turns a tool's arguments into named options and leftover arguments by way of the tool's option
 * table, and formats the same table as help text. Values are stored under the long name whichever
 * spelling was used, so lookups ask for that name. Parsing stops at the first mistake and
 * describes it in error, with what was read before still in the result, so callers need to look at
 * error first.
 */
#include "tools/lib/args.h"

#include <algorithm>

namespace orvik::tools {

std::string ParsedArgs::get(const std::string& name, const std::string& fallback) const {
  const auto it = options.find(name);
  return it == options.end() || it->second.empty() ? fallback : it->second.back();
}

ParsedArgs parseargs(int argc, const char* const* argv, const std::vector<OptionSpec>& specs) {
  ParsedArgs r;
  bool optionsdone = false;
  for (int i = 1; i < argc && r.error.empty(); ++i) {
    const std::string arg = argv[i];
    // An empty argument and a lone "-" are positional too.
    if (optionsdone || arg == "-" || arg.size() < 2 || arg[0] != '-') {
      r.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsdone = true;
      continue;
    }
    const OptionSpec* spec = nullptr;
    std::string value;
    bool hasvalue = false;
    if (arg[1] == '-') {
      const std::size_t eq = arg.find('=');
      const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        hasvalue = true;
      }
      const auto it = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& s) { return s.name == name; });
      if (it != specs.end()) spec = &*it;
    } else if (arg.size() >= 2) {
      const auto it = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& s) { return s.alias == arg[1]; });
      if (it != specs.end()) spec = &*it;
      // With alias o, "-obin" gives "bin" but "-o=bin" gives "=bin", as only long options split at
      // "=".
      if (spec && arg.size() > 2) {
        value = arg.substr(2);
        hasvalue = true;
      }
    }
    if (!spec) {
      r.error = "unknown option " + arg;
      break;
    }
    if (spec->value.empty()) {
      if (hasvalue) {
        r.error = "option --" + spec->name + " takes no value";
        break;
      }
    } else if (!hasvalue) {
      if (i + 1 >= argc) {
        r.error = "option --" + spec->name + " needs a value (" + spec->value + ")";
        break;
      }
      // The next argument is taken as it stands, even one that begins with a dash.
      value = argv[++i];
    }
    auto& values = r.options[spec->name];
    // A repeated flag passes, and so does --format bin given twice; only a differing value is an
    // error.
    if (!values.empty() && !spec->repeatable && !spec->value.empty() && values.back() != value) {
      r.error = "option --" + spec->name + " given twice";
      break;
    }
    values.push_back(value);
  }
  return r;
}

std::string optionhelp(const std::vector<OptionSpec>& specs) {
  std::string text;
  for (const OptionSpec& s : specs) {
    if (s.help.empty()) continue;  // internal: not for users
    std::string left = "  ";
    left += s.alias ? std::string("-") + s.alias + ", " : "    ";
    left += "--" + s.name;
    if (!s.value.empty()) left += " " + s.value;
    // The help text starts after 26 characters; a left part that long or longer gets two spaces
    // instead, so the two never touch.
    if (left.size() < 26) left.resize(26, ' ');
    else left += "  ";
    text += left + s.help + "\n";
  }
  return text;
}

std::string existsrefusal(const std::string& target) { return "\"" + target + "\" exists; --overwrite replaces it"; }

}  // namespace orvik::tools
