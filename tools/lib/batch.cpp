#include "tools/lib/batch.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <ostream>
#include <thread>
#include <vector>

namespace orvik::tools {

namespace {

namespace fs = std::filesystem;

// The cores this process may run on (taskset narrows them).
int usablecores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

struct Worker {
  pid_t pid = -1;
  int tochild = -1, records = -1, messages = -1;
  std::string recordbuffer, messagebuffer;
  long file = -1;  // the input it works on, or -1
};

bool writeall(int fd, const std::string& data) {
  for (std::size_t at = 0; at < data.size();) {
    const ssize_t n = ::write(fd, data.data() + at, data.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += std::size_t(n);
  }
  return true;
}

void closefd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Starts the tool as a worker; false when it cannot be started.
bool spawn(const DevelopOptions& o, const std::vector<std::string>& args, Worker& w) {
  int in[2], rec[2], msg[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return false;
  if (::pipe2(rec, O_CLOEXEC) != 0) {
    ::close(in[0]), ::close(in[1]);
    return false;
  }
  if (::pipe2(msg, O_CLOEXEC) != 0) {
    ::close(in[0]), ::close(in[1]), ::close(rec[0]), ::close(rec[1]);
    return false;
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // dup2 clears close-on-exec on the copies; every other pipe end closes.
    ::dup2(in[0], 0);
    ::dup2(rec[1], 1);
    ::dup2(msg[1], 2);
    ::execv(o.self.c_str(), argv.data());
    const char text[] = "orvik-develop: cannot start a worker process\n";
    (void)!::write(2, text, sizeof text - 1);
    ::_exit(127);
  }
  ::close(in[0]), ::close(rec[1]), ::close(msg[1]);
  if (pid < 0) {
    ::close(in[1]), ::close(rec[0]), ::close(msg[0]);
    return false;
  }
  w = Worker{};
  w.pid = pid;
  w.tochild = in[1];
  w.records = rec[0];
  w.messages = msg[0];
  return true;
}

// Reads what is there; false at the end of the stream.
bool drain(int fd, std::string& buffer) {
  char chunk[65536];
  const ssize_t n = ::read(fd, chunk, sizeof chunk);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) return false;
  buffer.append(chunk, std::size_t(n));
  return true;
}

std::string endedwhy(pid_t pid) {
  int status = 0;
  if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) return "the worker process was lost";
  if (WIFSIGNALED(status)) return std::string("the worker process ended by signal ") + std::to_string(WTERMSIG(status));
  return "the worker process ended with status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

std::string clocktime(double seconds) {
  const long s = std::max(0L, long(std::lround(seconds)));
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

int developbatch(const DevelopOptions& o, std::ostream& out, std::ostream& err) {
  const std::size_t total = o.inputs.size();
  const int slots = int(std::min<std::size_t>(std::size_t(o.processes), total));
  std::vector<std::string> args{"orvik-develop", "--worker"};
  args.insert(args.end(), o.passon.begin(), o.passon.end());
  // Each worker's passes share the cores with the other workers'.
  if (o.threads == 0) args.push_back("--threads=" + std::to_string(std::max(1, usablecores() / slots)));
  // A worker that ends early must not end the run with it.
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old);

  const auto start = std::chrono::steady_clock::now();
  std::size_t done = 0, failed = 0;
  bool lineopen = false;
  auto endprogress = [&] {
    if (lineopen) err << "\r\033[K" << std::flush;
    lineopen = false;
  };
  auto line = [&](const std::string& text) {
    endprogress();
    err << text << "\n" << std::flush;
  };
  auto finished = [&](std::size_t k, const std::string* target, const std::string& why) {
    ++done;
    if (target) {
      endprogress();
      listwritten(o, out, *target);
    } else {
      ++failed;
      line("orvik-develop: " + o.inputs[k] + ": " + why);
    }
    if (o.quiet) return;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string text = "[" + std::to_string(done) + "/" + std::to_string(total) + "] " + o.inputs[k];
    if (o.terminal) {
      if (done < total) text += "  ETA " + clocktime(elapsed / double(done) * double(total - done));
      err << "\r\033[K" << text << std::flush;
      lineopen = true;
    } else {
      err << text << "\n" << std::flush;
    }
  };

  // Two inputs with one output: as in a plain run, the later one is refused
  // (here before either is developed, as both would run at once).
  std::deque<std::size_t> queue;
  std::map<std::string, std::size_t> targets;
  for (std::size_t k = 0; k < total; ++k) {
    const std::string target = outputpath(o, o.inputs[k]);
    std::error_code ec;
    if (!targets.emplace(fs::weakly_canonical(target, ec).string(), k).second)
      finished(k, nullptr, "\"" + target + "\" was written for an earlier file of this run");
    else
      queue.push_back(k);
  }

  // A worker's messages, whole lines at a time (all that is left at its end).
  auto passlines = [&](Worker& w, bool all) {
    for (std::size_t nl; (nl = w.messagebuffer.find('\n')) != std::string::npos;) {
      line(w.messagebuffer.substr(0, nl));
      w.messagebuffer.erase(0, nl + 1);
    }
    if (all && !w.messagebuffer.empty()) line(w.messagebuffer);
    if (all) w.messagebuffer.clear();
  };

  std::vector<Worker> workers(static_cast<std::size_t>(slots));
  auto give = [&](Worker& w) {
    while (!queue.empty()) {
      if (w.pid < 0 && !spawn(o, args, w)) return false;
      const std::size_t k = queue.front();
      if (!writeall(w.tochild, o.inputs[k] + std::string(1, '\0'))) return false;
      queue.pop_front();
      w.file = long(k);
      return true;
    }
    closefd(w.tochild);  // nothing left: the worker ends after its file
    return true;
  };
  for (Worker& w : workers)
    if (!give(w)) {
      line("orvik-develop: cannot start a worker process: " + std::string(std::strerror(errno)));
      break;
    }

  for (;;) {
    std::vector<pollfd> fds;
    std::vector<std::pair<Worker*, bool>> owners;  // bool: the records pipe
    for (Worker& w : workers) {
      if (w.records >= 0) fds.push_back({w.records, POLLIN, 0}), owners.push_back({&w, true});
      if (w.messages >= 0) fds.push_back({w.messages, POLLIN, 0}), owners.push_back({&w, false});
    }
    if (fds.empty()) break;
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Worker& w = *owners[i].first;
      if (!owners[i].second) {
        const bool open = drain(w.messages, w.messagebuffer);
        passlines(w, !open);
        if (!open) closefd(w.messages);
        continue;
      }
      const bool open = drain(w.records, w.recordbuffer);
      for (std::size_t end; (end = w.recordbuffer.find('\0')) != std::string::npos;) {
        const std::string record = w.recordbuffer.substr(0, end);
        w.recordbuffer.erase(0, end + 1);
        if (w.file < 0) continue;
        const std::size_t k = std::size_t(w.file);
        w.file = -1;
        const std::string text = record.substr(1);
        finished(k, record[0] == '0' ? &text : nullptr, text);
        if (!give(w)) {
          line("orvik-develop: cannot hand a file to a worker process");
          closefd(w.tochild);
        }
      }
      if (!open) {
        // The worker has ended: at the end of its files, or early. A file it
        // held is reported; the files left go to a new worker in its slot.
        closefd(w.records);
        closefd(w.tochild);
        const std::string why = endedwhy(w.pid);
        // Its last words, before a new worker takes the slot.
        while (w.messages >= 0 && drain(w.messages, w.messagebuffer)) {
        }
        passlines(w, true);
        closefd(w.messages);
        w.pid = -1;
        if (w.file >= 0) {
          finished(std::size_t(w.file), nullptr, why);
          w.file = -1;
        }
        if (!queue.empty() && !give(w)) line("orvik-develop: cannot start a worker process");
      }
    }
  }
  for (Worker& w : workers) {
    closefd(w.tochild);
    if (w.pid > 0) endedwhy(w.pid);
  }
  // Files never handed out (no worker could be started).
  while (!queue.empty()) {
    finished(queue.front(), nullptr, "no worker process could take it");
    queue.pop_front();
  }
  endprogress();
  ::sigaction(SIGPIPE, &old, nullptr);
  if (failed && total > 1)
    line("orvik-develop: " + std::to_string(failed) + " of " + std::to_string(total) + " files failed");
  return failed ? 1 : 0;
}

}  // namespace orvik::tools
