// orvik-develop: develops raw files without a screen, by the commands the
// desktop program runs: the open (table sets 2, 3, 1 in turn, offset
// correction), the AUTO passes or a chosen list of plane commands, Colorman or
// a display transfer, then the save of the display bitmap as TIFF or JPEG, or
// the decoded-plane dump. The files written are what the desktop program saves
// after the same steps with the same spin values.
#pragma once

#include <array>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "colour/whitebalance.h"
#include "image/atomicfile.h"
#include "image/status.h"
#include "tools/lib/steps.h"

namespace orvik::tools {

// An output the tool can write: its --format name, the extension of derived
// names, whether the steps and the rendering run first, and the writer.
struct OutputFormat {
  const char* name;
  const char* extension;
  bool develops;  // false: the decoded plane as it is (the dump)
  Status (*write)(const std::string& path, const Publish& how);
  bool sixteen = false;  // the rendering at 16 bits instead of the display bitmap
};
const std::vector<OutputFormat>& outputformats();
const OutputFormat* findformat(const std::string& name);

struct DevelopOptions {
  const OutputFormat* format = nullptr;  // set by parsedevelop (default tif)
  std::vector<const Step*> steps;        // default: auto
  const Transfer* transfer = nullptr;    // default: colorman
  std::array<int, 8> spins{};            // the spin edits, indexed by Spin
  std::string output;  // a file (one input) or a directory; empty: beside each input
  bool outputdir = false;  // output names a directory (made when missing)
  int threads = 0;  // workers of each pass; 0: the default
  bool overwrite = false;
  bool quiet = false;    // no progress
  bool log = false;      // the log box's lines
  bool timings = false;  // the wall time of each stage
  bool terminal = false;  // standard error is a terminal: progress on one line, rewritten
  bool newprocess = false;  // nothing has run before: the planes are still zero
  bool print0 = false;      // the names written end with a NUL byte, as they are
  std::vector<std::string> inputs;
  // For tests: runs when an output is complete under its temporary name,
  // just before it is published as `target`.
  std::function<void(const std::string& target)> beforepublish;

  // After the steps, before the rendering: Spinred and Spinblue from a
  // neutral area or the automatic estimate, then Spinblack and Spinwhite from
  // the histogram. Each file starts from the spin values of the options.
  enum class Balance { none, area, automatic };
  Balance balance = Balance::none;
  SiteRect wbarea;
  bool autolevels = false;

  // Batches: files developed at once, each by a worker process of its own
  // (the planes are process-wide). `passon` holds the options every worker
  // gets; `self` is the tool's executable.
  int processes = 1;
  std::vector<std::string> passon;
  std::string self;
  bool worker = false;  // a worker: reads input names from standard input
};

enum class Request { develop, help, version };

// Reads the command line into options. Returns the usage error, or "".
std::string parsedevelop(int argc, const char* const* argv, DevelopOptions& options, Request& request);

// Where the output for one input goes: the format's extension in place of the
// input's, beside the input or inside the -o directory; or the -o file.
std::string outputpath(const DevelopOptions& options, const std::string& input);

// The usage text of --help.
std::string develophelp();

// Develops every input in turn; 0 when all succeeded, 1 when any failed.
// Standard output lists the files written (a name holding a control
// character, or starting with a quote, in double quotes with C escapes);
// everything else goes to err.
int develop(const DevelopOptions& options, std::ostream& out, std::ostream& err);

// A name as the list of written files shows it.
std::string listedname(const std::string& name);
// Writes it to the list: as listedname shows it and a newline, or (print0)
// as it is and a NUL byte.
void listwritten(const DevelopOptions& options, std::ostream& out, const std::string& target);

// The tool: exit status 0, 1 when a file failed, 2 for bad usage; never an
// exception. main() passes newprocess, which spares clearing the planes for
// the first file.
int developmain(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool terminal = false,
                bool newprocess = false, const std::string& self = "/proc/self/exe");

// Reads input names: one a line (empty lines skipped), or NUL-separated.
std::vector<std::string> readnames(std::istream& in, bool nul);

}  // namespace orvik::tools
