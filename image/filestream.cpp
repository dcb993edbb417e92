/*
 * Buffers stream output for a file descriptor and keeps the first system error, so a failed save
 * can say why. Bytes collect in a 1 MiB put area, which drain passes to writeall when it is full,
 * flushed, closed or about to be repositioned. Once an error is set, nothing more is written until
 * open or adopt clears it. writeinto and writefile turn that error into a Status.
 */
#include "image/filestream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace orvik {

namespace {
constexpr std::size_t buffersize = 1 << 20;
}

FileBuffer::~FileBuffer() { close(); }

bool FileBuffer::open(const std::string& path) {
  close();
  error_ = 0;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    error_ = errno;
    return false;
  }
  buffer_.resize(buffersize);
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return true;
}

void FileBuffer::adopt(int fd) {
  close();
  error_ = 0;
  fd_ = fd;
  buffer_.resize(buffersize);
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool FileBuffer::close() {
  // A repeated close reports the same result, since error_ outlives the descriptor.
  if (fd_ < 0) return error_ == 0;
  drain();
  if (::close(fd_) != 0 && !error_) error_ = errno;
  fd_ = -1;
  setp(nullptr, nullptr);
  return error_ == 0;
}

bool FileBuffer::writeall(const char* s, std::size_t n) {
  while (n > 0 && !error_) {
    const ssize_t done = ::write(fd_, s, n);
    if (done < 0) {
      // An interrupted write is tried again; a short one continues with the bytes that remain.
      if (errno != EINTR) error_ = errno;
      continue;
    }
    s += done;
    n -= std::size_t(done);
  }
  return !error_;
}

bool FileBuffer::drain() {
  // Counted before setp, which moves pptr back to the start; the bytes stay in buffer_ for
  // writeall.
  const std::size_t n = std::size_t(pptr() - pbase());
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return fd_ >= 0 && n > 0 ? writeall(buffer_.data(), n) : !error_;
}

Status writeinto(FileOut& file, const ContentWriter& write) {
  Status s = write(file);
  file.flush();
  const bool closed = file.close();
  // A system error outranks the writer's own status; EIO stands in when the stream failed without
  // one.
  if (file.error()) return Status::failed(file.error());
  if (s && (!closed || file.fail())) return Status::failed(EIO);
  return s;
}

Status writefile(const std::string& path, const ContentWriter& write) {
  FileOut file;  // closed on every path, also when an error passes through
  if (!file.open(path)) return Status::failed(file.error()).cannot("create", path);
  const Status s = writeinto(file, write);
  return s ? s : s.cannot("write", path);
}

FileBuffer::int_type FileBuffer::overflow(int_type c) {
  if (fd_ < 0 || !drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize FileBuffer::xsputn(const char* s, std::streamsize n) {
  if (fd_ < 0 || error_) return 0;
  std::streamsize done = 0;
  while (done < n) {
    const std::streamsize room = epptr() - pptr();
    if (room == 0) {
      if (!drain()) return done;
      continue;
    }
    // Starting empty, a 2.5 MiB write drains two full buffers and leaves 0.5 MiB pending.
    const std::streamsize part = std::min(room, n - done);
    std::memcpy(pptr(), s + done, std::size_t(part));
    pbump(int(part));
    done += part;
  }
  return done;
}

int FileBuffer::sync() { return fd_ >= 0 && drain() ? 0 : -1; }

FileBuffer::pos_type FileBuffer::seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) {
  if (fd_ < 0) return pos_type(off_type(-1));
  if (off == 0 && dir == std::ios_base::cur) {  // tellp: no need to write the buffer out
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    // With the descriptor at 1048576 and 10 bytes pending, the position is 1048586.
    return at < 0 ? pos_type(off_type(-1)) : pos_type(off_type(at) + (pptr() - pbase()));
  }
  // Pending bytes belong at the old offset, so they go out before it moves.
  if (!drain()) return pos_type(off_type(-1));
  const int whence = dir == std::ios_base::beg ? SEEK_SET : dir == std::ios_base::cur ? SEEK_CUR : SEEK_END;
  const off_t at = ::lseek(fd_, off_t(off), whence);
  if (at < 0) {
    error_ = errno;
    return pos_type(off_type(-1));
  }
  return pos_type(off_type(at));
}

FileBuffer::pos_type FileBuffer::seekpos(pos_type pos, std::ios_base::openmode mode) {
  return seekoff(off_type(pos), std::ios_base::beg, mode);
}

}  // namespace orvik
