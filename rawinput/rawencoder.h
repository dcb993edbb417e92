// The raw writer: the decoder's rules run backwards. Canonical codes of a
// set's tables, first differences against carry, the others against the two
// row bases, FF byte stuffing and a 540-byte header. Used by the test-raw
// maker and by tests that build files in memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/status.h"

namespace orvik {

struct Code {
  std::uint16_t bits = 0;  // right-aligned
  int len = 0;             // 0: no code
};

// The canonical codes of a table (counts, then symbols), in symbol list order:
// shorter codes first, one length in increasing order.
std::vector<Code> canonicalcodes(const std::uint8_t* table, int nsymbols);
// The k-th (0-based) 16-bit code the counts leave free, in increasing order.
Code freecode(const std::uint8_t* table, int k);

// Writes bits most significant first; every FF byte is followed by `stuff`.
class BitWriter {
 public:
  explicit BitWriter(std::uint8_t stuff = 0x00) : stuff_(stuff) {}
  void put(std::uint32_t bits, int n);  // n = 0..24
  void put(Code c) { put(c.bits, c.len); }
  // Pads the last byte with 1 bits and returns the stream.
  std::vector<std::uint8_t> finish();

 private:
  std::uint8_t stuff_;
  std::uint32_t acc_ = 0;
  int n_ = 0;
  std::vector<std::uint8_t> out_;
};

// The coding of one table set: symbol -> code, for both tables.
struct Codebook {
  Code first[256];
  Code second[256];
};
Codebook codebook(int set);

// Appends one value of size s with the decoder's extension rule (s = bits of
// |v|): v >= 0 as itself, v < 0 as v + 2^s - 1.
void putvalue(BitWriter& w, std::int32_t v, int s);
// The size of a difference: the bit length of its magnitude.
int valuesize(std::int32_t v);

// Encodes a mosaic of 2376 x 1728 values given in row order (the dump's order)
// with table set 1..3 into a whole raw file: header and stream. Fails, naming
// the site, where a difference cannot be coded (more than 1023 from the
// previous value of its colour, 2047 for a block's first value after carry).
Status encoderaw(std::span<const std::uint16_t> mosaic, int set, std::vector<std::uint8_t>& file);

}  // namespace orvik
