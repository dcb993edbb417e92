/*
 * Turns a mosaic into a raw stream the block decoder can read back: a zeroed header, then
 * Huffman-coded differences. encoderaw works block by block, taking its codes from codebook, which
 * indexes the output of canonicalcodes by symbol, and packing them through BitWriter. The two
 * bases and the carry run on from block to block, so blocks must be coded in order.
 */
#include "rawinput/rawencoder.h"

#include <cstdlib>

#include "image/planes.h"
#include "rawinput/decoder.h"
#include "rawinput/tables.h"

namespace orvik {

// The first 16 bytes of table count the codes of each length. Codes count upwards within a length
// and gain a zero bit at the next: two codes of length 2 are 00 and 01, and length 3 then starts
// at 100.
std::vector<Code> canonicalcodes(const std::uint8_t* table, int nsymbols) {
  std::vector<Code> codes;
  std::uint32_t code = 0;
  for (int len = 1; len <= 16; ++len) {
    for (int k = 0; k < table[len - 1] && int(codes.size()) < nsymbols; ++k)
      codes.push_back({std::uint16_t(code++), len});
    code <<= 1;
  }
  return codes;
}

// Needs a table with at least one code, and a k small enough that next + k stays within 16 bits.
// After a last code of 1110, next is 1111 widened, 0xF000.
Code freecode(const std::uint8_t* table, int k) {
  int total = 0;
  for (int i = 0; i < 16; ++i) total += table[i];
  const std::vector<Code> codes = canonicalcodes(table, total);
  // The codes after the last listed one, widened to 16 bits.
  const Code last = codes.back();
  const std::uint32_t next = (std::uint32_t(last.bits) + 1) << (16 - last.len);
  return {std::uint16_t(next + k), 16};
}

void BitWriter::put(std::uint32_t bits, int n) {
  for (int k = n - 1; k >= 0; --k) {
    acc_ = (acc_ << 1) | ((bits >> k) & 1);
    if (++n_ == 8) {
      out_.push_back(std::uint8_t(acc_));
      // The stuffing byte bypasses the accumulator, so the code bits simply continue after it.
      if (std::uint8_t(acc_) == 0xFF) out_.push_back(stuff_);
      acc_ = 0;
      n_ = 0;
    }
  }
}

std::vector<std::uint8_t> BitWriter::finish() {
  // Pads with one bits; a last byte that becomes 0xFF this way is stuffed too.
  if (n_ > 0) put(0xFF, 8 - n_);
  return std::move(out_);
}

Codebook codebook(int set) {
  const TableSet& t = tableset(set);
  Codebook book;
  const std::vector<Code> first = canonicalcodes(t.first.data(), 13);
  // Symbols follow the 16 counts in code order, so the k-th code belongs to the symbol at 16 + k.
  for (int k = 0; k < 13; ++k) book.first[t.first[16 + k]] = first[k];
  const std::vector<Code> second = canonicalcodes(t.second.data(), 162);
  for (int k = 0; k < 162; ++k) book.second[t.second[16 + k]] = second[k];
  return book;
}

int valuesize(std::int32_t v) {
  int s = 0;
  for (std::uint32_t m = std::uint32_t(std::abs(v)); m != 0; m >>= 1) ++s;
  return s;
}

void putvalue(BitWriter& w, std::int32_t v, int s) {
  if (s == 0) return;
  // Negative values get a leading 0 bit: -3 in 2 bits is -3 + 4 - 1 = 0, which the decoder's
  // extend turns back into 0 - 3.
  w.put(std::uint32_t(v >= 0 ? v : v + (1 << s) - 1), s);
}

namespace {

// The difference d with base + d having the low 16 bits of v, of least size.
std::int32_t wrapdiff(std::uint32_t v, std::uint32_t base) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(v - base));
}

std::string siteof(std::int64_t n) {
  return "(" + std::to_string(n % imgwidth) + ", " + std::to_string(n / imgwidth) + ")";
}

}  // namespace

Status encoderaw(std::span<const std::uint16_t> mosaic, int set, std::vector<std::uint8_t>& file) {
  if (mosaic.size() != std::size_t(rawvalues))
    return Status::failure("the mosaic has " + std::to_string(mosaic.size()) + " values, not " +
                           std::to_string(rawvalues) + " (2376 x 1728)");
  if (set < 1 || set > 3) return Status::failure("table set " + std::to_string(set) + " does not exist");
  const Codebook book = codebook(set);
  BitWriter w;
  std::uint32_t base[2] = {0, 0};
  std::int32_t carry = 0;
  std::int32_t d[64];
  for (std::int64_t start = 0; start < rawvalues; start += 64) {
    // The decoder's bases run backwards: each difference takes its value from
    // the previous one of the same column parity.
    for (int j = 0; j < 64; ++j) {
      const std::int64_t n = start + j;
      // A row can start inside a block: row 1 starts at j = 8 of block 37. As the width is even, j
      // & 1 is still the column parity.
      if (n % imgwidth == 0) base[0] = base[1] = 512;
      std::int32_t diff = wrapdiff(mosaic[n], base[j & 1]);
      if (j == 0) {
        // The first difference is coded against carry; any equivalent one
        // modulo 2^16 gives the same value, so take the least coded size.
        const std::int32_t coded = static_cast<std::int16_t>(static_cast<std::uint16_t>(diff - carry));
        if (std::abs(coded) > 2047)
          return Status::failure("the value at " + siteof(n) + " is " + std::to_string(std::abs(coded)) +
                                 " away from what carry predicts; at most 2047 can be coded");
        // carry may drift beyond 16 bits; only its low 16 matter to the value.
        diff = carry + coded;
        d[0] = coded;
        carry = diff;
      } else {
        if (std::abs(diff) > 1023)
          return Status::failure("the value at " + siteof(n) + " differs by " + std::to_string(std::abs(diff)) +
                                 " from the previous value of its colour; at most 1023 can be coded");
        d[j] = diff;
      }
      base[j & 1] += static_cast<std::uint32_t>(diff);
    }
    const int s0 = valuesize(d[0]);
    w.put(book.first[s0]);
    putvalue(w, d[0], s0);
    int run = 0;
    for (int j = 1; j < 64; ++j) {
      if (d[j] == 0) {
        ++run;
        continue;
      }
      // Runs of 16 zeros are written only once a nonzero difference follows. With 35 zeros before
      // a 3, two 0xF0 go out, then 0x32: run 3, size 2.
      for (; run >= 16; run -= 16) w.put(book.second[0xF0]);
      const int s = valuesize(d[j]);
      w.put(book.second[(run << 4) | s]);
      putvalue(w, d[j], s);
      run = 0;
    }
    // A block whose last difference is nonzero needs no end symbol, as the decoder stops at 64 by
    // itself.
    if (run > 0) w.put(book.second[0x00]);
  }
  const std::vector<std::uint8_t> stream = w.finish();
  // file is first touched here, so a refused mosaic leaves it unchanged.
  file.assign(rawheaderbytes, 0);
  file.insert(file.end(), stream.begin(), stream.end());
  return Status::success();
}

}  // namespace orvik
