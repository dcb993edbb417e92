// Simpler interpolations to compare with the edge-steered passes.
//
// "Simple interp" builds all of rgbplane from ccdplane with plain means of
// four neighbours. "dumb blend", "best3" and "wait1" only recompute the green
// of every red and blue site from the greens of its four direct neighbours in
// rgbplane (right, left, upper, lower, in that order), keeping everything
// else. Neighbours beyond the plane read as reconstruct/border.h says.
#pragma once

#include <cstdint>

#include "image/platform.h"

namespace orvik {

// Per-site rules on the four direct neighbours p0 (right), p1 (left),
// p2 (upper), p3 (lower); usable without a plane.
struct Best3 {
  int far = 0;    // the neighbour left out: the first farthest from the mean
  int value = 0;  // the mean of the other three
};
Best3 best3of(int p0, int p1, int p2, int p3);
// One weighting step around the plain mean, truncated.
int wait1of(int p0, int p1, int p2, int p3);

// "Simple interp", step 1: red and blue sites of rgbplane from ccdplane.
void simplerb();
// simplerb, then the green sites, then a repaint of the display window's
// image (whose content is not changed).
void simpleinterp(Platform& p);

// The greens of every red and blue site: the plain mean ("dumb blend").
void dumbblend();
// best3 at one site, with the log line "val <far> <value>" for a value above 1024.
void best3site(Platform& p, int x, int y);
// best3site at every red and blue site; the log lines come in row order.
void best3sweep(Platform& p);
void wait1site(int x, int y);
void wait1sweep();

// The buttons: each pass, then the RGB preview at step 8.
void Button3Click(Platform& p);  // "Simple interp"
void Button7Click(Platform& p);  // "dumb blend"
void best3Click(Platform& p);    // "best3"
void wait1Click(Platform& p);    // "wait1"

}  // namespace orvik
