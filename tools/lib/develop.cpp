#include "tools/lib/develop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <ostream>
#include <set>
#include <utility>

#include "commands/balance.h"
#include "commands/open.h"
#include "commands/saves.h"
#include "commands/sixteen.h"
#include "image/arith.h"
#include "image/atomicfile.h"
#include "image/bitmap16.h"
#include "image/parallel.h"
#include "image/planes.h"
#include "image/views.h"
#include "output/filename.h"
#include "output/saves.h"
#include "output/tiff16.h"
#include "rawinput/dumpfile.h"
#include "tools/lib/args.h"
#include "tools/lib/batch.h"
#include "tools/lib/consoleplatform.h"

namespace orvik::tools {
namespace {

namespace fs = std::filesystem;

std::vector<OptionSpec> makespecs() {
  std::vector<OptionSpec> specs = {
      {"format", 'f', "FMT", "tif (default), tif16 (16 bits a sample), jpg, or bin (the decoded plane)"},
      {"steps", 0, "LIST", "the plane commands to run, comma-separated (auto)"},
      {"transfer", 't', "HOW", "colorman (default), rgb, green, bw or none"},
      {"wb", 0, "MODE", "white balance: auto sets --red and --blue from an estimate of the light"},
      {"wb-area", 0, "AREA", "white balance: --red and --blue so that the sites X,Y,W,H render neutral"},
      {"levels", 0, "MODE", "auto sets --black and --white from the colour plane's histogram"},
  };
  for (const SpinEdit& s : spinedits)
    specs.push_back({s.option, 0, "N", std::string(s.name) + ", 0.." + std::to_string(s.maximum) + " (default " +
                                           std::to_string(s.preset) + ")"});
  const std::vector<OptionSpec> rest = {
      {"output", 'o', "OUT", "output directory (made if missing), or one output file"},
      {"overwrite", 0, "", "replace output files that exist (regular files only)"},
      {"print0", 0, "", "end each name written with a NUL byte instead of a newline"},
      {"threads", 'j', "N", "workers per pass, 1..256 (default: one per core, shared by -P)"},
      {"processes", 'P', "N", "develop N files at once, 1..256, one process each (default 1)"},
      {"files-from", 0, "FILE", "read the input names from FILE, one a line (- for standard input)"},
      {"null", '0', "", "names are NUL-separated: those --files-from reads and those written (--print0)"},
      {"worker", 0, "", ""},
      {"quiet", 'q', "", "no progress lines"},
      {"log", 0, "", "print the lines the log box would show"},
      {"timings", 0, "", "print the wall time of each stage"},
      {"help", 'h', "", "show this help"},
      {"version", 0, "", "print the version"},
  };
  specs.insert(specs.end(), rest.begin(), rest.end());
  return specs;
}

const std::vector<OptionSpec>& specs() {
  static const std::vector<OptionSpec> s = makespecs();
  return s;
}

Status writetiff(const std::string& path, const Publish& how) { return savetiff(path, displaybitmap, how); }
Status writejpeg(const std::string& path, const Publish& how) { return savejpeg(path, displaybitmap, how); }

// The 16-bit rendering of the file being developed, made in place of the
// transfer into the display bitmap.
Bitmap16 developed16;
Status writetiff16(const std::string& path, const Publish& how) { return savetiff16(path, developed16, how); }

// "X,Y,W,H": four whole numbers, the rectangle inside the image.
std::string parsearea(const std::string& text, SiteRect& r) {
  int v[4];
  std::size_t at = 0;
  for (int k = 0; k < 4; ++k) {
    const std::size_t end = k < 3 ? text.find(',', at) : text.size();
    const std::string part = end == std::string::npos ? "" : text.substr(at, end - at);
    if (part.empty() || part.size() > 4 || part.find_first_not_of("0123456789") != std::string::npos)
      return "--wb-area takes X,Y,W,H in sites (four whole numbers), not \"" + text + "\"";
    v[k] = std::stoi(part);
    at = end + 1;
  }
  r = {v[0], v[1], v[2], v[3]};
  if (r.width < 1 || r.height < 1 || r.x + r.width > imgwidth || r.y + r.height > imgheight)
    return "--wb-area " + text + " is not a rectangle inside the image (" + std::to_string(imgwidth) + " x " +
           std::to_string(imgheight) + " sites)";
  return "";
}

class Stopwatch {
 public:
  double ms() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// A whole number 0..maximum, digits only.
bool parsespin(const std::string& text, int maximum, int& value) {
  if (text.empty() || text.size() > 5) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > maximum) return false;
  value = v;
  return true;
}

// Everything the tool says on standard error: progress (one rewritten line on
// a terminal, else one line per stage), the log box, timings and failures.
class Reporter {
 public:
  Reporter(const DevelopOptions& o, std::ostream& err) : o_(o), err_(err) {}

  void startfile(const std::string& input, int index) {
    prefix_ = o_.inputs.size() > 1 ? "[" + std::to_string(index + 1) + "/" + std::to_string(o_.inputs.size()) + "] " : "";
    prefix_ += input + ": ";
  }
  void progress(const std::string& what) {
    if (o_.quiet) return;
    if (o_.terminal) {
      err_ << "\r\033[K" << prefix_ << what << std::flush;
      open_ = true;
    } else {
      err_ << prefix_ << what << "\n";
    }
  }
  // Ends a rewritten progress line before anything else is written.
  void endprogress() {
    if (open_) err_ << "\r\033[K" << std::flush;
    open_ = false;
  }
  void line(const std::string& text) {
    endprogress();
    err_ << text << "\n";
  }
  void timing(const std::string& stage, double ms) {
    if (!o_.timings) return;
    char text[32];
    std::snprintf(text, sizeof text, ": %.1f ms", ms);
    line(stage + text);
  }
  // What the log box holds now; emptied, as nothing reads it back.
  void log(ConsolePlatform& p) {
    if (o_.log)
      for (const std::string& l : p.log) line(l);
    p.log.clear();
  }

 private:
  const DevelopOptions& o_;
  std::ostream& err_;
  std::string prefix_;
  bool open_ = false;
};

// The state at program start: zero planes and parameters, the start values
// of the main window's creation and the display window's fresh bitmap. Each
// file is developed as the first one after starting the desktop program, so
// its output does not depend on the files before it.
void programstart(int spingamma, bool clearplanes) {
  if (clearplanes) {
    parallelzero(ccdplane, sizeof ccdplane);
    parallelzero(rgbplane, sizeof rgbplane);
    parallelzero(ratioplane, sizeof ratioplane);
    parallelzero(pairplane, sizeof pairplane);
    previewbitmap = Bitmap{};
  }
  whitelevel = 0;
  blacklevel = 0;
  // The desktop program recomputes gamlin on every change of Spingamma (the
  // preview re-renders), so it matches the gamma the spin edit holds.
  formcreate(spingamma);
  displayformcreate();
}

Status developfile(const DevelopOptions& o, const std::string& input, const std::string& target, ConsolePlatform& p,
                   Reporter& r) {
  r.progress("decoding RAW file");
  Stopwatch decode;
  Status s = openraw(p, input);
  r.timing("decode", decode.ms());
  r.log(p);
  if (!s) return s;
  if (o.format->develops) {
    Stopwatch passes;
    runsteps(
        p, o.steps, [&](const std::string& name, double ms) { r.timing(name, ms); },
        [&](const Step& step) {
          if (step.handler) r.progress(step.name);
        });
    r.timing("passes", passes.ms());
    if (o.balance != DevelopOptions::Balance::none) {
      r.progress("white balance");
      Stopwatch balance;
      s = o.balance == DevelopOptions::Balance::area ? applyareabalance(p, o.wbarea) : applyautobalance(p);
      r.timing("white balance", balance.ms());
      if (!s) return Status::failure("white balance: " + s.message);
    }
    if (o.autolevels) {
      r.progress("auto levels");
      Stopwatch levels;
      s = applyautolevels(p);
      r.timing("levels", levels.ms());
      if (!s) return Status::failure("auto levels: " + s.message);
    }
    if (o.format->sixteen) {
      r.progress(std::string(*o.transfer->button ? o.transfer->button : "display") + " at 16 bits");
      Stopwatch render;
      render16(o.transfer->name, p, developed16);
      r.timing("render", render.ms());
    } else if (o.transfer->handler) {
      r.progress(o.transfer->button);
      Stopwatch render;
      o.transfer->handler(p);
      r.timing("render", render.ms());
    }
    r.log(p);
  }
  r.progress("saving " + target);
  Stopwatch save;
  Publish how{o.overwrite, {}};
  if (o.beforepublish) how.beforepublish = [&] { o.beforepublish(target); };
  s = o.format->write(target, how);
  r.timing("save", save.ms());
  // The check before the work found nothing there; something came meanwhile.
  return taken(s) ? Status::failure(existsrefusal(target)) : s;
}

// The files this run wrote: by device and inode, which any spelling of the
// same file shares (and which needs no canonical path: those fail in folders
// deeper than the system's path limit), or by the name as given when it
// cannot be looked up.
class Written {
 public:
  void add(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) files_.insert({st.st_dev, st.st_ino});
    else names_.insert(path);
  }
  bool has(const std::string& path) const {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return files_.count({st.st_dev, st.st_ino}) != 0;
    return names_.count(path) != 0;
  }

 private:
  std::set<std::pair<dev_t, ino_t>> files_;
  std::set<std::string> names_;
};

// Why nothing can be written into `folder`, or "".
std::string unwritable(const std::string& folder) {
  if (::access(folder.c_str(), W_OK | X_OK) == 0) return "";
  return Status::failed(errno).cannot("write into the folder", folder).message;
}

// Why an input cannot go to its target before any work is done, or "".
std::string refusal(const DevelopOptions& o, const std::string& input, const std::string& target,
                    const Written& written) {
  std::error_code ec;
  if (written.has(target)) return "\"" + target + "\" was written for an earlier file of this run";
  if (fs::exists(input, ec) && fs::equivalent(input, target, ec)) return "the output \"" + target + "\" is the input itself";
  std::string file;
  if (const Status s = checktarget(target, file); !s) return s.message;
  if (!o.overwrite && fileexists(target)) return existsrefusal(target);
  if (fs::exists(folderof(file), ec)) return unwritable(folderof(file));
  return "";
}

// "  name          \"caption\": what it does" (no caption for a name of the tool's own).
std::string helpline(const std::string& name, const std::string& caption, const std::string& what) {
  std::string left = "  " + name;
  left.resize(16, ' ');
  return left + (caption.empty() ? "" : "\"" + caption + "\": ") + what + "\n";
}

}  // namespace

const std::vector<OutputFormat>& outputformats() {
  static const std::vector<OutputFormat> formats = {
      {"tif", ".TIF", true, writetiff},
      {"tif16", tiff16extension, true, writetiff16, true},
      {"jpg", ".jpg", true, writejpeg},
      {"bin", ".bin", false, writedump},
  };
  return formats;
}

const OutputFormat* findformat(const std::string& name) {
  for (const OutputFormat& f : outputformats())
    if (name == f.name) return &f;
  return nullptr;
}

std::string develophelp() {
  std::string text =
      "usage: orvik-develop [OPTIONS] FILE.crw...\n"
      "\n"
      "Develops raw files as the desktop program does, without a screen: for each\n"
      "file the open (table sets 2, 3, 1 in turn, offset correction), the AUTO\n"
      "passes, Colorman into the display image, then the save. The file written has\n"
      "the same bytes as the desktop program's savetiff or savejpg after the same\n"
      "steps with the same spin edit values. Each file is developed from the state\n"
      "of a freshly started program, so the order of the files does not matter.\n"
      "\n"
      "Options:\n";
  text += optionhelp(specs());
  text +=
      "\n"
      "Steps (--steps, comma-separated, run in the order given, each as its button\n"
      "in the main window runs it; --steps \"\" runs none):\n";
  for (const Step& s : steps()) text += helpline(s.name, s.button, s.what);
  text +=
      "\n"
      "Transfers (--transfer), run after the steps to draw the display image:\n";
  for (const Transfer& t : transfers())
    text += helpline(t.name, t.button, std::string(t.what) + (t.name == std::string(defaulttransfer) ? " (default)" : ""));
  text +=
      "\n"
      "After the steps and before the rendering, --wb or --wb-area set the red and\n"
      "blue gains and then --levels auto the black and white level, each file from\n"
      "the values of the options. --format tif16 renders the transfer at 16 bits.\n"
      "\n"
      "Output names: the input's extension replaced by \".TIF\", \"-16.tif\", \".jpg\" or\n"
      "\".bin\", beside the input or inside the -o directory. -o names a directory when it\n"
      "is one, ends with \"/\" or receives several files. A file that exists is not\n"
      "replaced without --overwrite, also one that appears while the raw is being\n"
      "developed, and one output never replaces another of the same run.\n"
      "--overwrite replaces regular files only (through a symbolic link, the file\n"
      "it points to), never a device, a FIFO or a directory. Files are written\n"
      "under a temporary name (.orvik-PID-N.part) and renamed when complete, so an\n"
      "interrupted run never leaves a truncated image; SIGINT, SIGTERM and SIGHUP\n"
      "remove the temporary, and those left by a kill -9 are removed by the next\n"
      "run into that folder.\n"
      "\n"
      "Standard output lists the files written, one a line (a name holding a\n"
      "control character, or starting with a quote, in double quotes with C\n"
      "escapes; --print0: as they are, each ended by a NUL byte); progress, the log,\n"
      "timings (decode, each pass, passes, render, save) and failures go to\n"
      "standard error. A file that fails (unreadable, undecodable, an arithmetic\n"
      "fault such as --gamma 0, an output that cannot be written) is reported with\n"
      "its name and reason, and the others go on.\n"
      "\n"
      "Exit status: 0 when every file was written, 1 when any failed, 2 for bad\n"
      "usage.\n"
      "\n"
      "Example: orvik-mkraw --chart -o chart.crw && orvik-develop chart.crw\n"
      "         orvik-develop -o developed --format jpg raws/*.crw\n";
  return text;
}

std::string parsedevelop(int argc, const char* const* argv, DevelopOptions& o, Request& request) {
  const ParsedArgs args = parseargs(argc, argv, specs());
  request = Request::develop;
  if (!args.error.empty()) return args.error;
  if (args.has("help")) {
    request = Request::help;
    return "";
  }
  if (args.has("version")) {
    request = Request::version;
    return "";
  }
  const std::string format = args.get("format", "tif");
  o.format = findformat(format);
  if (!o.format) return "unknown format \"" + format + "\"; the formats are tif, tif16, jpg, bin";
  if (!o.format->develops)
    for (const char* name : {"steps", "transfer", "wb", "wb-area", "levels"})
      if (args.has(name)) return std::string("--format bin writes the decoded plane: --") + name + " does not apply";
  if (const Status s = parsesteps(args.has("steps") ? args.get("steps") : "auto", o.steps); !s) return s.message;
  const std::string transfer = args.get("transfer", defaulttransfer);
  o.transfer = findtransfer(transfer);
  if (!o.transfer) return "unknown transfer \"" + transfer + "\"; the transfers are: " + transfernames();
  for (const SpinEdit& s : spinedits) {
    int& value = o.spins[static_cast<int>(s.spin)];
    value = s.preset;
    if (args.has(s.option) && !parsespin(args.get(s.option), s.maximum, value))
      return std::string("--") + s.option + " takes a whole number from 0 to " + std::to_string(s.maximum) + ", not \"" +
             args.get(s.option) + "\"";
  }
  if (args.has("threads") && (!parsespin(args.get("threads"), 256, o.threads) || o.threads == 0))
    return "--threads takes a whole number from 1 to 256, not \"" + args.get("threads") + "\"";
  // The balance and the levels set spin edits of their own: an explicit value
  // for one of those would be overwritten without a word, so it is refused.
  if (args.has("wb") && args.has("wb-area")) return "--wb and --wb-area both set the white balance: give one";
  if (args.has("wb")) {
    if (args.get("wb") != "auto") return "--wb takes \"auto\", not \"" + args.get("wb") + "\" (a neutral area: --wb-area)";
    o.balance = DevelopOptions::Balance::automatic;
  }
  if (args.has("wb-area")) {
    if (const std::string why = parsearea(args.get("wb-area"), o.wbarea); !why.empty()) return why;
    o.balance = DevelopOptions::Balance::area;
  }
  if (o.balance != DevelopOptions::Balance::none)
    for (const char* spin : {"red", "blue"})
      if (args.has(spin))
        return std::string(args.has("wb") ? "--wb" : "--wb-area") + " sets --red and --blue itself: leave out --" + spin +
               " (--green is kept and may be given)";
  if (args.has("levels")) {
    if (args.get("levels") != "auto") return "--levels takes \"auto\", not \"" + args.get("levels") + "\"";
    o.autolevels = true;
    for (const char* spin : {"black", "white"})
      if (args.has(spin)) return std::string("--levels auto sets --black and --white itself: leave out --") + spin;
  }
  if (args.has("processes") && (!parsespin(args.get("processes"), 256, o.processes) || o.processes == 0))
    return "-P takes a whole number from 1 to 256, not \"" + args.get("processes") + "\"";
  o.worker = args.has("worker");
  if (args.has("output") && args.get("output").empty()) return "-o needs a file or directory name, not \"\"";
  o.output = args.get("output");
  o.overwrite = args.has("overwrite");
  o.print0 = args.has("print0") || args.has("null");
  o.quiet = args.has("quiet");
  o.log = args.has("log");
  o.timings = args.has("timings");
  o.inputs = args.positional;
  if (args.has("files-from")) {
    const std::string from = args.get("files-from");
    const bool nul = args.has("null");
    if (from == "-") {
      for (std::string& name : readnames(std::cin, nul)) o.inputs.push_back(std::move(name));
    } else {
      std::ifstream in(from, std::ios::binary);
      if (!in) return "--files-from " + from + ": " + std::strerror(errno);
      for (std::string& name : readnames(in, nul)) o.inputs.push_back(std::move(name));
    }
  }
  if (o.inputs.empty() && !o.worker) return "no raw file given";
  std::error_code ec;
  // -o is a directory when it is one, ends with "/", or takes several
  // outputs; a directory that does not exist yet is made before the first file.
  if (!o.output.empty()) {
    std::string bare = o.output;  // "file/" would not be found at all
    while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
    const bool exists = fs::exists(bare, ec), isdir = fs::is_directory(bare, ec);
    o.outputdir = isdir || o.output.back() == '/' || o.inputs.size() > 1;
    if (o.outputdir && exists && !isdir)
      return "-o " + o.output + " is a file, not a directory" +
             (o.inputs.size() > 1 ? std::string(" for the outputs of several files") : "");
  }
  // What every worker of a batch is given: the options as they were, less
  // those that name the inputs and the batch itself; a worker sees one file
  // at a time, so an output directory is marked as one.
  for (const auto& [name, values] : args.options) {
    if (name == "processes" || name == "files-from" || name == "null" || name == "worker") continue;
    const bool flag = std::find_if(specs().begin(), specs().end(), [&](const OptionSpec& spec) {
                        return spec.name == name;
                      })->value.empty();
    for (std::string v : values) {
      if (name == "output" && o.outputdir && v.back() != '/') v += '/';
      o.passon.push_back("--" + name + (flag ? "" : "=" + v));
    }
  }
  return "";
}

std::vector<std::string> readnames(std::istream& in, bool nul) {
  std::vector<std::string> names;
  for (std::string name; std::getline(in, name, nul ? '\0' : '\n');) {
    if (!nul && !name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}


std::string outputpath(const DevelopOptions& o, const std::string& input) {
  const std::string derived = withextension(input, o.format->extension);
  if (o.output.empty()) return derived;
  if (o.outputdir) return (fs::path(o.output) / fs::path(derived).filename()).string();
  return o.output;
}

std::string listedname(const std::string& name) {
  const bool plain = std::none_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
  if (plain && (name.empty() || name[0] != '"')) return name;
  std::string quoted = "\"";
  for (unsigned char c : name) {
    switch (c) {
      case '\n': quoted += "\\n"; break;
      case '\t': quoted += "\\t"; break;
      case '\r': quoted += "\\r"; break;
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char octal[8];
          std::snprintf(octal, sizeof octal, "\\%03o", unsigned(c));
          quoted += octal;
        } else {
          quoted += char(c);
        }
    }
  }
  return quoted + "\"";
}

namespace {

// One file of a run, from the program's start state to its output; `clean`
// says the planes are still zero (nothing has run in this process).
Status developone(const DevelopOptions& o, const std::string& input, const std::string& target, Written& written,
                  std::set<std::string>& tidied, bool& clean, ConsolePlatform& p, Reporter& r) {
  if (const std::string why = refusal(o, input, target, written); !why.empty()) return Status::failure(why);
  std::string file;
  if (checktarget(target, file) && tidied.insert(folderof(file)).second) removeleftovers(folderof(file));
  // Every file starts from the options' spin values: the white balance and
  // the levels of one file never carry over to the next.
  p.spins = o.spins;
  // The dump needs only the decoded plane, which the open replaces whole;
  // in a new process the planes are still as the program start left them.
  programstart(p.spins[static_cast<int>(Spin::gamma)], o.format->develops && !clean);
  clean = false;
  Status s;
  try {
    s = developfile(o, input, target, p, r);
  } catch (const ArithmeticError& e) {
    s = Status::failure(e.what());
  } catch (const std::bad_alloc&) {
    s = Status::failure("out of memory");
  }
  r.log(p);
  if (s) written.add(target);
  return s;
}

// A worker of a batch: input names arrive NUL-terminated on standard input,
// one after the other; for each, one record goes to `out`: "0" and the file
// written, or "1" and why not, NUL-terminated. Everything else goes to err.
int developworker(const DevelopOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
  Reporter r(o, err);
  ConsolePlatform p;
  p.onmessage = [&](const std::string& text) { r.line("message: " + text); };
  Written written;
  std::set<std::string> tidied;
  bool clean = o.newprocess;
  setworkerthreads(o.threads);
  for (std::string input; std::getline(in, input, '\0');) {
    const std::string target = outputpath(o, input);
    r.startfile(input, 0);
    const Status s = developone(o, input, target, written, tidied, clean, p, r);
    out << (s ? "0" + target : "1" + s.message) << '\0' << std::flush;
  }
  setworkerthreads(0);
  return 0;
}

}  // namespace

int develop(const DevelopOptions& o, std::ostream& out, std::ostream& err) {
  Reporter r(o, err);
  ConsolePlatform p;
  p.oncaption = [&](const std::string& caption) { r.progress(caption); };
  p.onmessage = [&](const std::string& text) { r.line("message: " + text); };
  Written written;
  if (o.outputdir) {
    std::error_code ec;
    if (!fs::is_directory(o.output, ec) && !fs::create_directories(o.output, ec)) {
      r.line("orvik-develop: " + Status::failed(ec.value()).cannot("make the directory", o.output).message);
      return 1;
    }
    // Before anything is developed: a batch that could write nothing.
    if (const std::string why = unwritable(o.output); !why.empty()) {
      r.line("orvik-develop: " + why);
      return 1;
    }
  }
  if (o.processes > 1 && o.inputs.size() > 1) return developbatch(o, out, err);
  setworkerthreads(o.threads);
  bool clean = o.newprocess;
  int failed = 0;
  std::set<std::string> tidied;  // folders cleared of dead runs' temporaries
  for (std::size_t k = 0; k < o.inputs.size(); ++k) {
    const std::string& input = o.inputs[k];
    const std::string target = outputpath(o, input);
    r.startfile(input, int(k));
    const Status s = developone(o, input, target, written, tidied, clean, p, r);
    r.endprogress();
    if (!s) {
      ++failed;
      r.line("orvik-develop: " + input + ": " + s.message);
      continue;
    }
    listwritten(o, out, target);
  }
  setworkerthreads(0);
  if (failed && o.inputs.size() > 1)
    r.line("orvik-develop: " + std::to_string(failed) + " of " + std::to_string(o.inputs.size()) + " files failed");
  return failed ? 1 : 0;
}

void listwritten(const DevelopOptions& o, std::ostream& out, const std::string& target) {
  if (o.print0) out << target << '\0' << std::flush;
  else out << listedname(target) << "\n" << std::flush;
}

int developmain(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool terminal,
                bool newprocess, const std::string& self) {
  DevelopOptions options;
  Request request;
  const std::string error = parsedevelop(argc, argv, options, request);
  if (request == Request::help) {
    out << develophelp();
    return 0;
  }
  if (request == Request::version) {
    out << "orvik-develop " << toolversion << "\n";
    return 0;
  }
  if (!error.empty()) {
    err << "orvik-develop: " << error << "\n" << "try orvik-develop --help\n";
    return 2;
  }
  options.terminal = terminal;
  options.newprocess = newprocess;
  options.self = self;
  try {
    if (options.worker) {
      options.quiet = true;
      options.terminal = false;
      return developworker(options, std::cin, out, err);
    }
    return develop(options, out, err);
  } catch (const std::bad_alloc&) {
    err << "orvik-develop: out of memory\n";
  } catch (const std::exception& e) {
    err << "orvik-develop: " << e.what() << "\n";
  }
  return 1;
}

}  // namespace orvik::tools
