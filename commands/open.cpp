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

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

// Reads the header of an opened file: a failure naming the file when it
// cannot be read or is too short to hold a header at all.
Status probeheader(ByteSource& source, const std::string& path) {
  for (int i = 0; i < rawheaderbytes; ++i) source.plain();
  if (source.readerror()) return Status::unreadable(path, source.readerror(), "", "read");
  const std::int64_t got = source.realbytes();
  if (got == 0) return Status::failure(quoted(path) + " is empty");
  if (got < rawheaderbytes)
    return Status::failure(quoted(path) + " is too short to be a raw file (" + std::to_string(got) +
                           (got == 1 ? " byte)" : " bytes)"));
  return Status::success();
}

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
  DecodeResult r = how == DecodePath::tree ? dec->blockloop() : dec->blockloopfast();
  r.readerror = dec->source().readerror();
  return r;
}

Status openraw(Platform& p, const std::string& path, DecodePath how) {
  {
    // Refuse what cannot be read, or is too short to be a raw, before any
    // attempt touches the log or planes.
    ByteSource probe;
    Status s = probe.openfile(path);
    if (s) s = probeheader(probe, path);
    if (!s) {
      p.logclear();
      p.logappend(s.message);
      return s;
    }
  }
  rawfile = path;
  bool truncated = false;
  int readerror = 0;
  bool ok = false;
  for (int set : {2, 3, 1}) {
    const DecodeResult attempt = decoderaw(p, set, how);
    ok = attempt.ok();
    if (ok) break;
    truncated = truncated || attempt.end == DecodeEnd::truncated;
    if (attempt.readerror) readerror = attempt.readerror;
  }
  rawfile.clear();
  if (!ok && readerror) {
    // A failed read supplies FF like the end of the file; it is no truncation.
    const Status s = Status::unreadable(path, readerror, "", "read");
    p.logappend(s.message);
    return s;
  }
  if (!ok) {
    const std::string why = truncated ? "its data ends before the last block"
                                      : "none of the three code table sets fits its data";
    const std::string line = "could not decode " + quoted(path) + ": " + why;
    p.logappend(line);
    return Status::failure(line);
  }
  offsetcorrect();
  previewccd(p, 8);
  p.logappend("decode done ");
  return Status::success();
}

namespace {

// What the open shows before its file is known.
void openstart(Platform& p) {
  p.show(Window::preview);
  p.setcaption(Window::preview, "decoding RAW file");
  p.processmessages();
}

// The open of the chosen file; the dialog and the command line both end here.
// A failure is logged by openraw; a newcomer looks at the window in front, so
// it is shown in a box too.
void openchosen(Platform& p, const std::string& name) {
  if (const Status s = openraw(p, name); !s) p.errorbox(s.message);
}

}  // namespace

void open1Click(Platform& p) {
  openstart(p);
  std::string name;
  if (!p.opendialog(name)) return;
  openchosen(p, name);
}

void openfile(Platform& p, const std::string& path) {
  openstart(p);
  openchosen(p, path);
}

}  // namespace orvik
