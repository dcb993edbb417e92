/*
 * Runs the vector exp and log over about a million arguments and fails if a result lies more than
 * one representable double from the C library's.
 */
#include "colour/rendervector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace orvik {
namespace {

// Neighbouring doubles of one sign have neighbouring bit patterns, so the difference of the
// patterns counts the steps between two results.
std::int64_t ulps(double a, double b) {
  std::int64_t x, y;
  std::memcpy(&x, &a, 8);
  std::memcpy(&y, &b, 8);
  return x > y ? x - y : y - x;
}

TEST(VectorMaths, ExpAndLogWithinOneUlpOfTheCLibrary) {
  if (!vectorpathavailable()) GTEST_SKIP() << "no AVX2";
  // The ranges the curves use: cube roots and cubes of 0.0001..1e5, powers
  // 1/gamma of 1e-3..1e3; and exact cases.
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> args, bases;
  for (int i = 0; i < 1 << 20; ++i) {
    // Even rounds keep the base within 0.0005 of 1, where the log nears 0 and a tiny absolute
    // error is many ulps.
    args.push_back(i % 2 ? (unit(gen) - 0.5) * 60 : (unit(gen) - 0.5) * 1400);
    bases.push_back(i % 2 ? std::exp((unit(gen) - 0.5) * 40) : 1 + (unit(gen) - 0.5) * 1e-3);
  }
  args.insert(args.end(), {0.0, 1.0, -1.0, 1e-300});
  bases.insert(bases.end(), {1.0, 2.0, 0.5, 1e300});
  std::vector<double> e(args.size()), l(bases.size());
  vectorexp(args.data(), e.data(), int(args.size()));
  vectorlog(bases.data(), l.data(), int(bases.size()));
  std::int64_t worstexp = 0, worstlog = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] > -708 && args[i] < 709) worstexp = std::max(worstexp, ulps(e[i], std::exp(args[i])));
    worstlog = std::max(worstlog, ulps(l[i], std::log(bases[i])));
  }
  EXPECT_LE(worstexp, 1);
  EXPECT_LE(worstlog, 1);
  // Four exact cases end each list, so size - 4 is the first of them.
  EXPECT_EQ(e[args.size() - 4], 1.0);  // e^0
  EXPECT_EQ(l[bases.size() - 4], 0.0);  // ln 1
}

}  // namespace
}  // namespace orvik
