#include "tools/lib/mkraw.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>

#include "image/planes.h"
#include "image/atomicfile.h"
#include "output/filename.h"
#include "rawinput/rawencoder.h"
#include "tools/lib/args.h"
#include "tools/lib/chart.h"

namespace orvik::tools {
namespace {

constexpr std::size_t values = std::size_t(imgwidth) * imgheight;

Status readall(const std::string& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::failure("cannot open \"" + path + "\": " + std::strerror(errno));
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) return Status::failure("cannot read \"" + path + "\"");
  return Status::success();
}

const std::vector<OptionSpec> specs = {
    {"chart", 0, "", "encode the built-in test chart"},
    {"set", 's', "N", "code table set 1, 2 or 3 (default 2)"},
    {"output", 'o', "OUT", "the raw file to write (default: the input's name with .crw, chart.crw)"},
    {"help", 'h', "", "show this help"},
};

const char* usage =
    "usage: orvik-mkraw [--set N] [-o OUT.crw] (--chart | MOSAIC)\n"
    "Writes a raw file (.crw) from a 2376 x 1728 mosaic of values 0..1023: a\n"
    "headerless little-endian u16 dump (.bin, as orvik-develop --format bin writes\n"
    "it) or a 16-bit binary PGM, or the built-in test chart.\n\n";

}  // namespace

Status readdump(const std::string& path, std::vector<std::uint16_t>& mosaic) {
  std::vector<std::uint8_t> bytes;
  if (Status s = readall(path, bytes); !s) return s;
  if (bytes.size() != values * 2)
    return Status::failure("\"" + path + "\" has " + std::to_string(bytes.size()) + " bytes; a dump of 2376 x 1728 values has " +
                           std::to_string(values * 2));
  mosaic.resize(values);
  for (std::size_t k = 0; k < values; ++k) mosaic[k] = std::uint16_t(bytes[2 * k] | bytes[2 * k + 1] << 8);
  return Status::success();
}

Status readpgm(const std::string& path, std::vector<std::uint16_t>& mosaic) {
  std::vector<std::uint8_t> bytes;
  if (Status s = readall(path, bytes); !s) return s;
  const auto bad = [&](const std::string& why) { return Status::failure("\"" + path + "\" is not a usable PGM: " + why); };
  if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '5') return bad("no P5 signature");
  // Three numbers (width, height, maxval), separated by white space and
  // comments, then exactly one white-space byte before the samples.
  std::size_t at = 2;
  long numbers[3];
  for (long& n : numbers) {
    for (;;) {
      while (at < bytes.size() && std::isspace(bytes[at])) ++at;
      if (at < bytes.size() && bytes[at] == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
        continue;
      }
      break;
    }
    if (at >= bytes.size() || !std::isdigit(bytes[at])) return bad("its header is incomplete");
    n = 0;
    while (at < bytes.size() && std::isdigit(bytes[at]) && n < 1000000) n = n * 10 + (bytes[at++] - '0');
  }
  if (at >= bytes.size() || !std::isspace(bytes[at])) return bad("its header is incomplete");
  ++at;
  const long width = numbers[0], height = numbers[1], maxval = numbers[2];
  if (width != imgwidth || height != imgheight)
    return bad("it is " + std::to_string(width) + " x " + std::to_string(height) + ", not 2376 x 1728");
  if (maxval < 1 || maxval > 65535) return bad("its maximum value " + std::to_string(maxval) + " is out of range");
  const std::size_t sample = maxval > 255 ? 2 : 1;
  if (bytes.size() - at < values * sample) return bad("its samples end early");
  mosaic.resize(values);
  for (std::size_t k = 0; k < values; ++k)
    mosaic[k] = sample == 2 ? std::uint16_t(bytes[at + 2 * k] << 8 | bytes[at + 2 * k + 1]) : bytes[at + k];
  return Status::success();
}

Status readmosaic(const std::string& path, std::vector<std::uint16_t>& mosaic) {
  std::ifstream in(path, std::ios::binary);
  char magic[2] = {0, 0};
  in.read(magic, 2);
  return magic[0] == 'P' && magic[1] == '5' ? readpgm(path, mosaic) : readdump(path, mosaic);
}

Status checktenbits(const std::vector<std::uint16_t>& mosaic) {
  for (std::size_t k = 0; k < mosaic.size(); ++k)
    if (mosaic[k] > 1023)
      return Status::failure("the value " + std::to_string(mosaic[k]) + " at (" + std::to_string(k % imgwidth) + ", " +
                             std::to_string(k / imgwidth) + ") is above 1023; the sensor has ten bits");
  return Status::success();
}

Status writewhole(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  return replacefile(path, [&](const std::string& temp) {
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return Status::failure("Cannot write " + temp + ": " + std::strerror(errno));
    int err = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) err = errno ? errno : EIO;
    if (std::fflush(f) != 0 && !err) err = errno;
    if (std::fclose(f) != 0 && !err) err = errno;
    return err ? Status::failure("Cannot write " + temp + ": " + std::strerror(err)) : Status::success();
  });
}

int mkrawmain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  const ParsedArgs args = parseargs(argc, argv, specs);
  const auto usageerror = [&](const std::string& why) {
    err << "orvik-mkraw: " << why << "\n" << "try orvik-mkraw --help\n";
    return 2;
  };
  if (!args.error.empty()) return usageerror(args.error);
  if (args.has("help")) {
    out << usage << optionhelp(specs);
    return 0;
  }
  const bool chart = args.has("chart");
  if (chart == (args.positional.size() == 1) || args.positional.size() > 1)
    return usageerror("give either --chart or one mosaic file");
  const std::string setname = args.get("set", "2");
  if (setname != "1" && setname != "2" && setname != "3") return usageerror("--set must be 1, 2 or 3, not " + setname);
  const int set = setname[0] - '0';

  std::string output = args.get("output");
  std::vector<std::uint16_t> mosaic;
  if (chart) {
    mosaic = makechart();
    if (output.empty()) output = "chart.crw";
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
    if (output.empty()) output = withextension(input, ".crw");
  }
  std::vector<std::uint8_t> file;
  if (Status s = encoderaw(mosaic, set, file); !s) {
    err << "orvik-mkraw: cannot encode: " << s.message << "\n";
    return 1;
  }
  if (Status s = writewhole(output, file); !s) {
    err << "orvik-mkraw: " << s.message << "\n";
    return 1;
  }
  out << "wrote " << output << " (" << file.size() << " bytes, table set " << set << ")\n";
  return 0;
}

}  // namespace orvik::tools
