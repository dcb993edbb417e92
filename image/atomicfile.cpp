#include "image/atomicfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace orvik {

namespace {

std::atomic<unsigned> serial{0};

// The temporaries being written, where a signal handler can find them: fixed
// storage, claimed and released with atomics, read without locks or memory
// allocation. A name too long for a slot is not tracked (it could not be
// opened either: the system's limit is 4096 bytes).
struct Slot {
  std::atomic<int> state{0};  // 0 free, 1 being filled, 2 holds a live name
  char name[4096];
};
std::array<Slot, 8> live;

// Removes the temporary file unless it was published, also when the writer
// throws; while it exists, a signal handler can remove it too.
class Temporary {
 public:
  ~Temporary() { drop(); }
  // Takes `candidate` as the name before the file is made, so that no moment
  // exists in which the file is there and a signal would not find it.
  void track(const std::string& candidate) {
    drop();
    name_ = candidate;
    if (candidate.size() >= sizeof live[0].name) return;
    for (std::size_t k = 0; k < live.size(); ++k) {
      int expected = 0;
      if (!live[k].state.compare_exchange_strong(expected, 1)) continue;
      std::memcpy(live[k].name, candidate.c_str(), candidate.size() + 1);
      live[k].state.store(2);
      slot_ = int(k);
      return;
    }
  }
  // The file is gone or published: nothing left to remove.
  void forget() {
    if (slot_ >= 0) live[std::size_t(slot_)].state.store(0);
    slot_ = -1;
    name_.clear();
  }
  void drop() {
    if (!name_.empty()) ::unlink(name_.c_str());
    forget();
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  int slot_ = -1;
};

void onsignal(int sig) {
  const int saved = errno;
  for (Slot& s : live)
    if (s.state.load() == 2) ::unlink(s.name);
  errno = saved;
  // SA_RESETHAND put back the default action: the signal, pending until
  // this handler returns, then ends the process.
  ::raise(sig);
}

std::string describe(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
  if (S_ISFIFO(mode)) return "a FIFO, not a regular file";
  if (S_ISSOCK(mode)) return "a socket, not a regular file";
  return "not a regular file";
}

// Publishes `temp` as `file` only while nothing stands under that name.
int publishnew(const std::string& temp, const std::string& file) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // A file system without that rename: a hard link cannot replace either.
  if (::link(temp.c_str(), file.c_str()) == 0) return ::unlink(temp.c_str()), 0;
  if (errno != EPERM && errno != EOPNOTSUPP) return errno;
  // Nor hard links (FAT): claim the name, then rename over the claim.
  const int claim = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (claim < 0) return errno;
  ::close(claim);
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    const int e = errno;
    ::unlink(file.c_str());
    return e;
  }
  return 0;
}

}  // namespace

std::string folderof(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool fileexists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

Status checktarget(const std::string& path, std::string& file) {
  std::string at = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0) {
      // Nothing there: a new file (a missing folder shows when it is made).
      if (hop == 0) {
        file = at;
        return Status::success();
      }
      return (errno == ENOENT ? Status::failure("it is a link to nothing") : Status::failed(errno)).cannot("replace", path);
    }
    if (S_ISREG(st.st_mode)) {
      file = at;
      return Status::success();
    }
    if (!S_ISLNK(st.st_mode))
      return Status::failure((hop == 0 ? "it is " : "it links to ") + describe(st.st_mode)).cannot("replace", path);
    std::string target(std::size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    if (n < 0) return Status::failed(errno).cannot("replace", path);
    target.resize(std::size_t(n));
    // A relative link is relative to its own folder.
    if (target.empty() || target[0] != '/') {
      const std::string folder = folderof(at);
      target = (at.find('/') == std::string::npos ? "" : folder == "/" ? "/" : folder + "/") + target;
    }
    at = target;
  }
  return Status::failed(ELOOP).cannot("replace", path);
}

Status replacefile(const std::string& path, const ContentWriter& write, const Publish& how) {
  std::string file;
  if (Status s = checktarget(path, file); !s) return s;
  const std::string folder = folderof(file);
  Temporary temp;
  int fd = -1;
  // A short name of our own, so a long final name cannot make it too long.
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp.track((folder == "/" ? "" : folder) + "/.orvik-" + std::to_string(::getpid()) + "-" +
               std::to_string(serial++) + ".part");
    fd = ::open(temp.name().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int e = errno;
      temp.forget();  // not ours: never remove it
      if (e != EEXIST) {
        errno = e;
        break;
      }
    }
  }
  if (fd < 0) return Status::failed(errno).cannot("create", path);

  FileOut out;
  out.adopt(fd);
  if (Status s = writeinto(out, write); !s) return s.cannot("write", path);
  // The replaced file's mode only now: a read-only one would have kept the
  // data out.
  struct stat old;
  if (::stat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::chmod(temp.name().c_str(), old.st_mode & 07777);
  if (how.beforepublish) how.beforepublish();
  const int e = how.replace ? (::rename(temp.name().c_str(), file.c_str()) == 0 ? 0 : errno)
                            : publishnew(temp.name(), file);
  if (e) return Status::failed(e).cannot("save", path);
  temp.forget();
  return Status::success();
}

bool taken(const Status& s) { return !s.ok && s.what == "save" && s.error == EEXIST; }

int removeleftovers(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (const dirent* e = ::readdir(dir)) {
    unsigned long pid = 0, n = 0;
    int end = 0;
    if (std::strncmp(e->d_name, ".orvik-", 7) != 0 || e->d_name[7] < '0' || e->d_name[7] > '9' ||
        std::sscanf(e->d_name, ".orvik-%lu-%lu.part%n", &pid, &n, &end) != 2 || end == 0 || e->d_name[end] != '\0')
      continue;
    if (pid == 0 || pid == static_cast<unsigned long>(::getpid())) continue;
    if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;  // still running (or not ours to ask)
    if (::unlinkat(::dirfd(dir), e->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

void removetemporariesonsignals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;  // nohup stays in force
    struct sigaction act {};
    act.sa_handler = onsignal;
    act.sa_flags = SA_RESETHAND;
    sigemptyset(&act.sa_mask);
    ::sigaction(sig, &act, nullptr);
  }
}

}  // namespace orvik
