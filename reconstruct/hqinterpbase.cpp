// The steps of "HQ interp" for any x86-64 processor (each a function of its
// own, as in hqinterpavx2.cpp).
#define HQTARGET [[gnu::noinline]]
#define HQENTRY tilebase
#include "reconstruct/hqinterpsteps.h"
