#include "rawinput/decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "image/planes.h"

namespace orvik {

static_assert(rawvalues == imgwidth * imgheight && rawvalues % 64 == 0);
static_assert(imgwidth % 8 == 0 && imgheight % 64 == 0, "whole strips and tiles");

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

DecodeResult Decoder::result(DecodeEnd end, std::int64_t bitsconsumed, std::int64_t bytesread) {
  flushstrip();
  if (end == DecodeEnd::failsymbol && bitsconsumed > src_.realbits()) end = DecodeEnd::truncated;
  return {end, blocks_, bitsconsumed, bytesread};
}

bool Decoder::storeblock(std::int32_t* d, std::int64_t bitsconsumed) {
  if (bitsconsumed > src_.realbits()) return false;
  d[0] += carry_;
  carry_ = d[0];
  // The one value of this block that starts a row, if any (2376 > 64). It is
  // always an even one, since rows and blocks both have even lengths.
  const int rowpos = produced_ % imgwidth;
  const int rowstart = rowpos == 0 ? 0 : imgwidth - rowpos;
  std::uint16_t* out = strip_ + (produced_ - stripstart_);
  // The bases in locals, even and odd columns side by side: two short
  // dependency chains instead of one through memory.
  std::uint32_t even = base_[0], odd = base_[1];
  for (int j = 0; j < 64; j += 2) {
    if (j == rowstart) even = odd = 512;
    even += static_cast<std::uint32_t>(d[j]);
    odd += static_cast<std::uint32_t>(d[j + 1]);
    d[j] = d[j + 1] = 0;
    out[j] = static_cast<std::uint16_t>(even);
    out[j + 1] = static_cast<std::uint16_t>(odd);
  }
  base_[0] = even;
  base_[1] = odd;
  produced_ += 64;
  ++blocks_;
  if (produced_ - stripstart_ == stripvalues) flushstrip();
  return true;
}

namespace {

// Moves a whole strip of rows (row-major, imgwidth values a row) into the
// column-major plane: column x of the strip lands on ccd(x, y0 .. y0 + rows).
void transposestrip(const std::uint16_t* strip, int rows, int y0) {
#if defined(__SSE2__)
  // 8 x 8 tiles through registers: eight row loads, eight column stores.
  for (int x = 0; x < imgwidth; x += 8) {
    for (int r = 0; r < rows; r += 8) {
      const std::uint16_t* in = strip + std::size_t(r) * imgwidth + x;
      __m128i a[8];
      for (int k = 0; k < 8; ++k) a[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k * imgwidth));
      const __m128i t0 = _mm_unpacklo_epi16(a[0], a[1]), t1 = _mm_unpackhi_epi16(a[0], a[1]);
      const __m128i t2 = _mm_unpacklo_epi16(a[2], a[3]), t3 = _mm_unpackhi_epi16(a[2], a[3]);
      const __m128i t4 = _mm_unpacklo_epi16(a[4], a[5]), t5 = _mm_unpackhi_epi16(a[4], a[5]);
      const __m128i t6 = _mm_unpacklo_epi16(a[6], a[7]), t7 = _mm_unpackhi_epi16(a[6], a[7]);
      const __m128i u0 = _mm_unpacklo_epi32(t0, t2), u1 = _mm_unpackhi_epi32(t0, t2);
      const __m128i u2 = _mm_unpacklo_epi32(t1, t3), u3 = _mm_unpackhi_epi32(t1, t3);
      const __m128i u4 = _mm_unpacklo_epi32(t4, t6), u5 = _mm_unpackhi_epi32(t4, t6);
      const __m128i u6 = _mm_unpacklo_epi32(t5, t7), u7 = _mm_unpackhi_epi32(t5, t7);
      const __m128i c[8] = {_mm_unpacklo_epi64(u0, u4), _mm_unpackhi_epi64(u0, u4), _mm_unpacklo_epi64(u1, u5),
                            _mm_unpackhi_epi64(u1, u5), _mm_unpacklo_epi64(u2, u6), _mm_unpackhi_epi64(u2, u6),
                            _mm_unpacklo_epi64(u3, u7), _mm_unpackhi_epi64(u3, u7)};
      for (int k = 0; k < 8; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(&ccd(x + k, y0 + r)), c[k]);
    }
  }
#else
  for (int x = 0; x < imgwidth; ++x) {
    std::uint16_t* column = &ccd(x, y0);
    for (int r = 0; r < rows; ++r) column[r] = strip[std::size_t(r) * imgwidth + x];
  }
#endif
}

}  // namespace

void Decoder::flushstrip() {
  const std::int32_t count = produced_ - stripstart_;
  if (count == stripvalues) {
    transposestrip(strip_, striprows, stripstart_ / imgwidth);
  } else {
    for (std::int32_t n = 0; n < count; ++n) {
      const std::int32_t k = stripstart_ + n;
      ccd(k % imgwidth, k / imgwidth) = strip_[n];
    }
  }
  stripstart_ = produced_;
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

namespace {

// The extension rule on the top s bits t of a difference: t itself when its
// sign bit is 1, else t - (2^s - 1). Without a branch, as the sign of random
// data is not predictable.
inline std::int32_t extend(std::int32_t t, int s) {
  const std::int32_t positive = (t >> (s - 1)) - 1;  // 0 when the sign bit is 1, else -1
  return t - (positive & ((1 << s) - 1));
}

}  // namespace

void Decoder::buildlookup(const Node* root, int bits, bool first, Entry* table) {
  const Node* poolbase = root == pool1_ ? pool1_ : pool2_;
  for (int p = 0; p < (1 << bits); ++p) {
    const Node* n = root;
    int len = 0;
    while (n->branch0 && len < bits) {
      n = ((p >> (bits - 1 - len)) & 1) ? n->branch1 : n->branch0;
      ++len;
    }
    Entry& e = table[p];
    if (n->branch0) {
      e = {std::int16_t(n - poolbase), std::uint8_t(bits), std::uint8_t(Entry::walkon << 4)};
      continue;
    }
    const std::int32_t sym = n->leaf;
    const int run = (sym >> 4) & 15, s = sym & 15;
    if (sym == failsymbol)
      e = {0, std::uint8_t(len), std::uint8_t(Entry::fails << 4)};
    else if (sym == 0 && !first)
      e = {0, std::uint8_t(len), std::uint8_t(Entry::endblock << 4)};
    else if (len + s <= bits) {
      const std::int32_t t = (p >> (bits - len - s)) & ((1 << s) - 1);
      e = {std::int16_t(s ? extend(t, s) : 0), std::uint8_t(len + s), std::uint8_t(Entry::whole << 4 | run)};
    } else {
      e = {std::int16_t(sym), std::uint8_t(len), std::uint8_t(Entry::needsbits << 4)};
    }
  }
}

namespace {

// One symbol through a lookup table, with its difference stored at d[i].
// Returns the next i, 64 or more when the block is over, or -1 for the
// failure symbol. Kept inline so that acc and nbits stay in registers.
template <int bits, bool first, class Entry>
[[gnu::always_inline]] inline int onesymbol(const Entry* lookup, const Node* pool, std::uint64_t& acc, int& nbits,
                                            std::int32_t* d, int i) {
  const Entry e = lookup[acc >> (64 - bits)];
  acc <<= e.len;
  nbits -= e.len;
  const int kind = e.info >> 4;
  if (kind == Entry::whole) [[likely]] {
    i += e.info & 15;
    d[i] = e.value;
    return i + 1;
  }
  std::int32_t sym;
  if (kind == Entry::needsbits) {
    sym = std::uint16_t(e.value);
  } else if (kind == Entry::endblock) {
    return 64;
  } else if (kind == Entry::fails) {
    return -1;
  } else {
    const Node* n = pool + e.value;
    while (n->branch0) {
      n = (acc >> 63) ? n->branch1 : n->branch0;
      acc <<= 1;
      --nbits;
    }
    sym = n->leaf;
    if (sym == 0 && i != 0) return 64;
    if (sym == failsymbol) return -1;
  }
  i += sym >> 4;
  const int s = sym & 15;
  if (s != 0) {
    const auto t = std::int32_t(acc >> (64 - s));
    acc <<= s;
    nbits -= s;
    d[i] = extend(t, s);
  }
  return i + 1;
}

}  // namespace

DecodeResult Decoder::blockloopfast() {
  buildlookup(pool1_, lookup1bits, true, lookup1_);
  buildlookup(pool2_, lookup2bits, false, lookup2_);
  // The next stream bits, left-aligned; nbits of them are valid. Codes are at
  // most 16 bits and extensions 11, so 32 valid bits cover one symbol.
  std::uint64_t acc = std::uint64_t(bitbuf_) << 32;
  int nbits = 32;

  // Stream bytes are de-stuffed ahead into `stage`, in a loop of their own,
  // so that the bit refill is a plain eight-byte load: FF is frequent in
  // noisy data (one byte in 26 for random content), and testing for it in
  // every refill costs more than the whole rest of a symbol.
  constexpr int stagesize = 4096;
  std::uint8_t stage[stagesize + 16];
  std::int64_t base = src_.delivered();  // stream byte number of stage[0]
  int q = 0, staged = 0;                 // next byte to load; bytes staged
  const std::int64_t startpos = src_.position(), startbytes = src_.delivered();
  std::int64_t ffstaged = 0;  // FF bytes among those staged: each took two in the file
  const auto restage = [&] {
    std::memmove(stage, stage + q, std::size_t(staged - q));
    base += q;
    staged -= q;
    q = 0;
    const std::uint8_t* c = src_.cursor();
    const std::uint8_t* e = src_.limit();
    int taken = staged;
    while (staged < stagesize) {
      if (e - c >= 16) {
        // Eight bytes at a time while none is FF; else up to and including
        // the first FF, whose follower is dropped unseen.
        std::uint64_t w;
        std::memcpy(&w, c, 8);
        std::memcpy(stage + staged, c, 8);
        const std::uint64_t t = ~w;
        const std::uint64_t ff = ~(((t & 0x7F7F7F7F7F7F7F7FULL) + 0x7F7F7F7F7F7F7F7FULL) | t) & 0x8080808080808080ULL;
        if (ff == 0) {
          c += 8;
          staged += 8;
        } else {
          // Bytes before the first FF, in memory order.
          const int plain = (std::endian::native == std::endian::little ? __builtin_ctzll(ff) : __builtin_clzll(ff)) >> 3;
          c += plain + 2;
          staged += plain + 1;
          ++ffstaged;
        }
        continue;
      }
      if (e - c >= 2) {
        const std::uint8_t b = *c;
        stage[staged++] = b;
        c += 1 + (b == 0xFF);
        ffstaged += b == 0xFF;
        continue;
      }
      // The end of the buffer or the file: through the reader's own rule.
      src_.advance(c, staged - taken);
      const std::uint8_t b = src_.stream();
      stage[staged++] = b;
      ffstaged += b == 0xFF;
      taken = staged;
      c = src_.cursor();
      e = src_.limit();
    }
    src_.advance(c, staged - taken);
  };
  const auto taken = [&] { return (base + q) * 8 - nbits; };
  // What a reader of one byte at a time would have read at the end: stream
  // bytes up to the one that holds the first unconsumed bit, plus the 32-bit
  // look-ahead; each FF among them took two bytes of the file.
  const auto finish = [&](DecodeEnd how) {
    const std::int64_t bits = taken();
    const std::int64_t n = 4 + bits / 8;
    while (base + staged < n) restage();
    std::int64_t ff = ffstaged;
    for (std::int64_t k = n - base; k < staged; ++k) ff -= stage[k] == 0xFF;
    return result(how, bits, startpos + (n - startbytes) + ff);
  };

  // storeblock clears d[0..63] after each block. A run that carries i past
  // 63 lands in the spare cells, which are never read, so no store needs a
  // test of i.
  std::int32_t d[64 + 16] = {};
  const auto refill = [&] {
    if (q + 8 > staged) restage();
    std::uint64_t w;
    std::memcpy(&w, stage + q, 8);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);  // first byte on top
    const int k = (64 - nbits) >> 3;  // whole bytes that fit
    acc |= (w >> (64 - 8 * k)) << (64 - nbits - 8 * k);
    q += k;
    nbits += 8 * k;
  };
  while (produced_ < rawvalues) {
    if (nbits < 32) refill();
    int i = onesymbol<lookup1bits, true>(lookup1_, pool1_, acc, nbits, d, 0);
    while (i >= 0 && i < 64) {
      if (nbits < 32) refill();
      i = onesymbol<lookup2bits, false>(lookup2_, pool2_, acc, nbits, d, i);
    }
    if (i < 0) return finish(DecodeEnd::failsymbol);
    if (!storeblock(d, taken())) return finish(DecodeEnd::truncated);
  }
  return finish(DecodeEnd::complete);
}

}  // namespace orvik
