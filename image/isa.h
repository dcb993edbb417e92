// Which build of a pass's sweep runs. The fast passes are compiled for the
// baseline instruction set and for AVX2 and chosen at run time; tests and
// benchmarks name a build to compare it with the plain rules. Every build of
// a pass gives the same bytes.
#pragma once

namespace orvik {

// automatic: the fastest this processor runs (each pass says which);
// plain: the rules site by site, where a pass has that form (the others run
// their baseline build); baseline: the vector build for any processor;
// avx2: the build for AVX2, which may also fuse multiplies and adds (exact
// where a pass does so). A pass asked for avx2 where it does not run takes
// its baseline build.
enum class Isa { automatic, plain, baseline, avx2 };

// Whether this processor runs `isa`'s build: the avx2 build needs AVX2 and
// FMA (every processor with AVX2 so far has both), asked once of the
// processor; the others run everywhere.
inline bool isaruns(Isa isa) {
#if defined(__x86_64__)
  static const bool avx2 = [] {
    __builtin_cpu_init();  // also safe before the static constructors have run
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  }();
  return isa != Isa::avx2 || avx2;
#else
  return isa != Isa::avx2;
#endif
}

// The build to run for a choice: automatic takes avx2 where it runs, else
// `otherwise`; avx2 where it does not run takes baseline.
inline Isa isafor(Isa choice, Isa otherwise = Isa::baseline) {
  if (choice == Isa::automatic) return isaruns(Isa::avx2) ? Isa::avx2 : otherwise;
  return isaruns(choice) ? choice : Isa::baseline;
}

inline const char* isaname(Isa isa) {
  switch (isa) {
    case Isa::automatic: return "automatic";
    case Isa::plain: return "plain";
    case Isa::baseline: return "baseline";
    case Isa::avx2: return "avx2";
  }
  return "?";
}

}  // namespace orvik
