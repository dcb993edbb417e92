// The open command over arbitrary file contents: the three attempts in the
// order 2, 3, 1 through the buffered file reader, the offset correction and
// the sensor preview, exactly as File > open runs them on a chosen file.
//
// Beyond "no crash, no sanitizer report" it checks what must hold for any
// file: a file shorter than the header refused in one line, the log lines,
// success only with "decode done ", the hex line from
// the first four stream bytes, corrected values within 0..1024, the preview's
// size; and, for every table set, that the lookup block loop and the
// bit-at-a-time loop end alike, consume the same bits and store the same
// values.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/fuzzsupport.h"
#include "image/planes.h"
#include "image/views.h"
#include "rawinput/decoder.h"
#include "commands/open.h"
#include "tests/support/fakeplatform.h"

namespace {

using namespace orvik;
using fuzz::check;

// The file the open command reads: one in-memory file for the whole run,
// rewritten for every input, so no disk is touched.
const std::string& memoryfile(const std::uint8_t* data, std::size_t size) {
  static const fuzz::MemoryFile file;
  const int fd = file.fd;
  check(ftruncate(fd, 0) == 0, "ftruncate failed");
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(fd, data + done, size - done, off_t(done));
    check(n > 0, "pwrite failed");
    done += std::size_t(n);
  }
  return file.path;
}

// The first four stream bytes with the FF rule, FF past the end.
std::uint32_t firstfour(const std::uint8_t* data, std::size_t size) {
  std::uint32_t v = 0;
  std::size_t at = rawheaderbytes;
  for (int k = 0; k < 4; ++k) {
    const std::uint8_t b = at < size ? data[at] : 0xFF;
    at += b == 0xFF ? 2 : 1;
    v = (v << 8) | b;
  }
  return v;
}

// Values stored by the first `blocks` blocks (the first blocks * 64 sites in
// row order), visited column by column as the plane lies in memory.
std::uint64_t storedhash(std::int32_t blocks) {
  const std::int64_t n = std::int64_t(blocks) * 64;
  const int fullrows = int(n / imgwidth), rest = int(n % imgwidth);
  std::uint64_t h = 1469598103934665603ull;
  for (int x = 0; x < imgwidth; ++x) {
    const std::uint16_t* column = &ccd(x, 0);
    const int rows = fullrows + (x < rest ? 1 : 0);
    for (int y = 0; y < rows; ++y) h = (h ^ column[y]) * 1099511628211ull;
  }
  return h;
}

DecodeResult attempt(int set, bool fast, const std::uint8_t* data, std::size_t size) {
  auto dec = std::make_unique<Decoder>();
  dec->buildtrees(tableset(set));
  dec->source().openmemory(data, size);
  dec->skipheader();
  dec->fillbits();
  return fast ? dec->blockloopfast() : dec->blockloop();
}

// What one set's attempt on the bytes in memory did.
struct Attempt {
  DecodeResult result;
  std::uint64_t stored = 0;  // storedhash of its blocks
};

// Both block loops, every set; element k for set k + 1.
std::array<Attempt, 3> bothloopsagree(const std::uint8_t* data, std::size_t size) {
  std::array<Attempt, 3> sets;
  for (int set : {1, 2, 3}) {
    const DecodeResult a = attempt(set, true, data, size);
    const std::uint64_t ha = storedhash(a.blocks);
    const DecodeResult b = attempt(set, false, data, size);
    const std::uint64_t hb = storedhash(b.blocks);
    check(a.end == b.end, "the two block loops end differently");
    check(a.blocks == b.blocks, "the two block loops store different block counts");
    check(a.bitsconsumed == b.bitsconsumed, "the two block loops consume different bits");
    check(a.bytesread == b.bytesread, "the two block loops read different byte counts");
    check(ha == hb, "the two block loops store different values");
    check(a.blocks >= 0 && a.blocks <= rawblocks, "block count out of range");
    check(a.ok() == (a.blocks == rawblocks), "success without every block, or every block without success");
    sets[std::size_t(set - 1)] = {a, ha};
  }
  return sets;
}

bool ishex8(const std::string& s) {
  if (s.size() != 8) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  testing::resetall();  // the start values, as the main window's creation sets them
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::array<Attempt, 3> inmemory = bothloopsagree(data, size);
  int decodes = 0;  // the set the open command must end with, in its order 2, 3, 1
  for (int set : {2, 3, 1})
    if (!decodes && inmemory[std::size_t(set - 1)].result.ok()) decodes = set;
  const bool decodable = decodes != 0;

  testing::FakePlatform p;
  const std::string& path = memoryfile(data, size);
  const Status s = openraw(p, path);

  const auto& log = p.log;
  if (size < std::size_t(rawheaderbytes)) {
    // Too short to hold a header: refused before any attempt, in one line.
    check(!s.ok, "a file shorter than the header opened");
    check(log.size() == 1 && log[0] == s.message, "a short file is not reported in one line");
    check(s.message.find(size == 0 ? "\" is empty" : "\" is too short to be a raw file (") != std::string::npos,
          "a short file is not called empty or too short");
    return 0;
  }
  check(s.ok == decodable, "the file decodes otherwise than the same bytes in memory");
  check(log.size() == 7, "the log does not hold seven lines");
  check(log[0] == "hello" && log[1] == "1728" && log[2] == "2376" && log[3] == "3" &&
            log[4] == "2492765332",
        "the fixed attempt lines are wrong");
  check(ishex8(log[5]), "the hex line is not eight upper-case digits");
  char expected[9];
  std::snprintf(expected, sizeof expected, "%08X", unsigned(firstfour(data, size)));
  check(log[5] == expected, "the hex line is not the first four stream bytes");
  if (s.ok) {
    check(log[6] == "decode done ", "success without \"decode done \"");
    check(previewbitmap.width == 297 && previewbitmap.height == 216, "wrong sensor preview size");
    for (int x = 1; x < imgwidth; ++x)
      for (int y = 1; y < imgheight; ++y) check(ccd(x, y) <= 1024, "a corrected value above 1024");
    // The file read through the buffered reader gives the plane the bytes in
    // memory give, corrected.
    const std::uint64_t fromfile = storedhash(rawblocks);
    check(attempt(decodes, true, data, size).ok(), "the set that decoded in memory failed again");
    offsetcorrect();
    check(storedhash(rawblocks) == fromfile, "the file decodes to another plane than the same bytes in memory");
  } else {
    // The set 1 attempt ran last; its blocks hold what they held in memory.
    check(storedhash(inmemory[0].result.blocks) == inmemory[0].stored,
          "the file's last attempt stored other values than the same bytes in memory");
    check(log[6].rfind("could not decode \"", 0) == 0, "failure without its closing line");
    check(log[6] == s.message, "the closing line is not the reported message");
  }
  return 0;
}
