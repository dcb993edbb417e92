// Highway (portable SIMD with run-time dispatch) against the GCC vector
// extensions of reconstruct/vectors.h (target_clones) on one kernel: the edge
// profile's one-division line measure at every refined site of the built-in
// chart, both directions, from the sensor plane as doubles. Both write the
// code where a line is strong and a mark elsewhere (126 where the lane lies
// near a half, which the pass recomputes in scalar code); the benchmark
// checks that they agree.
//   flock /tmp/orvik-bench.lock taskset -c 9 build/bench/simd_bench
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "bench/simd_bench.cpp"
#include <hwy/foreach_target.h>  // re-includes this file once per target
#include <hwy/highway.h>

#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace orvikbench::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Column x's codes for rows 3..1725 in direction dir, from the column-major
// plane p (1729 doubles a column).
void hwycolumn(const double* p, int x, int dir, std::int16_t* out) {
  const hn::ScalableTag<double> d;
  const hn::Rebind<std::int32_t, decltype(d)> d32;
  const hn::Rebind<std::int16_t, decltype(d)> d16;
  const int n = int(hn::Lanes(d));
  const std::ptrdiff_t step = dir == 0 ? 1729 : 1;
  const double* c = p + std::ptrdiff_t(x) * 1729;
  const auto limit = hn::Set(d, 200.0), zero = hn::Zero(d);
  for (int y = 3; y + n - 1 <= 1725; y += n) {
    const auto vm2 = hn::LoadU(d, c - 2 * step + y), vm1 = hn::LoadU(d, c - step + y), v0 = hn::LoadU(d, c + y);
    const auto v1 = hn::LoadU(d, c + step + y), v2 = hn::LoadU(d, c + 2 * step + y);
    const auto m2 = v1 + (vm1 + vm1), sl2 = v0 + (vm2 + vm2), sr2 = v0 + (v2 + v2);
    const auto matters = hn::And(hn::Gt(m2, limit), hn::Or(hn::Gt(sl2, limit), hn::Gt(sr2, limit)));
    auto codes = hn::Set(d, 127.0);
    if (!hn::AllFalse(d, matters)) {
      const auto num = (v1 - vm1) * ((vm2 - v0) * sr2 - (v0 - v2) * sl2);
      const auto den = (m2 * sl2) * sr2;
      auto q = (num / den) * hn::Set(d, 800.0);
      q = hn::IfThenElse(hn::Gt(q, hn::Set(d, 100.0)), hn::Set(d, 100.0), q);
      q = hn::IfThenElse(hn::Lt(q, hn::Set(d, -100.0)), hn::Set(d, -100.0), q);
      const auto r = hn::Round(q), off = q - r;
      const auto inside = hn::And(hn::Le(off, hn::Set(d, 0.5 - 1.0 / (1 << 30))),
                                  hn::Ge(off, hn::Set(d, 1.0 / (1 << 30) - 0.5)));
      const auto near = hn::AndNot(inside, matters);
      const auto side = hn::IfThenElse(hn::Gt(r, zero), sl2, sr2);
      const auto strong = hn::And(hn::AndNot(near, matters), hn::Gt(side, limit));
      codes = hn::IfThenElse(strong, r, hn::IfThenElse(near, hn::Set(d, 126.0), codes));
    }
    hn::StoreU(hn::DemoteTo(d16, hn::DemoteTo(d32, codes)), d16, out + y);
  }
}

void hwyplane(const double* p, std::int16_t* out) {
  for (int x = 3; x <= 2373; ++x)
    for (int dir = 0; dir < 2; ++dir) hwycolumn(p, x, dir, out + (std::ptrdiff_t(x) * 2 + dir) * 1728);
}

}  // namespace orvikbench::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "reconstruct/vectors.h"
#include "tools/lib/chart.h"

namespace orvikbench {
HWY_EXPORT(hwyplane);

using namespace orvik;

ORVIK_VECTOR_CLONES void extcolumn(const double* p, int x, int dir, std::int16_t* out) {
  const std::ptrdiff_t step = dir == 0 ? 1729 : 1;
  const double* c = p + std::ptrdiff_t(x) * 1729;
  const v4d limit = splat(200);
  for (int y = 3; y + 3 <= 1725; y += 4) {
    const v4d vm2 = at(c - 2 * step + y), vm1 = at(c - step + y), v0 = at(c + y), v1 = at(c + step + y),
              v2 = at(c + 2 * step + y);
    const v4d m2 = v1 + (vm1 + vm1), sl2 = v0 + (vm2 + vm2), sr2 = v0 + (v2 + v2);
    const v4l matters = (m2 > limit) & ((sl2 > limit) | (sr2 > limit));
    v4d codes = splat(127);
    if (anylane(matters)) {
      const v4d num = (v1 - vm1) * ((vm2 - v0) * sr2 - (v0 - v2) * sl2);
      const v4d den = (m2 * sl2) * sr2;
      const v4d q = clamp4((num / den) * splat(800), -100, 100);
      const v4d r = roundeven4(q), off = q - r;
      const v4l near = matters & ~((off <= splat(0.5 - 1.0 / (1 << 30))) & (off >= splat(1.0 / (1 << 30) - 0.5)));
      const v4l strong = matters & ~near & ((r > splat(0) ? sl2 : sr2) > limit);
      codes = strong != 0 ? r : near != 0 ? splat(126) : codes;
    }
    store16bits4(out + y, codes);
  }
}

void extplane(const double* p, std::int16_t* out) {
  for (int x = 3; x <= 2373; ++x)
    for (int dir = 0; dir < 2; ++dir) extcolumn(p, x, dir, out + (std::ptrdiff_t(x) * 2 + dir) * 1728);
}

// The built-in chart, column-major as the planes are, as doubles.
const std::vector<double>& chartplane() {
  static const std::vector<double> plane = [] {
    const std::vector<std::uint16_t> chart = tools::makechart();
    std::vector<double> p(std::size_t(2377) * 1729, 0.0);
    for (int y = 0; y < 1728; ++y)
      for (int x = 0; x < 2376; ++x) p[std::size_t(x) * 1729 + y] = chart[std::size_t(y) * 2376 + x];
    return p;
  }();
  return plane;
}

// Rows 3..1725 of every column; each kernel leaves the rest untouched.
std::vector<std::int16_t> codes(void (*plane)(const double*, std::int16_t*)) {
  std::vector<std::int16_t> out(std::size_t(2376) * 2 * 1728, 0);
  plane(chartplane().data(), out.data());
  return out;
}

void BM_VectorExtensions(benchmark::State& state) {
  std::vector<std::int16_t> out(std::size_t(2376) * 2 * 1728);
  for (auto _ : state) extplane(chartplane().data(), out.data());
}

void BM_Highway(benchmark::State& state) {
  if (codes(HWY_DYNAMIC_DISPATCH(hwyplane)) != codes(extplane)) {
    state.SkipWithError("the two kernels disagree");
    return;
  }
  std::vector<std::int16_t> out(std::size_t(2376) * 2 * 1728);
  for (auto _ : state) HWY_DYNAMIC_DISPATCH(hwyplane)(chartplane().data(), out.data());
}

BENCHMARK(BM_VectorExtensions)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Highway)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace orvikbench

BENCHMARK_MAIN();

#endif  // HWY_ONCE
