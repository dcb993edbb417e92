// The byte source of a raw file: a buffered reader over a file or a block of
// memory, with the stream's FF rule. Past the end it supplies FF bytes, so a
// stream that ends early fails through the failure symbol; whether the
// decoder actually consumed any of those supplied bytes is tracked so that the
// 32-bit look-ahead past the end of a well-formed file is not taken for
// truncation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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
  int readerror_ = 0;
};

}  // namespace orvik
