// orvik-develop: opens raw files exactly as the open command does and writes
// what was asked for. This first form writes the decoded-plane dump.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "image/platform.h"
#include "image/status.h"

namespace orvik::tools {

// An output the tool can write: its --format name, the extension of the
// derived names, and the writer that runs once the file is open.
struct OutputFormat {
  const char* name;
  const char* extension;
  Status (*write)(Platform& p, const std::string& path);
};
const std::vector<OutputFormat>& outputformats();

struct DevelopOptions {
  std::string format = "bin";
  std::string output;  // a file (one input) or a directory; empty: beside the input
  bool timings = false;
  bool overwrite = false;
  std::vector<std::string> inputs;
};

// Reads the command line into options. Returns the usage error, or "" (with
// help set when --help was asked for).
std::string parsedevelop(int argc, const char* const* argv, DevelopOptions& options, bool& help);

// Where the output for one input goes.
std::string outputpath(const DevelopOptions& options, const OutputFormat& format, const std::string& input);

// Develops every input; 0 when all succeeded, 1 when any failed.
int develop(const DevelopOptions& options, std::ostream& out, std::ostream& err);

// The tool: exit status 0, 1 when a file failed, 2 for bad usage.
int developmain(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace orvik::tools
