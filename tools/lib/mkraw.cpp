/*
 * Turns a mosaic, read from a file or taken from the test chart, into an encoded raw file. The
 * readers open the input through Input and compare its size with what the format needs before
 * taking the samples; the values are then checked for ten bits, encoded in memory and written out
 * through replacefile. Failures come back as Status to the command function, which prints them and
 * picks the exit status, so a refused input ends the run before the output is written.
 */
#include "tools/lib/mkraw.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>
#include <ostream>

#include "image/planes.h"
#include "image/atomicfile.h"
#include "output/filename.h"
#include "rawinput/bytesource.h"
#include "rawinput/rawencoder.h"
#include "tools/lib/args.h"
#include "tools/lib/chart.h"

namespace orvik::tools {
namespace {

// 2376 x 1728 = 4105728 sites, so a dump has 8211456 bytes. The messages and the usage text spell
// the two dimensions out and must follow if they change.
constexpr std::size_t values = std::size_t(imgwidth) * imgheight;
// A PGM header is a few dozen bytes; comments may make it longer, not this long.
constexpr std::size_t headerlimit = 64 * 1024;

// An input opened for reading no more than its format allows.
class Input {
 public:
  // The descriptor stays -1 until open() sets it, so an input that was never opened closes
  // nothing.
  ~Input() {
    if (fd_ >= 0) ::close(fd_);
  }
  Status open(const std::string& path) {
    path_ = path;
    return openinput(path, fd_, size_);
  }
  long long size() const { return size_; }
  // Exactly n bytes from offset `at`, which the size says are there.
  Status read(long long at, std::size_t n, std::vector<std::uint8_t>& bytes) {
    bytes.resize(n);
    std::size_t done = 0;
    while (done < n) {
      // pread takes its offset from the argument and leaves the file position alone, so the
      // signature, the header and the samples can be read in turn without seeking back.
      const ssize_t got = ::pread(fd_, bytes.data() + done, n - done, off_t(at) + off_t(done));
      // A signal that arrives before any byte was read is no failure: the same range is asked for
      // again.
      if (got < 0 && errno == EINTR) continue;
      // Zero bytes means the file ends before the size found at opening. errno is not set then, so
      // 0 is passed instead.
      if (got <= 0) return Status::unreadable(path_, got < 0 ? errno : 0, "it ends early", "read");
      done += std::size_t(got);
    }
    return Status::success();
  }

 private:
  std::string path_;
  int fd_ = -1;
  long long size_ = 0;
};

// The size must match exactly: with no header, it is the only check that the file is a dump at
// all.
Status dumpfrom(const std::string& path, Input& in, std::vector<std::uint16_t>& mosaic) {
  if (in.size() != static_cast<long long>(values * 2))
    return Status::failure("\"" + path + "\" has " + std::to_string(in.size()) + " bytes; a dump of 2376 x 1728 values has " +
                           std::to_string(values * 2));
  std::vector<std::uint8_t> bytes;
  if (Status s = in.read(0, values * 2, bytes); !s) return s;
  mosaic.resize(values);
  // Low byte first: the bytes 34 12 (hex) become 0x1234.
  for (std::size_t k = 0; k < values; ++k) mosaic[k] = std::uint16_t(bytes[2 * k] | bytes[2 * k + 1] << 8);
  return Status::success();
}

// Works in two reads: the start of the file, to parse the header, then exactly the samples from
// where the header ended. A header that runs past the first 64 KiB is refused as incomplete.
Status pgmfrom(const std::string& path, Input& in, std::vector<std::uint16_t>& mosaic) {
  std::vector<std::uint8_t> bytes;
  if (Status s = in.read(0, std::size_t(std::min<long long>(in.size(), headerlimit)), bytes); !s) return s;
  const auto bad = [&](const std::string& why) { return Status::failure("\"" + path + "\" is not a usable PGM: " + why); };
  if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '5') return bad("no P5 signature");
  // Three numbers (width, height, maxval), separated by white space and
  // comments, then exactly one white-space byte before the samples.
  std::size_t at = 2;
  long numbers[3];
  for (long& n : numbers) {
    // White space and comments may alternate, so this goes round until neither is next. A comment
    // stops at its newline, which the next round skips as white space.
    for (;;) {
      while (at < bytes.size() && std::isspace(bytes[at])) ++at;
      if (at < bytes.size() && bytes[at] == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
        continue;
      }
      break;
    }
    if (at >= bytes.size() || !std::isdigit(bytes[at])) return bad("its header is incomplete");
    // No more digits are taken once n reaches 1000000, so n stays at or below 9999999 and cannot
    // overflow. Such a number then fails the checks below.
    n = 0;
    while (at < bytes.size() && std::isdigit(bytes[at]) && n < 1000000) n = n * 10 + (bytes[at++] - '0');
  }
  // Just one byte is skipped here: the first sample may itself have the value of a white-space
  // character, and skipping more would shift the whole image.
  if (at >= bytes.size() || !std::isspace(bytes[at])) return bad("its header is incomplete");
  ++at;
  const long width = numbers[0], height = numbers[1], maxval = numbers[2];
  if (width != imgwidth || height != imgheight)
    return bad("it is " + std::to_string(width) + " x " + std::to_string(height) + ", not 2376 x 1728");
  if (maxval < 1 || maxval > 65535) return bad("its maximum value " + std::to_string(maxval) + " is out of range");
  // A maximum of 255 still fits one byte a sample; from 256 on each takes two.
  const std::size_t sample = maxval > 255 ? 2 : 1;
  // The header says how many bytes follow: only those are read.
  if (in.size() - static_cast<long long>(at) < static_cast<long long>(values * sample)) return bad("its samples end early");
  // This overwrites the header bytes in the same buffer, so nothing from the header may be needed
  // after it except the numbers already parsed.
  if (Status s = in.read(static_cast<long long>(at), values * sample, bytes); !s) return s;
  mosaic.resize(values);
  // Two-byte samples have the high byte first, unlike the dump: 03 FF (hex) is 1023. Values are
  // taken as they stand, not scaled by the maximum value.
  for (std::size_t k = 0; k < values; ++k)
    mosaic[k] = sample == 2 ? std::uint16_t(bytes[2 * k] << 8 | bytes[2 * k + 1]) : bytes[k];
  return Status::success();
}

const std::vector<OptionSpec> specs = {
    {"chart", 0, "", "encode the built-in test chart"},
    {"set", 's', "N", "code table set 1, 2 or 3 (default 2)"},
    {"output", 'o', "OUT", "the raw file to write (default: the input's name with .crw, chart.crw)"},
    {"overwrite", 0, "", "replace the output file if it exists"},
    {"help", 'h', "", "show this help"},
    {"version", 0, "", "print the version"},
};

const char* usage =
    "usage: orvik-mkraw [--set N] [-o OUT.crw] [--overwrite] (--chart | MOSAIC)\n"
    "Writes a raw file (.crw) from a 2376 x 1728 mosaic of values 0..1023: a\n"
    "headerless little-endian u16 dump (.bin, as orvik-develop --format bin writes\n"
    "it) or a 16-bit binary PGM, or the built-in test chart. The input must be a\n"
    "regular file; only the bytes its format holds are read. An existing output\n"
    "is kept unless --overwrite is given.\n\n";

}  // namespace

Status readdump(const std::string& path, std::vector<std::uint16_t>& mosaic) {
  Input in;
  if (Status s = in.open(path); !s) return s;
  return dumpfrom(path, in, mosaic);
}

Status readpgm(const std::string& path, std::vector<std::uint16_t>& mosaic) {
  Input in;
  if (Status s = in.open(path); !s) return s;
  return pgmfrom(path, in, mosaic);
}

Status readmosaic(const std::string& path, std::vector<std::uint16_t>& mosaic) {
  Input in;
  if (Status s = in.open(path); !s) return s;
  std::vector<std::uint8_t> magic;
  // A dump of ten-bit values cannot be mistaken for a PGM: "P5" read as its first value would be
  // 0x3550 = 13648, far above 1023. If this short read fails, the input goes to the dump reader,
  // which reports the error.
  const bool pgm = in.size() >= 2 && in.read(0, 2, magic) && magic[0] == 'P' && magic[1] == '5';
  return pgm ? pgmfrom(path, in, mosaic) : dumpfrom(path, in, mosaic);
}

// The site is named as column, then row: index 2377 is (1, 1). The message leaves out the file, so
// the caller adds it.
Status checktenbits(const std::vector<std::uint16_t>& mosaic) {
  for (std::size_t k = 0; k < mosaic.size(); ++k)
    if (mosaic[k] > 1023)
      return Status::failure("the value " + std::to_string(mosaic[k]) + " at (" + std::to_string(k % imgwidth) + ", " +
                             std::to_string(k / imgwidth) + ") is above 1023; the sensor has ten bits");
  return Status::success();
}

Status writewhole(const std::string& path, const std::vector<std::uint8_t>& bytes, const Publish& how) {
  return replacefile(
      path,
      [&](std::ostream& out) {
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return Status::success();  // a failed write shows as the file's error
      },
      how);
}

namespace {

int mkraw(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  const ParsedArgs args = parseargs(argc, argv, specs);
  const auto usageerror = [&](const std::string& why) {
    err << "orvik-mkraw: " << why << "\n" << "try orvik-mkraw --help\n";
    return 2;
  };
  // Errors come before --help and --version, so a faulty command line gives status 2 even with one
  // of them.
  if (!args.error.empty()) return usageerror(args.error);
  if (args.has("help")) {
    out << usage << optionhelp(specs);
    return 0;
  }
  if (args.has("version")) {
    out << "orvik-mkraw " << toolversion << "\n";
    return 0;
  }
  const bool chart = args.has("chart");
  // The equality catches both and neither: --chart with one file, or no --chart and no file. The
  // second test is for two or more files, which --chart would otherwise let through.
  if (chart == (args.positional.size() == 1) || args.positional.size() > 1)
    return usageerror("give either --chart or one mosaic file");
  const std::string setname = args.get("set", "2");
  if (setname != "1" && setname != "2" && setname != "3") return usageerror("--set must be 1, 2 or 3, not " + setname);
  // The check above leaves a single digit, so this gives 1 to 3.
  const int set = setname[0] - '0';

  // An empty name given with -o is refused here; below, an empty name means that the default is to
  // be derived.
  if (args.has("output") && args.get("output").empty()) return usageerror("-o needs a file name");
  std::string output = args.get("output");
  if (output.empty()) output = chart ? "chart.crw" : withextension(args.positional[0], ".crw");
  // Refused before any reading: what may not be replaced, and without
  // --overwrite whatever stands there.
  const bool overwrite = args.has("overwrite");
  std::string file;
  if (Status s = checktarget(output, file); !s) {
    err << "orvik-mkraw: " << s.message << "\n";
    return 1;
  }
  // Spares reading and encoding for an output that would be refused anyway. writewhole gets the
  // overwrite choice too, since a file may appear in the meantime.
  if (!overwrite && fileexists(output)) {
    err << "orvik-mkraw: " << existsrefusal(output) << "\n";
    return 1;
  }
  std::vector<std::uint16_t> mosaic;
  if (chart) {
    mosaic = makechart();
  } else {
    const std::string& input = args.positional[0];
    if (Status s = readmosaic(input, mosaic); !s) {
      err << "orvik-mkraw: " << s.message << "\n";
      return 1;
    }
    if (Status s = checktenbits(mosaic); !s) {
      err << "orvik-mkraw: \"" << input << "\": " << s.message << "\n";
      return 1;
    }
  }
  std::vector<std::uint8_t> raw;
  if (Status s = encoderaw(mosaic, set, raw); !s) {
    err << "orvik-mkraw: cannot encode: " << s.message << "\n";
    return 1;
  }
  if (Status s = writewhole(output, raw, {overwrite, {}}); !s) {
    // An output found taken only now gets the same wording as the early check.
    err << "orvik-mkraw: " << (taken(s) ? existsrefusal(output) : s.message) << "\n";
    return 1;
  }
  out << "wrote " << output << " (" << raw.size() << " bytes, table set " << set << ")\n";
  return 0;
}

}  // namespace

int mkrawmain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  try {
    // bad_alloc is caught first because it is itself a std::exception. Both handlers fall through
    // to status 1.
    return mkraw(argc, argv, out, err);
  } catch (const std::bad_alloc&) {
    err << "orvik-mkraw: out of memory\n";
  } catch (const std::exception& e) {
    err << "orvik-mkraw: " << e.what() << "\n";
  }
  return 1;
}

}  // namespace orvik::tools
