#include "rawinput/decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "image/planes.h"
#include "rawinput/decoderstrip.h"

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

}  // namespace orvik
