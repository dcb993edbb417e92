#include "reconstruct/rbinterp.h"

#include <cmath>
#include <cstdlib>

#include "image/parallel.h"
#include "image/planes.h"
#include "reconstruct/border.h"

namespace orvik {

namespace {

// Stencil access. Inside: every cell the stencil touches lies in the plane, so
// it is read directly. Border: any cell may lie beyond it (border.h).
struct Inside {
  static int s(int x, int y) { return ccdplane[cellindex(x, y)]; }
  static int c(int x, int y, int d) { return pairplane[cellindex(x, y)][d]; }
};
struct Border {
  static int s(int x, int y) { return ccdsample(x, y); }
  static int c(int x, int y, int d) { return codesample(x, y, d); }
};

// The side factors of the site's own codes.
struct Sides {
  double left, right, upper, lower;
};
template <class A>
Sides sides(int x, int y) {
  const int h = A::c(x, y, 0), v = A::c(x, y, 1);
  return {(h + 100) / 100.0, (100 - h) / 100.0, (v + 100) / 100.0, (100 - v) / 100.0};
}

// A far weight: base factors, attenuated by the two codes between the centre
// and the sample; never below 0.
double farweight(double along, double across, int c1, int c2) {
  const double w = ((along * 0.125) * across) * (1 - std::abs(c1 + c2) / 100.0);
  return w < 0 ? 0.0 : w;
}

std::int32_t roundsample(double v) { return std::int32_t(std::nearbyint(v)); }

template <class A>
std::int32_t diagonal(int x, int y) {
  const Sides f = sides<A>(x, y);
  const double t1 = double(A::s(x - 1, y - 1)) * f.left * f.upper;
  const double t2 = double(A::s(x + 1, y + 1)) * f.right * f.lower;
  const double t3 = double(A::s(x + 1, y - 1)) * f.right * f.upper;
  const double t4 = double(A::s(x - 1, y + 1)) * f.left * f.lower;
  return roundsample((((t1 + t2) + t3) + t4) / 4);
}

template <class A>
std::int32_t horizontal(int x, int y) {
  const Sides f = sides<A>(x, y);
  const double w1 = f.left * 0.25, w2 = f.right * 0.25;
  const double w3 = farweight(f.right, f.lower, A::c(x, y + 1, 1), A::c(x + 1, y + 1, 1));
  const double w4 = farweight(f.right, f.upper, A::c(x, y - 1, 1), A::c(x + 1, y - 1, 1));
  const double w5 = farweight(f.left, f.lower, A::c(x, y + 1, 1), A::c(x - 1, y + 1, 1));
  const double w6 = farweight(f.left, f.upper, A::c(x, y - 1, 1), A::c(x - 1, y - 1, 1));
  const double num = A::s(x - 1, y) * w1 + A::s(x + 1, y) * w2 + A::s(x + 1, y + 2) * w3 +
                     A::s(x + 1, y - 2) * w4 + A::s(x - 1, y + 2) * w5 + A::s(x - 1, y - 2) * w6;
  const double den = w6 + w4 + w1 + w2 + w5 + w3;
  return roundsample(num / den);
}

template <class A>
std::int32_t vertical(int x, int y) {
  const Sides f = sides<A>(x, y);
  const double w1 = f.upper * 0.25, w2 = f.lower * 0.25;
  const double w3 = farweight(f.upper, f.right, A::c(x + 1, y, 0), A::c(x + 1, y - 1, 0));
  const double w4 = farweight(f.upper, f.left, A::c(x - 1, y, 0), A::c(x - 1, y - 1, 0));
  const double w5 = farweight(f.lower, f.right, A::c(x + 1, y, 0), A::c(x + 1, y + 1, 0));
  const double w6 = farweight(f.lower, f.left, A::c(x - 1, y, 0), A::c(x - 1, y + 1, 0));
  const double num = A::s(x, y - 1) * w1 + A::s(x, y + 1) * w2 + A::s(x + 2, y + 1) * w5 +
                     A::s(x + 2, y - 1) * w3 + A::s(x - 2, y + 1) * w6 + A::s(x - 2, y - 1) * w4;
  const double den = w6 + w4 + w1 + w2 + w5 + w3;
  return roundsample(num / den);
}

template <class A>
void fillsite(int x, int y) {
  std::uint16_t* cell = rgb(x, y);
  std::int32_t red, blue;
  if (((x + y) & 1) == 0) {
    const std::int32_t own = A::s(x, y), other = diagonal<A>(x, y);
    red = x & 1 ? other : own;
    blue = x & 1 ? own : other;
  } else if ((y & 1) == 0) {
    red = horizontal<A>(x, y);
    blue = vertical<A>(x, y);
  } else {
    red = vertical<A>(x, y);
    blue = horizontal<A>(x, y);
  }
  cell[redidx] = std::uint16_t(red);
  cell[blueidx] = std::uint16_t(blue);
  double* r = ratio(x, y);
  siteratios(cell[redidx], cell[greenidx], cell[blueidx], r[0], r[1]);
}

}  // namespace

std::int32_t diagonalestimate(int x, int y) { return diagonal<Border>(x, y); }
std::int32_t interph(int x, int y) { return horizontal<Border>(x, y); }
std::int32_t interpv(int x, int y) { return vertical<Border>(x, y); }

void siteratios(int red, int green, int blue, double& redratio, double& blueratio) {
  if (green == 0) {
    redratio = blueratio = -1.0;
    return;
  }
  redratio = double(red) / green;
  blueratio = double(blue) / green;
}

// Reads ccdplane, pairplane and the site's own green, writes only red, blue
// and the ratios: the sweep runs down the columns on all workers. Stencils
// reach two cells out, so only sites within two of the image border take the
// border reads.
void rbinterp() {
  parallelfor(0, imgwidth, [](int first, int last) {
    for (int x = first; x < last; ++x) {
      if (x < 2 || x > imgwidth - 2) {
        for (int y = 0; y < imgheight; ++y) fillsite<Border>(x, y);
        continue;
      }
      fillsite<Border>(x, 0);
      fillsite<Border>(x, 1);
      for (int y = 2; y < imgheight - 1; ++y) fillsite<Inside>(x, y);
      fillsite<Border>(x, imgheight - 1);
    }
  });
}

}  // namespace orvik
