// Helpers shared by the raw input tests: crafted streams, decoding from
// memory through both block loops, temporary files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "image/planes.h"
#include "rawinput/decoder.h"
#include "rawinput/rawencoder.h"

namespace orvik::rawtest {

// Builds a stream symbol by symbol with one set's codes.
struct Crafter {
  explicit Crafter(int set, std::uint8_t stuff = 0x00) : set(set), book(codebook(set)), w(stuff) {}
  int set;
  Codebook book;
  BitWriter w;

  // A block's first difference (first table, run 0).
  Crafter& first(std::int32_t v) {
    const int s = valuesize(v);
    w.put(book.first[s]);
    putvalue(w, v, s);
    return *this;
  }
  // A second-table symbol run/size carrying v.
  Crafter& next(int run, std::int32_t v) {
    const int s = valuesize(v);
    w.put(book.second[(run << 4) | s]);
    putvalue(w, v, s);
    return *this;
  }
  Crafter& symbol2(int sym) { w.put(book.second[sym]); return *this; }
  Crafter& eob() { return symbol2(0x00); }
  Crafter& zrl() { return symbol2(0xF0); }
  Crafter& firstff() { w.put(book.first[0xFF]); return *this; }
  Crafter& freecode2(int k) { w.put(freecode(tableset(set).second.data(), k)); return *this; }
  // n blocks of zero differences: first symbol 0, then end of block.
  Crafter& zeroblocks(int n) {
    for (int k = 0; k < n; ++k) first(0).eob();
    return *this;
  }
  std::vector<std::uint8_t> stream() { return w.finish(); }
};

inline void fillccd(std::uint16_t v) {
  for (auto& c : ccdplane) c = v;
}

// Decodes a stream (no header) with one set through one block loop.
inline DecodeResult decodeone(const std::vector<std::uint8_t>& stream, int set, bool fast, FastDecode how = {}) {
  auto dec = std::make_unique<Decoder>();
  dec->buildtrees(tableset(set));
  dec->source().openmemory(stream.data(), stream.size());
  dec->fillbits();
  return fast ? dec->blockloopfast(how) : dec->blockloop();
}

// Decodes through one more way from the same sentinel-filled plane and checks
// that it agrees with an earlier one on everything: planes, end, blocks, bits
// and bytes.
inline void expectsame(const DecodeResult& want, const std::vector<std::uint16_t>& wantplane, const DecodeResult& got,
                       const std::string& way) {
  SCOPED_TRACE(way);
  EXPECT_EQ(int(want.end), int(got.end));
  EXPECT_EQ(want.blocks, got.blocks);
  EXPECT_EQ(want.bitsconsumed, got.bitsconsumed);
  EXPECT_EQ(want.bytesread, got.bytesread);
  std::size_t differ = 0;
  for (std::size_t k = 0; k < planecells; ++k) differ += wantplane[k] != ccdplane[k];
  EXPECT_EQ(differ, 0u) << "the block loops wrote different planes";
}

// Decodes through the tree walk, the lookup loop on one worker, and the
// lookup loop sharing even a tiny stream among five workers, and checks that
// they all agree. Leaves the last plane in ccdplane.
inline DecodeResult decodeboth(const std::vector<std::uint8_t>& stream, int set) {
  fillccd(0xBEEF);
  const DecodeResult tree = decodeone(stream, set, false);
  std::vector<std::uint16_t> treeplane(ccdplane, ccdplane + planecells);
  fillccd(0xBEEF);
  const DecodeResult fast = decodeone(stream, set, true);
  expectsame(tree, treeplane, fast, "lookup, one worker");
  fillccd(0xBEEF);
  const DecodeResult shared = decodeone(stream, set, true, {.workers = 5, .minchunkbytes = 2});
  expectsame(tree, treeplane, shared, "lookup, shares of a few bytes");
  return shared;
}

inline std::vector<std::uint16_t> randommosaic(unsigned seed, int maxvalue = 1023) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> dist(0, maxvalue);
  std::vector<std::uint16_t> m(rawvalues);
  for (auto& v : m) v = std::uint16_t(dist(rng));
  return m;
}

// The plane's image part in row order, as the encoder takes it.
inline std::vector<std::uint16_t> planeinroworder() {
  std::vector<std::uint16_t> m(rawvalues);
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) m[std::size_t(y) * imgwidth + x] = ccd(x, y);
  return m;
}

// A folder of this test process, removed when the process ends.
inline std::filesystem::path tmpdir() {
  struct Folder {
    std::filesystem::path path;
    Folder() {
      const char* env = std::getenv("ORVIK_TEST_TMP");
      path = std::filesystem::path(env && *env ? env : "/tmp") / ("rawinput-" + std::to_string(::getpid()));
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static Folder folder;
  std::filesystem::create_directories(folder.path);
  return folder.path;
}

inline std::string writefile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const auto path = tmpdir() / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path.string();
}

inline int openfds() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

}  // namespace orvik::rawtest
