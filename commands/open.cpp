#include "commands/open.h"

#include <cstdio>
#include <memory>

#include "commands/preview.h"
#include "image/planes.h"
#include "rawinput/decoder.h"
#include "rawinput/offset.h"

namespace orvik {
namespace {

// The file the open command bound; every attempt reopens it from byte 0.
std::string rawfile;

std::string hex8(std::uint32_t v) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", unsigned(v));
  return text;
}

}  // namespace

DecodeResult decoderaw(Platform& p, int set, DecodePath how) {
  p.logclear();
  p.logappend("hello");
  p.logappend(std::to_string(imgheight));
  p.logappend(std::to_string(imgwidth));
  p.logappend(std::to_string(testint));
  p.logappend(std::to_string(testint64));
  if (set < 1 || set > 3) return {};

  // Fresh state for every attempt; about 30 KB, so not on the stack.
  auto dec = std::make_unique<Decoder>();
  dec->buildtrees(tableset(set));
  if (!dec->source().openfile(rawfile)) return {};
  dec->skipheader();
  dec->fillbits();
  p.logappend(hex8(dec->bitbuf()));
  return how == DecodePath::tree ? dec->blockloop() : dec->blockloopfast();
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
    const DecodeResult attempt = decoderaw(p, set, how);
    ok = attempt.ok();
    if (ok) break;
    truncated = truncated || attempt.end == DecodeEnd::truncated;
  }
  rawfile.clear();
  if (!ok) {
    const std::string why = truncated ? "its data ends before the last block"
                                      : "none of the three code table sets fits its data";
    const std::string line = "could not decode \"" + path + "\": " + why;
    p.logappend(line);
    return Status::failure(line);
  }
  offsetcorrect();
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
