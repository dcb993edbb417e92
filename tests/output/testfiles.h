// Where the output tests write their files, and reading them back.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace orvik::testing {

// A folder under ORVIK_TEST_TMP (or the system's temporary folder), created
// if missing. Tests name it after themselves: ctest runs them as parallel
// processes.
inline std::filesystem::path testdir(const std::string& name) {
  const char* env = std::getenv("ORVIK_TEST_TMP");
  const std::filesystem::path dir =
      std::filesystem::path(env ? env : (std::filesystem::temp_directory_path() / "orvik-test").string()) / name;
  std::filesystem::create_directories(dir);
  return dir;
}

inline std::string readall(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace orvik::testing
