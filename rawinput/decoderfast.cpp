// The fast block loop. Two stages:
//
// 1. Parse. The de-stuffed stream is cut into shares, one per worker. Each
//    worker parses from the start of its share as if a block began there,
//    storing every block's 64 differences (the first one with this worker's
//    running carry, low 16 bits) and the bit at which each block starts. A
//    share that starts inside a block parses garbage at first, but Huffman
//    codes resynchronise by themselves (Klein and Wiseman, 2003; Weissenberger
//    and Schmidt, 2018): after a few symbols the worker's code boundaries
//    meet the true ones, and once a block start of the true parse is also one
//    of the worker's, the two parses are the same from there on, since a
//    block's decoding depends only on where it starts. The true parse (the
//    first worker's, which starts where the stream does) is then followed
//    across the shares: where it reaches a later share, it decodes on, a
//    block at a time, until its next block start is one the later worker
//    recorded, and from there takes that worker's blocks. Should it never
//    meet one (a worker that got lost), it simply goes on decoding: the
//    serial loop is the fallback. Only the true parse decides how the attempt
//    ends, so a failure symbol or a truncation that a worker met before it
//    joined the true parse does not count, and one it met after does, at the
//    same block and bit as the serial loop.
//
// 2. Values. With every block's differences known, the bases make each row
//    independent (both restart at 512 where a row starts), so rows are summed
//    in bands of eight, in parallel, each value the previous one of the same
//    column parity plus its difference. On success, and when asked, the offset
//    correction is applied here as well, saving a sweep over the plane.
//
// Values are kept modulo 2^16 throughout: a stored value is the low 16 bits of
// its base, and those depend only on the low 16 bits of the differences and
// of the carry.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "image/parallel.h"
#include "image/planes.h"
#include "rawinput/decoder.h"
#include "rawinput/decoderstrip.h"

namespace orvik {

// One worker's parse: blocks of 64 differences, then cells that a run past
// the end of the last block may touch (cleared when the next block starts).
struct DecodeSlab {
  std::vector<std::int16_t> diffs;
  // starts[b]: the first bit of block b; starts[blocks]: where the next one
  // starts, or the block on which the parse ended.
  std::vector<std::uint32_t> starts;
  std::int32_t blocks = 0;
  std::uint16_t carry = 0;             // the running first difference, low 16 bits
  DecodeEnd end = DecodeEnd::complete;  // complete: stopped at a limit, can go on
  std::int64_t endbit = 0;              // bits consumed where a failure ended it

  void reset() {
    blocks = 0;
    carry = 0;
    end = DecodeEnd::complete;
    endbit = 0;
  }
  // Room for block n and the cells after it.
  void room(std::int32_t n) {
    const std::size_t cells = std::size_t(n + 1) * 64 + 16;
    if (diffs.size() < cells) diffs.resize(std::max(cells, diffs.size() * 3 / 2));
    if (starts.size() < std::size_t(n) + 2) starts.resize(std::max(std::size_t(n) + 2, starts.size() * 3 / 2));
  }
};

namespace {

constexpr int mostworkers = 16;

// Shared by all attempts, one at a time: the staged stream and the slabs keep
// their memory, so that an open does not fault in fresh pages every time.
struct Workspace {
  std::mutex busy;
  StreamStage stage;
  DecodeSlab slabs[mostworkers];
  std::vector<const std::int16_t*> block;  // global block -> its differences
  std::vector<std::uint16_t> carryfix;     // added to a block's first difference
  std::vector<std::uint16_t> band[mostworkers];  // rows on their way into the plane
};

Workspace& workspace() {
  static Workspace w;
  return w;
}

// The extension rule on the top s bits t of a difference: t itself when its
// sign bit is 1, else t - (2^s - 1). Without a branch, as the sign of random
// data is not predictable.
inline std::int32_t extend(std::int32_t t, int s) {
  const std::int32_t positive = (t >> (s - 1)) - 1;  // 0 when the sign bit is 1, else -1
  return t - (positive & ((1 << s) - 1));
}

// The next stream bits, left-aligned in acc, nbits of them counted; p is the
// first byte not yet counted. A refill tops acc up to 56..63 bits with one
// load: the bits below the counted ones are stream bits too, so or-ing them
// in again changes nothing.
struct Bits {
  const std::uint8_t* base;
  const std::uint8_t* p;
  std::uint64_t acc = 0;
  int nbits = 0;

  Bits(const std::uint8_t* stream, std::int64_t from) : base(stream), p(stream + (from >> 3)) {
    refill();
    const int skip = int(from & 7);
    acc <<= skip;
    nbits -= skip;
  }
  [[gnu::always_inline]] void refill() {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    acc |= w >> nbits;
    p += (63 - nbits) >> 3;
    nbits |= 56;
  }
  std::int64_t position() const { return (p - base) * 8 - nbits; }
};

// One symbol through a lookup table, with its difference stored at d[i].
// Returns the next i, 64 or more when the block is over, or -1 for the
// failure symbol. Codes are at most 16 bits and extensions 15, so the 56 bits
// of a refill cover one symbol, and at least 25 remain for the next lookup.
//
// The lookup takes the bits acc holds already (at least 25 between symbols),
// while the refill's load runs beside it: or-ing the new bits in before the
// shift keeps the load off the chain from one symbol's length to the next.
template <int bits, bool first, class Entry>
[[gnu::always_inline]] inline int onesymbol(const Entry* lookup, const Node* pool, Bits& b, std::int16_t* d, int i) {
  std::uint64_t w;
  std::memcpy(&w, b.p, 8);
  if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
  const std::uint64_t more = w >> b.nbits;
  b.p += (63 - b.nbits) >> 3;
  const int filled = b.nbits | 56;
  const Entry e = lookup[b.acc >> (64 - bits)];
  b.acc = (b.acc | more) << e.len;
  b.nbits = filled - e.len;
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
      n = (b.acc >> 63) ? n->branch1 : n->branch0;
      b.acc <<= 1;
      --b.nbits;
    }
    sym = n->leaf;
    if (sym == 0 && i != 0) return 64;
    if (sym == failsymbol) return -1;
  }
  i += sym >> 4;
  const int s = sym & 15;
  if (s != 0) {
    const auto t = std::int32_t(b.acc >> (64 - s));
    b.acc <<= s;
    b.nbits -= s;
    d[i] = std::int16_t(extend(t, s));
  }
  return i + 1;
}

inline void clearblock(std::int16_t* d) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (int k = 0; k < 64; k += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), zero);
#else
  std::memset(d, 0, 64 * sizeof *d);
#endif
}

// The values of row y, the first `count` of them, from the blocks' differences.
void rowvalues(const Workspace& w, int y, int count, std::uint16_t* out) {
  std::int64_t n = std::int64_t(y) * imgwidth;
  int x = 0;
#if defined(__SSE2__)
  // Eight values at a time (rows start at multiples of 8, so a group never
  // spans two blocks): sums over lanes of one parity, then the bases added.
  __m128i bases = _mm_set1_epi16(512);
  for (; x + 8 <= count; x += 8, n += 8) {
    const std::int64_t b = n >> 6;
    const int j = int(n & 63);
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w.block[std::size_t(b)] + j));
    if (j == 0) v = _mm_add_epi16(v, _mm_cvtsi32_si128(w.carryfix[std::size_t(b)]));
    v = _mm_add_epi16(v, _mm_slli_si128(v, 4));
    v = _mm_add_epi16(v, _mm_slli_si128(v, 8));
    v = _mm_add_epi16(v, bases);
    bases = _mm_shuffle_epi32(v, 0xFF);  // lanes 6 and 7: the last even and odd value
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), v);
  }
  std::uint16_t base[2] = {std::uint16_t(_mm_extract_epi16(bases, 0)), std::uint16_t(_mm_extract_epi16(bases, 1))};
#else
  std::uint16_t base[2] = {512, 512};
#endif
  for (; x < count; ++x, ++n) {
    const std::int64_t b = n >> 6;
    const int j = int(n & 63);
    std::uint16_t d = std::uint16_t(w.block[std::size_t(b)][j]);
    if (j == 0) d = std::uint16_t(d + w.carryfix[std::size_t(b)]);
    base[x & 1] = std::uint16_t(base[x & 1] + d);
    out[x] = base[x & 1];
  }
}

// The offset correction's rule on one row (x = 1 .. imgwidth - 1).
void correctrow(std::uint16_t* row, std::uint16_t mean) {
  const std::uint16_t first = row[0];
  int x = 0;
#if defined(__SSE2__)
  const __m128i m = _mm_set1_epi16(std::int16_t(mean));
  const __m128i flip = _mm_set1_epi16(std::int16_t(0x8000));
  const __m128i limit = _mm_set1_epi16(std::int16_t(1024 ^ 0x8000));
  for (; x + 8 <= imgwidth; x += 8) {
    const __m128i v = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), m);
    const __m128i above = _mm_cmpgt_epi16(_mm_xor_si128(v, flip), limit);  // unsigned v > 1024
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_andnot_si128(above, v));
  }
#endif
  for (; x < imgwidth; ++x) {
    const auto v = std::uint16_t(row[x] - mean);
    row[x] = v > 1024 ? 0 : v;
  }
  row[0] = first;  // column 0 keeps its decoded value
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

void Decoder::parse(DecodeSlab& s, const std::uint8_t* stream, std::int64_t realbits, std::int64_t from,
                    std::int64_t stopbit, std::int32_t maxblocks, const std::atomic<bool>* stop) const {
  const bool lost = stop != nullptr;
  Bits b(stream, from);
  std::int32_t n = s.blocks;
  std::uint16_t carry = s.carry;
  for (;;) {
    s.room(n);
    const std::int64_t start = b.position();
    s.starts[std::size_t(n)] = std::uint32_t(start);
    if (n >= maxblocks || start >= stopbit || (lost && stop->load(std::memory_order_relaxed))) break;
    std::int16_t* d = s.diffs.data() + std::size_t(n) * 64;
    clearblock(d);
    int i = onesymbol<lookup1bits, true>(lookup1_, pool1_, b, d, 0);
    while (unsigned(i) < 64u) i = onesymbol<lookup2bits, false>(lookup2_, pool2_, b, d, i);
    const std::int64_t end = b.position();
    if (i < 0 && end <= realbits && lost) {
      // A later share's worker may not have found the true code boundaries
      // yet: it starts afresh after the failure symbol. Should the symbol be
      // a true one, the true parse meets it on its own.
      n = 0;
      carry = 0;
      continue;
    }
    if (i < 0 || end > realbits) {
      // Nothing of this block counts; the attempt would end here.
      s.end = end > realbits ? DecodeEnd::truncated : DecodeEnd::failsymbol;
      s.endbit = end;
      break;
    }
    carry = std::uint16_t(carry + std::uint16_t(d[0]));
    d[0] = std::int16_t(carry);
    ++n;
  }
  s.blocks = n;
  s.carry = carry;
}

DecodeResult Decoder::blockloopfast(const FastDecode& how) {
  Workspace& w = workspace();
  std::lock_guard<std::mutex> lock(w.busy);
  buildlookup(pool1_, lookup1bits, true, lookup1_);
  buildlookup(pool2_, lookup2bits, false, lookup2_);
  const std::int64_t startpos = src_.position();
  w.stage.load(src_, bitbuf_);
  const std::uint8_t* stream = w.stage.data();
  const std::int64_t realbits = w.stage.realbits();

  // Shares: as many workers as the stream has room for.
  int workers = std::clamp(how.workers > 0 ? how.workers : workerthreads(), 1, mostworkers);
  const std::int64_t stagedbits = realbits == INT64_MAX ? StreamStage::mostbytes * 8 : realbits;
  workers = int(std::clamp<std::int64_t>(stagedbits / std::max<std::int64_t>(8, how.minchunkbytes * 8), 1, workers));
  std::int64_t from[mostworkers + 1];
  for (int k = 0; k <= workers; ++k) from[k] = stagedbits * k / workers;
  from[workers] = INT64_MAX;
  // The first worker's parse is the true one: when it fails, so does the
  // attempt, and the others stop.
  std::atomic<bool> failed{false};
  parallelfor(0, workers, [&](int lo, int hi) {
    for (int k = lo; k < hi; ++k) {
      w.slabs[k].reset();
      // Room for about the blocks of this share, so that the first open does
      // not grow the slab step by step.
      const std::int64_t share = std::min(from[k + 1], stagedbits) - from[k];
      w.slabs[k].room(std::int32_t(std::min<std::int64_t>(rawblocks, rawblocks * share / std::max<std::int64_t>(1, stagedbits) * 5 / 4 + 64)));
      parse(w.slabs[k], stream, realbits, from[k], from[k + 1], rawblocks, k > 0 ? &failed : nullptr);
      if (k == 0 && w.slabs[0].end != DecodeEnd::complete) failed = true;
    }
  }, workers);

  // Follow the true parse across the shares. A segment is a run of blocks of
  // one slab that belongs to it, with what its carry lacks.
  struct Segment {
    int slab;
    std::int32_t first, count;
    std::uint16_t carryfix;
  };
  Segment segments[mostworkers];
  int nsegments = 1;
  segments[0] = {0, 0, w.slabs[0].blocks, 0};
  std::int64_t total = w.slabs[0].blocks;
  const auto chain = [&]() -> Segment& { return segments[nsegments - 1]; };
  const auto goon = [&](std::int32_t more) {
    Segment& c = chain();
    DecodeSlab& s = w.slabs[c.slab];
    const std::int32_t before = s.blocks;
    parse(s, stream, realbits, s.starts[std::size_t(before)], INT64_MAX, before + more);
    c.count += s.blocks - before;
    total += s.blocks - before;
  };
  for (int k = 1; w.slabs[chain().slab].end == DecodeEnd::complete && total < rawblocks;) {
    const DecodeSlab& own = w.slabs[chain().slab];
    const std::uint32_t next = own.starts[std::size_t(own.blocks)];
    if (k == workers) {
      goon(std::int32_t(rawblocks - total));  // no worker left to join: serial to the end
      continue;
    }
    const DecodeSlab& later = w.slabs[k];
    const auto* begin = later.starts.data();
    const auto* at = std::lower_bound(begin, begin + later.blocks + 1, next);
    if (at == begin + later.blocks + 1) {
      ++k;  // beyond everything that worker parsed: it never joined
    } else if (*at != next) {
      goon(1);
    } else {
      // Joined: that worker's blocks from here on are the true ones.
      const auto idx = std::int32_t(at - begin);
      const std::uint16_t truecarry = std::uint16_t(own.carry + chain().carryfix);
      const std::uint16_t itscarry = idx > 0 ? std::uint16_t(later.diffs[std::size_t(idx - 1) * 64]) : 0;
      segments[nsegments++] = {k, idx, later.blocks - idx, std::uint16_t(truecarry - itscarry)};
      total += later.blocks - idx;
      ++k;
    }
  }

  // How the attempt ends, and what a reader of one byte at a time had read.
  DecodeResult r;
  r.workers = workers;
  r.joined = nsegments - 1;
  std::int64_t bits;
  if (total >= rawblocks) {
    r.end = DecodeEnd::complete;
    chain().count -= std::int32_t(total - rawblocks);
    total = rawblocks;
    bits = w.slabs[chain().slab].starts[std::size_t(chain().first + chain().count)];
  } else {
    const DecodeSlab& s = w.slabs[chain().slab];
    r.end = s.end;
    bits = s.endbit;
  }
  r.blocks = std::int32_t(total);
  r.bitsconsumed = bits;
  r.bytesread = startpos + w.stage.filebytes(4 + bits / 8);

  // Values into ccdplane.
  w.block.resize(std::size_t(rawblocks));
  w.carryfix.resize(std::size_t(rawblocks));
  std::int64_t g = 0;
  for (int k = 0; k < nsegments; ++k)
    for (std::int32_t b = 0; b < segments[k].count; ++b, ++g) {
      w.block[std::size_t(g)] = w.slabs[segments[k].slab].diffs.data() + std::size_t(segments[k].first + b) * 64;
      w.carryfix[std::size_t(g)] = segments[k].carryfix;
    }
  const std::int64_t values = total * 64;
  r.corrected = how.correct && r.ok();
  std::uint16_t mean = 0;
  if (r.corrected) {
    std::uint16_t row[imgwidth];
    rowvalues(w, 2, imgwidth, row);
    std::int64_t sum = 0;
    for (int x = 1; x < imgwidth; ++x) sum += row[x];
    mean = std::uint16_t(sum / (imgwidth - 1));
  }
  // Bands of 64 rows: a column's 128 bytes of a band are written together,
  // instead of a cache line being fetched again for every eighth row.
  constexpr int bandrows = 64;
  static_assert(imgheight % bandrows == 0 && bandrows % 8 == 0);
  const int bands = int(values / (std::int64_t(imgwidth) * bandrows));
  std::atomic<int> nextband{0};
  const int bandworkers = std::max(1, std::min(workers, bands));
  for (int k = 0; k < bandworkers; ++k) w.band[k].resize(std::size_t(bandrows) * imgwidth);
  parallelfor(0, bandworkers, [&](int lo, int hi) {
    for (int me = lo; me < hi; ++me) {
      std::uint16_t* band = w.band[me].data();
      for (int k; (k = nextband.fetch_add(1, std::memory_order_relaxed)) < bands;) {
        for (int row = 0; row < bandrows; ++row) {
          const int y = k * bandrows + row;
          std::uint16_t* out = band + std::size_t(row) * imgwidth;
          rowvalues(w, y, imgwidth, out);
          if (r.corrected && y > 0) correctrow(out, mean);
        }
        transposestrip(band, bandrows, k * bandrows);
      }
    }
  }, bandworkers);
  // The rest of a failed attempt's values, row by row.
  for (std::int64_t n = std::int64_t(bands) * bandrows * imgwidth; n < values;) {
    const int y = int(n / imgwidth);
    const int count = int(std::min<std::int64_t>(imgwidth, values - n));
    std::uint16_t row[imgwidth];
    rowvalues(w, y, count, row);
    for (int x = 0; x < count; ++x) ccd(x, y) = row[x];
    n += count;
  }
  return r;
}

}  // namespace orvik
