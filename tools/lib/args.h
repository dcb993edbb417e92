// A small command-line parser shared by the tools: long options with or
// without a value (--format bin, --format=bin), short aliases (-o OUT),
// flags, "--" to end the options, and the remaining arguments in order.
// Each tool declares its options in one table, which also gives --help.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace orvik::tools {

// The project's version (CMake's), which --version of each tool prints.
inline constexpr const char* toolversion = ORVIK_VERSION;

struct OptionSpec {
  std::string name;    // long name without dashes: "format"
  char alias = 0;      // short name, or 0: 'o'
  std::string value;   // the value's placeholder, empty for a flag: "FMT"
  std::string help;     // empty: an internal option, left out of the help
  bool repeatable = false;
};

struct ParsedArgs {
  std::map<std::string, std::vector<std::string>> options;  // flags get one empty value
  std::vector<std::string> positional;
  std::string error;  // set when the command line is not understood

  bool has(const std::string& name) const { return options.count(name) != 0; }
  // The last value given for an option, or fallback.
  std::string get(const std::string& name, const std::string& fallback = "") const;
};

ParsedArgs parseargs(int argc, const char* const* argv, const std::vector<OptionSpec>& specs);

// The option lines of a usage text, one per option.
std::string optionhelp(const std::vector<OptionSpec>& specs);

// Why the tools keep a file that stands under an output's name.
std::string existsrefusal(const std::string& target);

}  // namespace orvik::tools
