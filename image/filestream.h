// An output file as a seekable std::ostream with a large buffer. The
// standard file stream hands every write of 1 KiB or more straight to the
// kernel, so a TIFF written row by row cost one system call per row: about
// four times the time of one write of the whole file. This one gathers 1 MiB
// per call and remembers why a call failed. Every file the program writes
// goes through it (writefile here, or replacefile of image/atomicfile.h).
#pragma once

#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "image/status.h"

namespace orvik {

class FileBuffer : public std::streambuf {
 public:
  FileBuffer() = default;
  ~FileBuffer() override;
  FileBuffer(const FileBuffer&) = delete;
  FileBuffer& operator=(const FileBuffer&) = delete;

  // Creates or truncates the file. False and error() set on failure.
  bool open(const std::string& path);
  // Writes to a file already open for writing, and closes it in close().
  void adopt(int fd);
  // Hands what is buffered to the file; false if anything failed since open.
  bool drain();
  // Writes what is buffered and closes; false if anything failed since open.
  bool close();
  bool isopen() const { return fd_ >= 0; }
  int error() const { return error_; }  // errno of the first failure, or 0

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode) override;

 private:
  bool writeall(const char* s, std::size_t n);

  int fd_ = -1;
  int error_ = 0;
  std::vector<char> buffer_;
};

class FileOut : public std::ostream {
 public:
  FileOut() : std::ostream(&buffer_) {}
  bool open(const std::string& path) { return buffer_.open(path); }
  void adopt(int fd) { buffer_.adopt(fd); }
  bool drain() { return buffer_.drain(); }
  bool close() { return buffer_.close(); }
  int error() const { return buffer_.error(); }

 private:
  FileBuffer buffer_;
};

// What writes a file's contents into a stream: the reason when it fails
// (a stream that failed needs none: the file's error is the reason).
using ContentWriter = std::function<Status(std::ostream&)>;

// Runs `write` into the open file and closes it. The reason of a failure is
// the file's errno when the file failed, else the writer's reason.
Status writeinto(FileOut& file, const ContentWriter& write);

// Creates or truncates `path` and writes it in place. A failure names the
// file: "Cannot create <path>: ..." or "Cannot write <path>: ...".
Status writefile(const std::string& path, const ContentWriter& write);

}  // namespace orvik
