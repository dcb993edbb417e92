// The steps of "HQ interp" in eight-lane AVX2 vector code (the same bits as
// hqinterpbase.cpp: no fused multiply-adds, which would round differently).
#if defined(__x86_64__) || defined(__i386__)
#define HQTARGET [[gnu::target("avx2")]]
#else
#define HQTARGET
#endif
#define HQENTRY tileavx2
#include "reconstruct/hqinterpsteps.h"
