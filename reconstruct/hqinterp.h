// "HQ interp": a full reconstruction of the colour plane from the mosaic by
// directional filtering with an a-posteriori decision (Menon, Andriani and
// Calvagno, "Demosaicing with directional filtering and a posteriori decision",
// IEEE Transactions on Image Processing 16(1), 2007), for users who want the
// quality of today's raw developers rather than the edge-steered passes.
//
// Reads ccdplane only, writes the three channels of every image site of
// rgbplane (0..1023) and nothing else: the spare cells, ratioplane and
// pairplane are left as they are. Samples beyond the image border are the
// mirrored image sites (reconstruct/border.h), so border sites are
// reconstructed from their own surroundings. Works in integers (weights from
// correctly rounded divisions), so the result is the same for any number of
// worker threads and on any processor.
#pragma once

namespace orvik {

// The pass: tiles of the image over `threads` workers (0: the default count).
void hqinterp(int threads = 0);

}  // namespace orvik
