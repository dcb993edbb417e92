/*
 * Supplies the buffers that the header's inline readers consume, either caller's memory used in
 * place or a file read in chunks. An fd_ of 0 or more means the file may hold more data; memory
 * sources and finished files have -1, so refill refuses at once.
 */
#include "rawinput/bytesource.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvik {

ByteSource::~ByteSource() { close(); }

void ByteSource::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Null for a memory source, so the caller's block is never freed here.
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
  own_ = new std::uint8_t[bufsize];
  // An empty buffer makes the first read call refill.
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
  // Must precede the pointer reset: it adds the spent buffer's length, so position() runs on.
  bufstart_ += end_ - buf_;
  buf_ = cur_ = end_ = own_;
  for (;;) {
    const ssize_t n = ::read(fd_, own_, bufsize);
    if (n > 0) {
      end_ = own_ + n;
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    // Saved before ::close, which may overwrite errno.
    if (n < 0) readerror_ = errno;
    // End of file or a read error: from here on the source supplies FF.
    ::close(fd_);
    fd_ = -1;
    return false;
  }
}

}  // namespace orvik
