// The artifact reduction: sites at marked edges take the hue of a site behind
// them and keep their own luminance. Works in place on rgbplane in the sweep
// order rows, then columns; the result depends on that order.
#pragma once

namespace orvik {

// The target (tx, ty) takes the proportions of the source at its own
// luminance; nothing happens when the source's luminance is 0. A value above
// 65535 is stored as 65535.
void recolor(int tx, int ty, int sx, int sy);
// recolor of two targets from one source, whose hue is computed once.
void recolor2(int sx, int sy, int t1x, int t1y, int t2x, int t2y);

// The actions of one site in direction d (0 horizontal, 1 vertical), for a
// code of magnitude above 20 (fixstrong) or of 20 or less (fixweak).
void fixstrong(int x, int y, int d);
void fixweak(int x, int y, int d);

// The decision of a site's visit in one direction from the codes at offsets
// -2..2 along it (fixstrong where |c| > 20, else fixweak), before the border
// checks: 0 nothing; 1 or 2 recolor of the site from its lower or higher
// neighbour; 3 or 4 recolor2 of the site and that neighbour from the site
// two steps away on that side; 5 recolor of the lower neighbour from the site
// beyond it.
int edgeaction(int p2, int p1, int c, int n1, int n2);

// The whole pass over the image.
void fixedges();

// How many sites the current edge profile gives an action (the sites the
// pass visits).
int fixedgesactingsites();

}  // namespace orvik
