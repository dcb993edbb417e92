#include "rawinput/openraw.h"

#include <cstdio>
#include <memory>

#include "colour/sensorpreview.h"
#include "image/planes.h"
#include "rawinput/decoder.h"

namespace orvik {
namespace {

// The file the open command bound; every attempt reopens it from byte 0.
std::string rawfile;
// How the last attempt ended, for the closing line when all of them fail, and
// whether it already left the plane offset-corrected.
DecodeEnd lastend = DecodeEnd::failsymbol;
bool lastcorrected = false;

std::string hex8(std::uint32_t v) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", unsigned(v));
  return text;
}

}  // namespace

bool decoderaw(Platform& p, int set, DecodePath how) {
  p.logclear();
  p.logappend("hello");
  p.logappend(std::to_string(imgheight));
  p.logappend(std::to_string(imgwidth));
  p.logappend(std::to_string(testint));
  p.logappend(std::to_string(testint64));
  lastend = DecodeEnd::failsymbol;
  lastcorrected = false;
  if (set < 1 || set > 3) return false;

  // Fresh state for every attempt; about 30 KB, so not on the stack.
  auto dec = std::make_unique<Decoder>();
  dec->buildtrees(tableset(set));
  if (!dec->source().openfile(rawfile)) return false;
  dec->skipheader();
  dec->fillbits();
  p.logappend(hex8(dec->bitbuf()));
  const DecodeResult r = how == DecodePath::tree ? dec->blockloop() : dec->blockloopfast({.workers = 0, .correct = true});
  lastend = r.end;
  lastcorrected = r.corrected;
  return r.ok();
}

void offsetcorrect() {
  std::int64_t sum = 0;
  for (int x = 1; x <= 2375; ++x) sum += ccd(x, 2);
  const auto mean = static_cast<std::uint16_t>(sum / 2375);
  for (int x = 1; x <= 2375; ++x) {
    std::uint16_t* column = &ccd(x, 0);
    for (int y = 1; y <= 1727; ++y) {
      const auto v = static_cast<std::uint16_t>(column[y] - mean);
      column[y] = v > 1024 ? 0 : v;
    }
  }
}

Status openraw(Platform& p, const std::string& path, DecodePath how) {
  {
    // Refuse what cannot be read before any attempt touches the log or planes.
    ByteSource probe;
    if (Status s = probe.openfile(path); !s) {
      p.logclear();
      p.logappend(s.message);
      return s;
    }
  }
  rawfile = path;
  bool truncated = false;
  bool ok = false;
  for (int set : {2, 3, 1}) {
    ok = decoderaw(p, set, how);
    if (ok) break;
    truncated = truncated || lastend == DecodeEnd::truncated;
  }
  rawfile.clear();
  if (!ok) {
    const std::string why = truncated ? "its data ends before the last block"
                                      : "none of the three code table sets fits its data";
    const std::string line = "could not decode \"" + path + "\": " + why;
    p.logappend(line);
    return Status::failure(line);
  }
  if (!lastcorrected) offsetcorrect();
  previewccd(p, 8);
  p.logappend("decode done ");
  return Status::success();
}

void open1Click(Platform& p) {
  p.show(Window::preview);
  p.setcaption(Window::preview, "decoding RAW file");
  p.processmessages();
  std::string name;
  if (!p.opendialog(name)) return;
  openraw(p, name);
}

}  // namespace orvik
