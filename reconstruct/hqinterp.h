// "HQ interp": a full reconstruction of the colour plane from the mosaic, for
// users who want the quality of today's raw developers rather than the
// edge-steered passes. Green comes from directional estimates fused by
// linear minimum mean square-error estimation (Zhang and Wu, "Color
// demosaicking via directional linear minimum mean square-error estimation",
// IEEE Transactions on Image Processing 14(12), 2005), on the directional
// filters of Menon, Andriani and Calvagno (IEEE TIP 16(1), 2007); red and
// blue follow green's detail only as far as their own samples show they do,
// and across strong steps of green by their neighbours' slope against green;
// last, a median of the colour differences over five sites (Freeman, 1988)
// removes isolated colour errors.
// The steps and which published idea each follows: reconstruct/hqinterpsteps.h.
//
// Reads ccdplane only, writes the three channels of every image site of
// rgbplane (0..1023) and nothing else: the spare cells, ratioplane and
// pairplane are left as they are. Samples beyond the image border are the
// mirrored image sites (reconstruct/border.h), so border sites are
// reconstructed from their own surroundings. The result is the same for any
// number of worker threads and on any processor.
#pragma once

#include "image/isa.h"

namespace orvik {

// The pass: tiles of the image over `threads` workers (0: the default count).
// `code` (image/isa.h) picks the build of the steps: the one for this
// processor, or baseline or avx2 (tests compare them; the steps have no plain
// form of their own).
void hqinterp(int threads = 0, Isa code = Isa::automatic);

}  // namespace orvik
