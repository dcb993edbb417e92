#include "rawinput/decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "image/planes.h"
#include "rawinput/rawencoder.h"
#include "rawinput/tables.h"
#include "tests/rawinput/rawhelp.h"

namespace orvik {
namespace {

using rawtest::Crafter;
using rawtest::decodeboth;

// Follows a code of len bits (most significant first) from a root to a leaf;
// -1 if the code ends on an inner node.
int walk(const Node* n, std::uint32_t bits, int len) {
  for (int k = len - 1; k >= 0 && n->branch0; --k) n = ((bits >> k) & 1) ? n->branch1 : n->branch0;
  return n->branch0 ? -1 : n->leaf;
}

struct SetFacts {
  int set, secondnodes, freecodes;
};
constexpr SetFacts facts[] = {{1, 333, 5}, {2, 363, 20}, {3, 329, 3}};

TEST(CodeTrees, CanonicalCodesFreeCodesAndPoolUse) {
  for (const SetFacts& f : facts) {
    SCOPED_TRACE("set " + std::to_string(f.set));
    auto dec = std::make_unique<Decoder>();
    dec->buildtrees(tableset(f.set));
    EXPECT_EQ(dec->nodesused(dec->firstroot()), 25);
    EXPECT_EQ(dec->nodesused(dec->secondroot()), f.secondnodes);

    const TableSet& t = tableset(f.set);
    const auto first = canonicalcodes(t.first.data(), 13);
    for (int k = 0; k < 13; ++k) EXPECT_EQ(walk(dec->firstroot(), first[k].bits, first[k].len), t.first[16 + k]);
    // The first table fills its code space: its last code (FF) is all ones.
    EXPECT_EQ(first[12].bits, (1u << first[12].len) - 1);
    const auto second = canonicalcodes(t.second.data(), 162);
    for (int k = 0; k < 162; ++k)
      EXPECT_EQ(walk(dec->secondroot(), second[k].bits, second[k].len), t.second[16 + k]) << k;
    // The free 16-bit codes sit at the top of the code space and all fail.
    EXPECT_EQ(freecode(t.second.data(), f.freecodes - 1).bits, 0xFFFF);
    for (int k = 0; k < f.freecodes; ++k) {
      const Code c = freecode(t.second.data(), k);
      EXPECT_EQ(walk(dec->secondroot(), c.bits, c.len), 0xFF) << "free code " << k;
    }
  }
}

// Set 2's first table written out by hand, so that the decoder's trees and the
// encoder's codes, which come from the same canonical-code rule, cannot share
// a mistake.
TEST(CodeTrees, SetTwosFirstTableAsWrittenOut) {
  struct Literal {
    const char* code;
    int symbol;
  };
  const Literal literal[] = {
      {"00", 0x03},        {"01", 0x02},         {"100", 0x04},        {"101", 0x01},      {"1100", 0x05},
      {"1101", 0x00},      {"1110", 0x06},       {"11110", 0x07},      {"111110", 0x09},   {"1111110", 0x08},
      {"11111110", 0x0A},  {"111111110", 0x0B},  {"111111111", 0xFF},
  };
  auto dec = std::make_unique<Decoder>();
  dec->buildtrees(tableset(2));
  const auto encoded = canonicalcodes(tableset(2).first.data(), 13);
  for (int k = 0; k < 13; ++k) {
    const std::string code = literal[k].code;
    SCOPED_TRACE(code);
    const std::uint32_t bits = std::stoul(code, nullptr, 2);
    const int len = int(code.size());
    EXPECT_EQ(walk(dec->firstroot(), bits, len), literal[k].symbol);
    EXPECT_EQ(encoded[k].bits, bits);
    EXPECT_EQ(encoded[k].len, len);
  }
}

TEST(CodeTrees, BuilderStaysInsideTableAndPool) {
  auto dec = std::make_unique<Decoder>();
  // Two codes of length 2 but only one symbol byte: the missing symbol and
  // the free half of the code space fail instead of reading past the table.
  const std::uint8_t shorttable[17] = {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x05};
  dec->maketree(dec->secondroot(), shorttable, 17, 0);
  EXPECT_EQ(walk(dec->secondroot(), 0b00, 2), 0x05);
  EXPECT_EQ(walk(dec->secondroot(), 0b01, 2), 0xFF);
  EXPECT_EQ(walk(dec->secondroot(), 0x8000, 16), 0xFF);
  EXPECT_EQ(walk(dec->secondroot(), 0xFFFF, 16), 0xFF);
  EXPECT_EQ(walk(dec->secondroot(), 0x8000 >> 14, 2), -1);  // 10 leads on to depth 16
  // No counts at all would need a full tree of depth 16; the 34-node pool
  // runs out and every path ends in the failure symbol.
  const std::uint8_t nocounts[16] = {};
  dec->maketree(dec->firstroot(), nocounts, 16, 0);
  for (std::uint32_t code : {0x0000u, 0x1234u, 0xFFFFu}) EXPECT_EQ(walk(dec->firstroot(), code, 16), 0xFF);
}

TEST(BlockLoop, DifferencesBasesAndCarry) {
  // Block 0: d0 = 5, d1 = 3, d2 = -2. Block 1: coded -1, so d0 = -1 + 5 = 4.
  Crafter c(2);
  c.first(5).next(0, 3).next(0, -2).eob().first(-1).eob();
  const DecodeResult r = decodeboth(c.stream(), 2);
  EXPECT_EQ(r.end, DecodeEnd::truncated);
  EXPECT_EQ(r.blocks, 2);
  EXPECT_EQ(ccd(0, 0), 517);
  EXPECT_EQ(ccd(1, 0), 515);
  EXPECT_EQ(ccd(2, 0), 515);
  for (int x = 3; x < 64; ++x) EXPECT_EQ(ccd(x, 0), 515) << x;
  EXPECT_EQ(ccd(64, 0), 519);
  EXPECT_EQ(ccd(65, 0), 515);
  EXPECT_EQ(ccd(128, 0), 0xBEEF);  // nothing stored beyond the last whole block
}

TEST(BlockLoop, FirstSymbolZeroTakesCarryAndContinuesWithSecondTable) {
  Crafter c(1);
  c.first(7).eob().first(0).next(0, 1).eob();
  const DecodeResult r = decodeboth(c.stream(), 1);
  EXPECT_EQ(r.blocks, 2);
  EXPECT_EQ(ccd(64, 0), 512 + 7 + 7);
  EXPECT_EQ(ccd(65, 0), 512 + 1);
}

TEST(BlockLoop, RunsZeroRunsAndRunsPastTheEnd) {
  Crafter c(3);
  // Block 0: F0 moves i from 1 to 17, so the value lands on x = 17.
  c.first(0).zrl().next(0, 9).eob();
  // Block 1: i reaches 49, then a run of 15 carries it to 64: dropped, block over.
  c.first(0).zrl().zrl().zrl().next(15, 1);
  // Block 2: a run of 14 from 49 stores at 63, which ends the block without EOB.
  c.first(0).zrl().zrl().zrl().next(14, -6);
  // Block 3 proves the bit position stayed in step.
  c.first(3).eob();
  const DecodeResult r = decodeboth(c.stream(), 3);
  EXPECT_EQ(r.blocks, 4);
  for (int x = 0; x < 64; ++x) EXPECT_EQ(ccd(x, 0), (x % 2 == 1 && x >= 17) ? 521 : 512) << x;
  for (int x = 64; x < 128; ++x) EXPECT_EQ(ccd(x, 0), x % 2 ? 521 : 512) << x;
  for (int x = 128; x < 192; ++x) EXPECT_EQ(ccd(x, 0), x == 191 ? 515 : (x % 2 ? 521 : 512)) << x;
  EXPECT_EQ(ccd(192, 0), 515);
}

TEST(BlockLoop, ExtensionOfSizesOneAndEleven) {
  // Raw sign and rest bits, written as the rule states them.
  struct Case { int size; std::uint32_t bits; int value; };
  const Case cases[] = {{1, 0b1, 1},          {1, 0b0, -1},          {11, 0b10000000000, 1024},
                        {11, 0b11111111111, 2047}, {11, 0b00000000000, -2047}, {11, 0b01111111111, -1024}};
  for (const Case& k : cases) {
    SCOPED_TRACE("size " + std::to_string(k.size) + " bits " + std::to_string(k.bits));
    Crafter c(2);
    c.w.put(c.book.first[k.size]);
    c.w.put(k.bits, k.size);
    c.eob();
    // The same size-1 pattern through the second table on x = 1.
    if (k.size == 1) {
      c.first(0);
      c.w.put(c.book.second[0x01]);
      c.w.put(k.bits, 1);
      c.eob();
    }
    decodeboth(c.stream(), 2);
    EXPECT_EQ(ccd(0, 0), std::uint16_t(512 + k.value));
    if (k.size == 1) {
      EXPECT_EQ(ccd(65, 0), std::uint16_t(512 + k.value));
    }
  }
}

TEST(BlockLoop, RowStartsInsideTheThirtyEighthBlock) {
  Crafter c(2);
  c.zeroblocks(37);
  c.first(0);
  for (int j = 1; j < 16; ++j) c.next(0, 1);
  c.eob();
  decodeboth(c.stream(), 2);
  // Row 0 ends with values 2368..2375 of the block (j = 0..7).
  const int row0[] = {512, 513, 513, 514, 514, 515, 515, 516};
  for (int j = 0; j < 8; ++j) EXPECT_EQ(ccd(2368 + j, 0), row0[j]) << j;
  // The ninth value starts row 1 with both bases back at 512.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(ccd(x, 1), 512 + x / 2 + 1) << x;
  for (int x = 8; x < 56; ++x) EXPECT_EQ(ccd(x, 1), 516) << x;
}

TEST(BlockLoop, CarryRunsOnAcrossRows) {
  // Block 297 is the first to start a row (row 8); its first difference is
  // carry alone, and the bases were just reset.
  Crafter c(1);
  c.first(5).eob().zeroblocks(297);
  const DecodeResult r = decodeboth(c.stream(), 1);
  EXPECT_EQ(r.blocks, 298);
  EXPECT_EQ(ccd(0, 0), 517);
  EXPECT_EQ(ccd(64, 0), 522);
  EXPECT_EQ(ccd(0, 1), 512);      // j = 8 of block 37: no difference
  EXPECT_EQ(ccd(56, 1), 517);     // block 38 starts at x = 56 of row 1
  EXPECT_EQ(ccd(0, 8), 512 + 5);  // not reset by the row start
  EXPECT_EQ(ccd(1, 8), 512);
}

TEST(BlockLoop, FailureSymbolFromEveryPlaceEndsTheAttemptUnstored) {
  for (const SetFacts& f : facts) {
    // -1: the first table's FF; 0.. the free second-table codes.
    for (int source = -1; source < f.freecodes; ++source) {
      SCOPED_TRACE("set " + std::to_string(f.set) + " source " + std::to_string(source));
      Crafter c(f.set);
      c.first(1).eob().first(2).next(0, 1).eob();
      if (source < 0) {
        c.firstff();
      } else {
        c.first(3).next(0, 1);
        c.freecode2(source);
      }
      c.zeroblocks(8);  // real data after the symbol: not a truncation
      const DecodeResult r = decodeboth(c.stream(), f.set);
      EXPECT_EQ(r.end, DecodeEnd::failsymbol);
      EXPECT_EQ(r.blocks, 2);
      EXPECT_EQ(ccd(64, 0), 512 + 1 + 3);  // coded 2 plus carry 1
      EXPECT_EQ(ccd(128, 0), 0xBEEF);
      EXPECT_EQ(ccd(129, 0), 0xBEEF);
    }
  }
}

TEST(ByteReader, StuffedFFGivesOneByteAndItsFollowerIsNeverLookedAt) {
  std::vector<DecodeResult> results;
  std::vector<std::vector<std::uint16_t>> planes;
  for (std::uint8_t stuff : {0x00, 0xFF, 0x5A}) {
    SCOPED_TRACE(int(stuff));
    Crafter c(2, stuff);
    for (int k = 0; k < 6; ++k) c.first(k % 2 ? -2047 : 2047).next(0, -1023).next(0, 1023).eob();
    const auto stream = c.stream();
    int ffs = 0;
    for (std::size_t k = 0; k + 1 < stream.size(); ++k)
      if (stream[k] == 0xFF) ffs++, k++;
    EXPECT_GE(ffs, 3);
    results.push_back(decodeboth(stream, 2));
    planes.emplace_back(ccdplane, ccdplane + 6 * 64 * planeheight);
  }
  for (int k = 1; k < 3; ++k) {
    EXPECT_EQ(results[k].blocks, 6);
    EXPECT_EQ(results[k].bitsconsumed, results[0].bitsconsumed);
    EXPECT_EQ(results[k].bytesread, results[0].bytesread);
    EXPECT_TRUE(planes[k] == planes[0]);
  }
  EXPECT_EQ(ccd(0, 0), 512 + 2047);
  EXPECT_EQ(ccd(1, 0), std::uint16_t(512 - 1023));
}

TEST(ByteReader, FirstFillTakesFourDestuffedBytes) {
  struct Case { std::vector<std::uint8_t> bytes; std::uint32_t want; };
  const Case cases[] = {{{0x00, 0x00, 0xAB, 0xCD}, 0x0000ABCDu},
                        {{0xFF, 0x00, 0x12, 0x34, 0x56}, 0xFF123456u},
                        {{0x01, 0xFF, 0xFF, 0xFF, 0x77, 0x02}, 0x01FFFF02u},
                        {{0x9A}, 0x9AFFFFFFu}};  // FF supplied past the end
  for (const Case& k : cases) {
    Decoder dec;
    dec.source().openmemory(k.bytes.data(), k.bytes.size());
    dec.fillbits();
    EXPECT_EQ(dec.bitbuf(), k.want);
  }
}

TEST(WholeStreams, CompleteStreamEndsAtItsLastBlockAndTruncationIsCaught) {
  const auto mosaic = rawtest::randommosaic(7);
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(encoderaw(mosaic, 2, file));
  const std::vector<std::uint8_t> stream(file.begin() + rawheaderbytes, file.end());

  const DecodeResult whole = decodeboth(stream, 2);
  ASSERT_EQ(whole.end, DecodeEnd::complete);
  EXPECT_EQ(whole.blocks, rawblocks);
  // The last consumed bit lies in the last byte (the rest is padding); the
  // reader looked at most four bytes beyond.
  std::int64_t destuffed = 0;
  for (std::size_t k = 0; k < stream.size(); ++k, ++destuffed)
    if (stream[k] == 0xFF) ++k;
  EXPECT_EQ((whole.bitsconsumed + 7) / 8, destuffed);
  EXPECT_LE(whole.bytesread, std::int64_t(stream.size()) + 4 + 4);
  EXPECT_TRUE(rawtest::planeinroworder() == mosaic);

  // Extra bytes after the stream change nothing, and only the look-ahead
  // reaches into them.
  std::vector<std::uint8_t> longer = stream;
  longer.insert(longer.end(), 100, 0x00);
  const DecodeResult extra = decodeboth(longer, 2);
  EXPECT_EQ(extra.end, DecodeEnd::complete);
  EXPECT_EQ(extra.bitsconsumed, whole.bitsconsumed);
  EXPECT_LE(extra.bytesread, std::int64_t(stream.size()) + 4);
  EXPECT_TRUE(rawtest::planeinroworder() == mosaic);

  // One byte short: the last block needs bits that are not there.
  const std::vector<std::uint8_t> shorter(stream.begin(), stream.end() - 1);
  const DecodeResult cut = decodeboth(shorter, 2);
  EXPECT_EQ(cut.end, DecodeEnd::truncated);
  EXPECT_LT(cut.blocks, rawblocks);
  EXPECT_GE(cut.blocks, rawblocks - 2);
}

}  // namespace
}  // namespace orvik
