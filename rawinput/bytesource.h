// The byte source of a raw file: a buffered reader over a file or a block of
// memory, with the stream's FF rule. Past the end it supplies FF bytes, so a
// stream that ends early fails through the failure symbol; whether the
// decoder actually consumed any of those supplied bytes is tracked so that the
// 32-bit look-ahead past the end of a well-formed file is not taken for
// truncation.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/status.h"

namespace orvik {

// Opens an input file read-only: only a regular file, so that a FIFO or a
// device cannot stall or flood the reader. `size` is its length in bytes.
Status openinput(const std::string& path, int& fd, long long& size);

class ByteSource {
 public:
  ByteSource() = default;
  ~ByteSource();
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  // Opens a regular file read-only at byte 0. Fails, naming the file and the
  // reason, when it cannot be opened or is not a regular file.
  Status openfile(const std::string& path);
  // Reads from memory the caller keeps alive.
  void openmemory(const std::uint8_t* data, std::size_t size);
  void close();

  // One byte as it stands in the file (the header); FF past the end.
  std::uint8_t plain() {
    if (cur_ == end_ && !refill()) {
      ++pastend_;
      return 0xFF;
    }
    return *cur_++;
  }

  // One stream byte: when it is FF, the byte after it is read and dropped
  // unseen, so FF 00 and FF FF both give FF.
  std::uint8_t stream() {
    std::uint8_t b;
    if (cur_ == end_ && !refill()) {
      if (firstsupplied_ < 0) firstsupplied_ = delivered_;
      pastend_ += 2;
      b = 0xFF;
    } else {
      b = *cur_++;
      if (b == 0xFF) plain();
    }
    ++delivered_;
    return b;
  }

  // Bulk access for the lookup loop, which keeps its place in registers:
  // the buffered bytes [cursor(), limit()). After taking stream bytes from
  // there itself (with the FF rule), it hands back its place and the number
  // of stream bytes taken.
  const std::uint8_t* cursor() const { return cur_; }
  const std::uint8_t* limit() const { return end_; }
  void advance(const std::uint8_t* to, std::int64_t streambytes) {
    cur_ = to;
    delivered_ += streambytes;
  }

  // Bytes read so far, header included, counting those supplied past the end.
  std::int64_t position() const { return bufstart_ + (cur_ - buf_) + pastend_; }
  // Bytes left to read, as far as the file's size tells (a guide for buffers).
  std::int64_t remaining() const {
    return fd_ >= 0 || own_ ? std::max<std::int64_t>(0, filesize_ - position()) : end_ - cur_;
  }
  // Stream bytes delivered so far.
  std::int64_t delivered() const { return delivered_; }
  // Bytes that came from the file (or memory), not supplied past its end.
  std::int64_t realbytes() const { return position() - pastend_; }
  // The errno of a read that failed (the source then supplies FF as at the
  // end of the file), or 0.
  int readerror() const { return readerror_; }
  // Stream bits that came from the data; beyond them the bytes were supplied.
  std::int64_t realbits() const {
    return firstsupplied_ < 0 ? INT64_MAX : firstsupplied_ * 8;
  }

 private:
  bool refill();

  static constexpr std::size_t bufsize = 1 << 16;
  int fd_ = -1;
  std::uint8_t* own_ = nullptr;  // the file buffer, bufsize bytes
  const std::uint8_t* buf_ = nullptr;
  const std::uint8_t* cur_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  std::int64_t bufstart_ = 0;  // file offset of buf_
  std::int64_t pastend_ = 0;
  std::int64_t delivered_ = 0;
  std::int64_t firstsupplied_ = -1;
  std::int64_t filesize_ = 0;
  int readerror_ = 0;
};

// The stream de-stuffed ahead into one contiguous block, so that the decoder
// can read 64 bits from any bit position with one load and several workers
// can start wherever they like. It takes from a ByteSource after the first
// fill, keeps the FF rule, counts what a reader of one byte at a time would
// have taken from the file, and ends in FF bytes, as the source does past the
// end of its data.
class StreamStage {
 public:
  // The most stream bytes any attempt can consume: 64,152 blocks of at most
  // 1658 bits (a 9-bit code and 11 bits of extension, then 63 codes of 16 bits
  // with 10). Bytes beyond are never needed, so a longer file is not read on.
  static constexpr std::int64_t mostbytes = std::int64_t(64152) * 1658 / 8 + 8;
  static constexpr int padding = 64;  // FF bytes after the data, room for the last loads

  // Stages the stream: `first` holds the four bytes the first fill took (left
  // aligned), the rest comes from src. Reuses its buffer across attempts.
  void load(ByteSource& src, std::uint32_t first);

  const std::uint8_t* data() const { return bytes_.data(); }
  // Stream bits that came from the data; the staged bytes beyond are supplied FF.
  std::int64_t realbits() const { return realbits_; }
  // File bytes, from the first byte after the header, that a reader of one
  // byte at a time had read when it had delivered the first n stream bytes:
  // each FF took two, and so does each byte supplied past the end.
  std::int64_t filebytes(std::int64_t n) const;

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<std::int64_t> ffat_;  // positions of the FF bytes among the real ones
  std::int64_t real_ = 0;           // real stream bytes staged
  std::int64_t realbits_ = 0;
};

}  // namespace orvik
