#include "image/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace orvik {

namespace {

std::atomic<unsigned> serial{0};

std::string folderof(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Removes the temporary file unless it was renamed, also when the writer throws.
struct Temporary {
  std::string name;
  bool keep = false;
  ~Temporary() {
    if (!name.empty() && !keep) ::unlink(name.c_str());
  }
};

void replaceall(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
}

}  // namespace

bool fileexists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

Status replacefile(const std::string& path, const std::function<Status(const std::string&)>& write) {
  const std::string folder = folderof(path);
  Temporary temp;
  int fd = -1;
  // A short name of our own, so a long final name cannot make it too long.
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    const std::string name = (folder == "/" ? "" : folder) + "/.orvik-" + std::to_string(::getpid()) + "-" +
                             std::to_string(serial++) + ".part";
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) temp.name = name;
    else if (errno != EEXIST) break;
  }
  if (fd < 0) return Status::failure("Cannot create " + path + ": " + std::strerror(errno));
  struct stat old;
  if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
  ::close(fd);

  Status s = write(temp.name);
  if (!s) {
    replaceall(s.message, temp.name, path);
    return s;
  }
  if (::rename(temp.name.c_str(), path.c_str()) != 0)
    return Status::failure("Cannot save " + path + ": " + std::strerror(errno));
  temp.keep = true;
  return s;
}

}  // namespace orvik
