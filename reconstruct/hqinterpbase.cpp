// The steps of "HQ interp" for any x86-64 processor.
#define HQTARGET
#define HQENTRY tilebase
#include "reconstruct/hqinterpsteps.h"
