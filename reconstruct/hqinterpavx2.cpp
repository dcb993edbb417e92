// The steps of "HQ interp" in eight-lane AVX2 vector code (the same bits as
// hqinterpbase.cpp: no fused multiply-adds, which would round differently).
// Each step stays a function of its own: inlined into one body, the steps'
// restrict-qualified buffers lose their no-alias promise and the loops
// reload values they already hold (about a tenth slower).
#if defined(__x86_64__) || defined(__i386__)
#define HQTARGET [[gnu::target("avx2"), gnu::noinline]]
#else
#define HQTARGET [[gnu::noinline]]
#endif
#define HQENTRY tileavx2
#include "reconstruct/hqinterpsteps.h"
