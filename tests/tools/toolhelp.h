// Runs a tool's main in-process with its output captured.
#pragma once

#include <sstream>
#include <string>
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

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> r;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) r.push_back(l);
  return r;
}

}  // namespace orvik::tooltest
