#include "tools/lib/develop.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>

#include "image/planes.h"
#include "output/filename.h"
#include "rawinput/dumpfile.h"
#include "rawinput/openraw.h"
#include "tools/lib/args.h"
#include "tools/lib/consoleplatform.h"

namespace orvik::tools {
namespace {

namespace fs = std::filesystem;

const std::vector<OptionSpec> specs = {
    {"format", 'f', "FMT", "what to write: bin (the decoded plane, 2376 x 1728 u16 little-endian)"},
    {"output", 'o', "OUT", "the output file, or a directory for the outputs (default: beside each input)"},
    {"overwrite", 0, "", "replace existing output files"},
    {"timings", 0, "", "print the wall time of each stage on standard error"},
    {"help", 'h', "", "show this help"},
};

const char* usage =
    "usage: orvik-develop [--format FMT] [-o OUT] [--overwrite] [--timings] FILE.crw...\n"
    "Opens each raw file as the desktop program's File > open does (table sets 2,\n"
    "3, 1 in turn, offset correction) and writes the result. The log lines go to\n"
    "standard error, the names written to standard output. Exit status: 0 when\n"
    "every file succeeded, 1 when one failed, 2 for bad usage.\n\n";

Status writebin(Platform&, const std::string& path) { return writedump(path); }

class Stopwatch {
 public:
  double ms() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

void timing(std::ostream& err, const char* stage, double ms) {
  char text[64];
  std::snprintf(text, sizeof text, "%s: %.1f ms\n", stage, ms);
  err << text;
}

const OutputFormat* findformat(const std::string& name) {
  for (const OutputFormat& f : outputformats())
    if (name == f.name) return &f;
  return nullptr;
}

}  // namespace

const std::vector<OutputFormat>& outputformats() {
  static const std::vector<OutputFormat> formats = {{"bin", ".bin", writebin}};
  return formats;
}

std::string parsedevelop(int argc, const char* const* argv, DevelopOptions& options, bool& help) {
  const ParsedArgs args = parseargs(argc, argv, specs);
  help = false;
  if (!args.error.empty()) return args.error;
  if (args.has("help")) {
    help = true;
    return "";
  }
  options.format = args.get("format", options.format);
  if (!findformat(options.format)) return "unknown format " + options.format;
  options.output = args.get("output");
  options.overwrite = args.has("overwrite");
  options.timings = args.has("timings");
  options.inputs = args.positional;
  if (options.inputs.empty()) return "no raw file given";
  if (options.inputs.size() > 1 && !options.output.empty() && !fs::is_directory(options.output))
    return "with several files, -o must name an existing directory";
  return "";
}

std::string outputpath(const DevelopOptions& options, const OutputFormat& format, const std::string& input) {
  const std::string derived = withextension(input, format.extension);
  if (options.output.empty()) return derived;
  if (fs::is_directory(options.output)) return (fs::path(options.output) / fs::path(derived).filename()).string();
  return options.output;
}

int develop(const DevelopOptions& options, std::ostream& out, std::ostream& err) {
  const OutputFormat& format = *findformat(options.format);
  // The start values the main window sets at creation; the open logs two.
  formcreate(ConsolePlatform().spinvalue(Spin::gamma));
  int status = 0;
  for (const std::string& input : options.inputs) {
    const std::string target = outputpath(options, format, input);
    std::error_code ec;
    if (!options.overwrite && fs::exists(target, ec)) {
      err << "orvik-develop: \"" << target << "\" exists; --overwrite replaces it\n";
      status = 1;
      continue;
    }
    ConsolePlatform p;
    Stopwatch decode;
    const Status opened = openraw(p, input);
    const double decodems = decode.ms();
    for (const std::string& line : p.log) err << line << "\n";
    if (options.timings) timing(err, "decode", decodems);
    if (!opened) {
      status = 1;
      continue;
    }
    Stopwatch write;
    const Status written = format.write(p, target);
    if (options.timings) timing(err, "write", write.ms());
    if (!written) {
      err << "orvik-develop: " << written.message << "\n";
      status = 1;
      continue;
    }
    out << target << "\n";
  }
  return status;
}

int developmain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  DevelopOptions options;
  bool help = false;
  const std::string error = parsedevelop(argc, argv, options, help);
  if (help) {
    out << usage << optionhelp(specs);
    return 0;
  }
  if (!error.empty()) {
    err << "orvik-develop: " << error << "\n" << "try orvik-develop --help\n";
    return 2;
  }
  return develop(options, out, err);
}

}  // namespace orvik::tools
