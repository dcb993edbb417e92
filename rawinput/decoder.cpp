#include "rawinput/decoder.h"

#include <algorithm>
#include <functional>

#include "image/planes.h"

namespace orvik {

static_assert(rawvalues == imgwidth * imgheight && rawvalues % 64 == 0);

int Decoder::nodesused(const Node* root) const { return root == pool1_ ? used1_ : used2_; }

void Decoder::maketree(Node* n, const std::uint8_t* t, int tsize, int depth) {
  if (depth == 0) {
    nextnode_ = n;
    leafcount_ = 0;
    const std::less_equal<const Node*> le;
    if (le(pool1_, n) && le(n, pool1_ + firstpoolsize - 1))
      poolend_ = pool1_ + firstpoolsize;
    else if (le(pool2_, n) && le(n, pool2_ + secondpoolsize - 1))
      poolend_ = pool2_ + secondpoolsize;
    else
      poolend_ = n + 1;
  }
  ++nextnode_;
  // The length of the next code: counts are added while their sum is at most
  // the leaves placed so far. Counts a short table lacks count as zero.
  int length = 0;
  std::int32_t sum = 0;
  do {
    sum += length < tsize ? t[length] : 0;
    ++length;
  } while (sum <= leafcount_ && length < 16);
  if (length > depth) {
    n->branch0 = take();
    if (n->branch0 != &ffleaf_) maketree(n->branch0, t, tsize, depth + 1);
    n->branch1 = take();
    if (n->branch1 != &ffleaf_) maketree(n->branch1, t, tsize, depth + 1);
  } else {
    // Free codes beyond the table's last byte get the failure symbol.
    const int at = 16 + leafcount_;
    n->leaf = at < tsize ? t[at] : failsymbol;
    ++leafcount_;
  }
}

void Decoder::buildtrees(const TableSet& set) {
  std::fill(std::begin(pool1_), std::end(pool1_), Node{});
  std::fill(std::begin(pool2_), std::end(pool2_), Node{});
  maketree(pool1_, set.first.data(), firsttablesize, 0);
  used1_ = int(nextnode_ - pool1_);
  maketree(pool2_, set.second.data(), secondtablesize, 0);
  used2_ = int(nextnode_ - pool2_);
}

void Decoder::skipheader() {
  for (int k = 0; k < rawheaderbytes; ++k) src_.plain();
}

void Decoder::fillbits() {
  for (int k = 0; k < 4; ++k) bitbuf_ = (bitbuf_ << 8) + src_.stream();
  bitcnt_ = 32;
}

int Decoder::getbit() {
  const int bit = int(bitbuf_ >> 31);
  bitbuf_ <<= 1;
  if (--bitcnt_ == 24) {
    bitbuf_ += src_.stream();
    bitcnt_ = 32;
  }
  return bit;
}

std::uint32_t Decoder::getbits(int n) {
  // Sizes never exceed 11, so n stays within 0..10; the table reaches 15 so
  // that a size nibble can never index past it.
  static constexpr std::uint32_t mask[16] = {0,   1,   3,    7,    15,   31,   63,    127,
                                             255, 511, 1023, 2047, 4095, 8191, 16383, 32767};
  const std::uint32_t value = n == 0 ? 0 : (bitbuf_ >> (32 - n)) & mask[n];
  for (int k = 0; k < n; ++k) getbit();
  return value;
}

std::int32_t Decoder::decodesymbol(const Node* root) {
  const Node* n = root;
  while (n->branch0) n = getbit() ? n->branch1 : n->branch0;
  return n->leaf;
}

DecodeResult Decoder::result(DecodeEnd end, std::int64_t bitsconsumed,
                             std::int64_t bytesread) const {
  if (end == DecodeEnd::failsymbol && bitsconsumed > src_.realbits()) end = DecodeEnd::truncated;
  return {end, blocks_, bitsconsumed, bytesread};
}

bool Decoder::storeblock(std::int32_t* d, std::int64_t bitsconsumed) {
  if (bitsconsumed > src_.realbits()) return false;
  d[0] += carry_;
  carry_ = d[0];
  // The one value of this block that starts a row, if any (2376 > 64).
  const int rowpos = produced_ % imgwidth;
  const int rowstart = rowpos == 0 ? 0 : imgwidth - rowpos;
  for (int j = 0; j < 64; ++j) {
    if (j == rowstart) base_[0] = base_[1] = 512;
    base_[j & 1] += static_cast<std::uint32_t>(d[j]);
    ccd(x_, y_) = static_cast<std::uint16_t>(base_[j & 1]);
    if (++x_ == imgwidth) {
      x_ = 0;
      ++y_;
    }
  }
  produced_ += 64;
  ++blocks_;
  return true;
}

DecodeResult Decoder::blockloop() {
  std::int32_t d[64];
  while (produced_ < rawvalues) {
    std::fill(d, d + 64, 0);
    int i = 0;
    const Node* tree = pool1_;
    while (i < 64) {
      const std::int32_t sym = decodesymbol(tree);
      tree = pool2_;
      if (sym == 0 && i != 0) break;
      if (sym == failsymbol) return result(DecodeEnd::failsymbol, consumed(), src_.position());
      i += sym >> 4;
      const int s = sym & 15;
      if (s != 0) {
        const int sign = getbit();
        const auto rest = std::int32_t(getbits(s - 1));
        const std::int32_t v = sign ? (1 << (s - 1)) + rest : rest - ((1 << s) - 1);
        if (i < 64) d[i] = v;
      }
      ++i;
    }
    if (!storeblock(d, consumed())) return result(DecodeEnd::truncated, consumed(), src_.position());
  }
  return result(DecodeEnd::complete, consumed(), src_.position());
}

void Decoder::buildlookup(const Node* root, int bits, Entry* table) {
  const Node* poolbase = root == pool1_ ? pool1_ : pool2_;
  for (int p = 0; p < (1 << bits); ++p) {
    const Node* n = root;
    int len = 0;
    while (n->branch0 && len < bits) {
      n = ((p >> (bits - 1 - len)) & 1) ? n->branch1 : n->branch0;
      ++len;
    }
    if (!n->branch0)
      table[p] = {std::uint16_t(n->leaf), std::uint8_t(len), 1};
    else
      table[p] = {std::uint16_t(n - poolbase), std::uint8_t(bits), 0};
  }
}

DecodeResult Decoder::blockloopfast() {
  buildlookup(pool1_, lookup1bits, lookup1_);
  buildlookup(pool2_, lookup2bits, lookup2_);
  // The next stream bits, left-aligned; nbits of them are valid. Codes are at
  // most 16 bits and extensions 11, so 32 valid bits cover one symbol.
  std::uint64_t acc = std::uint64_t(bitbuf_) << 32;
  int nbits = 32;
  const auto taken = [&] { return src_.delivered() * 8 - nbits; };
  // What a reader of one byte at a time would have read: up to the byte that
  // holds the first unconsumed bit, plus the 32-bit look-ahead. This loop may
  // have read up to four bytes more, or a few fewer, which are read here.
  const auto end = [&](DecodeEnd how) {
    const std::int64_t bits = taken();
    const std::int64_t n = 4 + bits / 8;
    while (src_.delivered() < n) src_.stream();
    return result(how, bits, src_.positionafter(n));
  };

  std::int32_t d[64];
  while (produced_ < rawvalues) {
    std::fill(d, d + 64, 0);
    int i = 0;
    const Entry* lookup = lookup1_;
    int lookupbits = lookup1bits;
    const Node* pool = pool1_;
    while (i < 64) {
      if (nbits < 32) {
        do {
          acc |= std::uint64_t(src_.stream()) << (56 - nbits);
          nbits += 8;
        } while (nbits <= 56);
      }
      const Entry e = lookup[acc >> (64 - lookupbits)];
      acc <<= e.len;
      nbits -= e.len;
      std::int32_t sym;
      if (e.leaf) {
        sym = e.value;
      } else {
        const Node* n = pool + e.value;
        while (n->branch0) {
          n = (acc >> 63) ? n->branch1 : n->branch0;
          acc <<= 1;
          --nbits;
        }
        sym = n->leaf;
      }
      lookup = lookup2_;
      lookupbits = lookup2bits;
      pool = pool2_;
      if (sym == 0 && i != 0) break;
      if (sym == failsymbol) return end(DecodeEnd::failsymbol);
      i += sym >> 4;
      const int s = sym & 15;
      if (s != 0) {
        const auto t = std::int32_t(acc >> (64 - s));
        acc <<= s;
        nbits -= s;
        const std::int32_t v = (t >> (s - 1)) ? t : t - ((1 << s) - 1);
        if (i < 64) d[i] = v;
      }
      ++i;
    }
    if (!storeblock(d, taken())) return end(DecodeEnd::truncated);
  }
  return end(DecodeEnd::complete);
}

}  // namespace orvik
