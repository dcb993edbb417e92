// The raw stream decoder: Huffman-coded blocks of 64 differences, added to two
// running bases per row (even and odd columns), giving the sensor values of
// ccdplane in row order.
//
// All state of one decode attempt lives in one Decoder: the two node pools,
// the tree builder's counters, the bit reader, the block state and the byte
// source. A fresh Decoder per attempt means trying set 2, then 3, then 1
// cannot leak anything from one attempt into the next.
//
// Two block loops give the same planes, the same failure point and the same
// bytes consumed: blockloop() walks the trees a bit at a time through
// getbit/getbits, exactly as the rules are stated; blockloopfast() looks codes
// up in tables derived from the same trees and reads the stream 64 bits at a
// time. The tests compare the two.
#pragma once

#include <cstdint>

#include "rawinput/bytesource.h"
#include "rawinput/tables.h"

namespace orvik {

inline constexpr int rawheaderbytes = 540;
inline constexpr int firstpoolsize = 34;
inline constexpr int secondpoolsize = 514;
inline constexpr std::int32_t rawvalues = 2376 * 1728;    // 4,105,728
inline constexpr std::int32_t rawblocks = rawvalues / 64;  // 64,152
inline constexpr std::int32_t failsymbol = 0xFF;

// A node whose branch0 is null is a leaf.
struct Node {
  Node* branch0 = nullptr;
  Node* branch1 = nullptr;
  std::int32_t leaf = 0;
};

enum class DecodeEnd {
  complete,    // all values produced without the failure symbol
  failsymbol,  // the failure symbol came from the data
  truncated,   // the decoder consumed bits beyond the end of the file
};

struct DecodeResult {
  DecodeEnd end = DecodeEnd::failsymbol;
  std::int32_t blocks = 0;       // blocks stored into ccdplane
  std::int64_t bitsconsumed = 0; // stream bits taken after the first fill
  std::int64_t bytesread = 0;    // file bytes read, header included, one at a time
  int readerror = 0;             // errno of a failed read of the file, or 0
  bool ok() const { return end == DecodeEnd::complete; }
};

class Decoder {
 public:
  Decoder() = default;
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  ByteSource& source() { return src_; }

  Node* firstroot() { return pool1_; }
  Node* secondroot() { return pool2_; }
  // Nodes of a pool taken by the last build into it.
  int nodesused(const Node* root) const;

  // Builds the canonical code tree of table t (tsize bytes) starting at the
  // root node n of a pool; depth is 0 for the caller. Codes that the counts
  // leave free become leaves at depth 16; those the table has no symbol for
  // decode to FF, and so does anything beyond the pool.
  void maketree(Node* n, const std::uint8_t* t, int tsize, int depth);
  // Clears both pools and builds the two trees of a set.
  void buildtrees(const TableSet& set);

  // Reads and drops the header, plain bytes without the FF rule.
  void skipheader();

  // The bit reader: bitbuf holds the next 32 stream bits, left-aligned.
  void fillbits();
  int getbit();
  std::uint32_t getbits(int n);  // n = 0..10
  std::uint32_t bitbuf() const { return bitbuf_; }
  std::int32_t decodesymbol(const Node* root);

  // The block loop into ccdplane, after fillbits.
  DecodeResult blockloop();
  // The same loop through lookup tables, after fillbits.
  DecodeResult blockloopfast();

 private:
  struct Entry;
  void buildlookup(const Node* root, int bits, bool first, Entry* table);
  // Adds carry and the bases and stores the block; false, storing nothing,
  // when the block took bits from beyond the end of the data. Clears d.
  bool storeblock(std::int32_t* d, std::int64_t bitsconsumed);
  // Moves the values produced since the last flush into ccdplane.
  void flushstrip();
  std::int64_t consumed() const { return src_.delivered() * 8 - bitcnt_; }
  DecodeResult result(DecodeEnd end, std::int64_t bitsconsumed, std::int64_t bytesread);
  Node* take() { return nextnode_ < poolend_ ? nextnode_ : &ffleaf_; }

  ByteSource src_;
  Node pool1_[firstpoolsize];
  Node pool2_[secondpoolsize];
  Node ffleaf_{nullptr, nullptr, failsymbol};  // where a full pool points
  Node* nextnode_ = nullptr;
  Node* poolend_ = nullptr;
  std::int32_t leafcount_ = 0;
  int used1_ = 0, used2_ = 0;

  std::uint32_t bitbuf_ = 0;
  std::int32_t bitcnt_ = 0;

  std::int32_t carry_ = 0;
  // The bases wrap instead of overflowing: a crafted stream can push them
  // past 32 bits, and only their low 16 bits are ever stored.
  std::uint32_t base_[2] = {0, 0};
  std::int32_t produced_ = 0;
  std::int32_t blocks_ = 0;

  // Values arrive in row order but the plane is column-major: scattering
  // each value to its column costs a cache line per value, so 64 rows are
  // gathered here and moved in 128-byte column runs.
  static constexpr int striprows = 64;
  static constexpr int stripvalues = striprows * 2376;  // 2376 whole blocks
  std::int32_t stripstart_ = 0;  // the value index of strip_[0]
  std::uint16_t strip_[stripvalues];

  // Lookup tables derived from the trees. An entry covers the next `bits`
  // stream bits: a code with its extension when both fit (run and value
  // ready), a code alone, the end of a block, the failure symbol, or a node
  // of a longer code to walk on from.
  static constexpr int lookup1bits = 10;
  static constexpr int lookup2bits = 12;
  struct Entry {
    enum Kind : std::uint8_t { whole, needsbits, endblock, fails, walkon };
    std::int16_t value;  // the value (whole), symbol (needsbits) or node index (walkon)
    std::uint8_t len;    // bits the entry consumes
    std::uint8_t info;   // kind << 4 | run
  };
  Entry lookup1_[1 << lookup1bits];
  Entry lookup2_[1 << lookup2bits];
};

}  // namespace orvik
