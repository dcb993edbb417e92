#include "rawinput/bytesource.h"

#include <algorithm>
#include <bit>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvik {

ByteSource::~ByteSource() { close(); }

void ByteSource::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  delete[] own_;
  own_ = nullptr;
  buf_ = cur_ = end_ = nullptr;
}

Status openinput(const std::string& path, int& fd, long long& size) {
  // Non-blocking, so that a FIFO cannot stall the open; it is refused below.
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Status::unreadable(path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool dir = S_ISDIR(st.st_mode);
    ::close(fd);
    fd = -1;
    return Status::unreadable(path, 0, dir ? "it is a directory" : "not a regular file");
  }
  size = st.st_size;
  return Status::success();
}

Status ByteSource::openfile(const std::string& path) {
  close();
  int fd = -1;
  long long size = 0;
  if (Status s = openinput(path, fd, size); !s) return s;
  fd_ = fd;
  filesize_ = size;
  own_ = new std::uint8_t[bufsize];
  buf_ = cur_ = end_ = own_;
  bufstart_ = pastend_ = delivered_ = 0;
  firstsupplied_ = -1;
  readerror_ = 0;
  return Status::success();
}

void ByteSource::openmemory(const std::uint8_t* data, std::size_t size) {
  close();
  buf_ = cur_ = data;
  end_ = data + size;
  bufstart_ = pastend_ = delivered_ = 0;
  firstsupplied_ = -1;
  readerror_ = 0;
}

bool ByteSource::refill() {
  if (fd_ < 0) return false;
  bufstart_ += end_ - buf_;
  buf_ = cur_ = end_ = own_;
  for (;;) {
    const ssize_t n = ::read(fd_, own_, bufsize);
    if (n > 0) {
      end_ = own_ + n;
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readerror_ = errno;
    // End of file or a read error: from here on the source supplies FF.
    ::close(fd_);
    fd_ = -1;
    return false;
  }
}

void StreamStage::load(ByteSource& src, std::uint32_t first) {
  ffat_.clear();
  bytes_.resize(std::size_t(std::min<std::int64_t>(mostbytes, 4 + src.remaining())) + padding);
  for (int k = 0; k < 4; ++k) bytes_[std::size_t(k)] = std::uint8_t(first >> (24 - 8 * k));
  std::int64_t n = 4;
  const bool ended = src.realbits() != INT64_MAX;  // the first fill already ran past the end
  const std::uint8_t* c = src.cursor();
  const std::uint8_t* e = src.limit();
  std::int64_t taken = n;  // stream bytes handed back to src as delivered
  while (!ended && n < mostbytes) {
    if (std::int64_t(bytes_.size()) < n + 32 + padding)
      bytes_.resize(std::size_t(std::min<std::int64_t>(mostbytes + padding, 2 * std::int64_t(bytes_.size()))));
    if (e - c >= 17 && n + 16 <= mostbytes) {  // 17: an FF last of the 16 has its follower here
      // Sixteen bytes at a time while none is FF; else up to and including
      // the first FF, whose follower is dropped unseen.
      std::memcpy(&bytes_[std::size_t(n)], c, 16);
#if defined(__SSE2__)
      const auto v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
      const unsigned ff = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xFF)))));
      const int plain = ff == 0 ? 16 : std::countr_zero(ff);
#else
      int plain = 0;
      while (plain < 16 && c[plain] != 0xFF) ++plain;
#endif
      if (plain == 16) {
        c += 16;
        n += 16;
      } else {
        ffat_.push_back(n + plain);
        c += plain + 2;
        n += plain + 1;
      }
      continue;
    }
    if (e - c >= 2) {
      const std::uint8_t b = *c;
      if (b == 0xFF) ffat_.push_back(n);
      bytes_[std::size_t(n++)] = b;
      c += 1 + (b == 0xFF);
      continue;
    }
    // The end of the buffer or of the file: through the source's own rule.
    src.advance(c, n - taken);
    const std::uint8_t b = src.stream();
    if (src.realbits() != INT64_MAX) {
      taken = n + 1;  // that byte was supplied: the data has ended
      break;
    }
    if (b == 0xFF) ffat_.push_back(n);
    bytes_[std::size_t(n++)] = b;
    taken = n;
    c = src.cursor();
    e = src.limit();
  }
  if (n > taken) src.advance(c, n - taken);
  real_ = n;
  realbits_ = ended ? src.realbits() : (n >= mostbytes ? INT64_MAX : n * 8);
  if (ended) real_ = std::min<std::int64_t>(4, realbits_ / 8);  // the rest of the fill was supplied FF
  bytes_.resize(std::size_t(real_ + padding));
  std::fill(bytes_.begin() + real_, bytes_.end(), std::uint8_t(0xFF));
}

std::int64_t StreamStage::filebytes(std::int64_t n) const {
  const std::int64_t r = std::min(n, real_);
  const auto ffs = std::lower_bound(ffat_.begin(), ffat_.end(), r) - ffat_.begin();
  return (std::max<std::int64_t>(r, 4) - 4) + ffs + 2 * std::max<std::int64_t>(0, n - std::max<std::int64_t>(r, 4));
}

}  // namespace orvik
