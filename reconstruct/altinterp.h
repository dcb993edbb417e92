// Simpler interpolations to compare with the edge-steered passes.
//
// "Simple interp" builds all of rgbplane from ccdplane with plain means of
// four neighbours. "dumb blend", "best3" and "wait1" only recompute the green
// of every red and blue site from the greens of its four direct neighbours in
// rgbplane (right, left, upper, lower, in that order), keeping everything
// else. Neighbours beyond the plane read as reconstruct/border.h says.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
// simplerb, then the green sites.
void simpleinterpplanes();

// The greens of every red and blue site: the plain mean ("dumb blend").
void dumbblend();
// best3 at one site; for a value above 1024 the log line "val <far> <value>".
std::optional<std::string> best3siteline(int x, int y);
// best3 at every red and blue site; the log lines in row order.
std::vector<std::string> best3sweeplines();
void wait1site(int x, int y);
void wait1sweep();

}  // namespace orvik
