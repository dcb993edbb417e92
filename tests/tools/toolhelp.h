// Runs a tool's main in-process with its output captured, or the program
// itself as a child process.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace orvik::tooltest {

struct Run {
  int status;
  std::string out, err;
};

template <class Main>
Run run(Main main, const char* name, std::vector<std::string> args) {
  std::vector<const char*> argv{name};
  for (const auto& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  const int status = main(int(argv.size()), argv.data(), out, err);
  return {status, out.str(), err.str()};
}

// How a child process ended.
struct Child {
  bool exited = false;  // else ended by a signal, or killed for taking too long
  int status = -1;      // the exit status when exited
  int signal = 0;       // the signal that ended it
  bool timedout = false;
  long maxrsskb = 0;    // its peak resident memory
  std::string out, err;
};

struct ChildSetup {
  uid_t uid = 0;  // run as this user when not 0 (the test runs as root)
  gid_t gid = 0;
  std::string dir;  // working folder, when not empty
  double seconds = 60;  // killed after this long
  // Runs in the parent once the child started, with its process id; may
  // return early or keep watching it.
  std::function<void(pid_t)> watch;
};

// Runs `program` with `args` and waits for it, at most setup.seconds.
inline Child spawn(const std::string& program, const std::vector<std::string>& args, const ChildSetup& setup = {}) {
  char outname[] = "/tmp/orvik-child-out-XXXXXX", errname[] = "/tmp/orvik-child-err-XXXXXX";
  const int outfd = ::mkstemp(outname), errfd = ::mkstemp(errname);
  std::vector<const char*> argv{program.c_str()};
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(outfd, 1);
    ::dup2(errfd, 2);
    if (!setup.dir.empty() && ::chdir(setup.dir.c_str()) != 0) ::_exit(125);
    if (setup.uid && (::setgroups(0, nullptr) != 0 || ::setgid(setup.gid) != 0 || ::setuid(setup.uid) != 0)) ::_exit(126);
    ::execv(program.c_str(), const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }
  Child c;
  if (setup.watch) setup.watch(pid);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(setup.seconds);
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline && !c.timedout) {
      c.timedout = true;
      ::kill(pid, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  c.exited = WIFEXITED(status);
  c.status = c.exited ? WEXITSTATUS(status) : -1;
  c.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  c.maxrsskb = usage.ru_maxrss;
  const auto slurp = [](const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  c.out = slurp(outname);
  c.err = slurp(errname);
  ::close(outfd);
  ::close(errfd);
  ::unlink(outname);
  ::unlink(errname);
  return c;
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> r;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) r.push_back(l);
  return r;
}

}  // namespace orvik::tooltest
