#include "peers.h"

#include <algorithm>
#include <cmath>

#include "image/planes.h"
#include "reconstruct/border.h"

namespace peers {
namespace {

using orvik::imgheight;
using orvik::imgwidth;

// A plane of doubles, [y][x], read with the image border mirrored.
struct Plane {
  std::vector<double> v = std::vector<double>(std::size_t(imgwidth) * imgheight);
  double& at(int x, int y) { return v[std::size_t(y) * imgwidth + x]; }
  double operator()(int x, int y) const {
    return v[std::size_t(orvik::mirrorrow(y)) * imgwidth + orvik::mirrorcol(x)];
  }
};

enum Colour { red, green, blue };

Colour colourat(int x, int y) {
  if ((x & 1) == 0 && (y & 1) == 0) return red;
  if ((x & 1) && (y & 1)) return blue;
  return green;
}

Plane mosaicplane() {
  Plane m;
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) m.at(x, y) = orvik::ccd(x, y);
  return m;
}

// The colour a row (dx = 1) or column (dy = 1) lacks at (x, y), from the
// filter [-1 2 2 2 -1] / 4 over the mosaic along that line (both papers).
double directional(const Plane& m, int x, int y, int dx, int dy) {
  return (2 * (m(x - dx, y - dy) + m(x, y) + m(x + dx, y + dy)) - m(x - 2 * dx, y - 2 * dy) -
          m(x + 2 * dx, y + 2 * dy)) /
         4;
}

std::uint16_t store(double v) { return std::uint16_t(std::clamp(std::nearbyint(v), 0.0, 1023.0)); }

Result pack(const Plane& r, const Plane& g, const Plane& b) {
  Result out(std::size_t(imgwidth) * imgheight * 3);
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) {
      std::uint16_t* p = &out[(std::size_t(y) * imgwidth + x) * 3];
      p[0] = store(b(x, y));
      p[1] = store(g(x, y));
      p[2] = store(r(x, y));
    }
  return out;
}

// Red and blue from green and the sensor's red and blue, by colour
// differences: at a blue (red) site the mean of the four diagonal red
// (blue) differences from green, then at green sites the mean of the four
// axial ones. This is the last step of Zhang and Wu.
void bilineardifferences(const Plane& m, const Plane& g, Plane& r, Plane& b) {
  Plane dr, db;  // red - green, blue - green where known
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) {
      const Colour c = colourat(x, y);
      dr.at(x, y) = c == red ? m(x, y) - g(x, y) : 0;
      db.at(x, y) = c == blue ? m(x, y) - g(x, y) : 0;
    }
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) {
      const Colour c = colourat(x, y);
      Plane& d = c == blue ? dr : db;
      if (c == green) continue;
      d.at(x, y) = (d(x - 1, y - 1) + d(x + 1, y - 1) + d(x - 1, y + 1) + d(x + 1, y + 1)) / 4;
    }
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) {
      if (colourat(x, y) != green) continue;
      dr.at(x, y) = (dr(x - 1, y) + dr(x + 1, y) + dr(x, y - 1) + dr(x, y + 1)) / 4;
      db.at(x, y) = (db(x - 1, y) + db(x + 1, y) + db(x, y - 1) + db(x, y + 1)) / 4;
    }
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) {
      r.at(x, y) = g(x, y) + dr(x, y);
      b.at(x, y) = g(x, y) + db(x, y);
    }
}

}  // namespace

Result dlmmse() {
  const Plane m = mosaicplane();
  // The noisy directional observations of green minus the other colour of
  // the line, at every site.
  Plane dh, dv;
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) {
      const double eh = directional(m, x, y, 1, 0), ev = directional(m, x, y, 0, 1);
      const bool isgreen = colourat(x, y) == green;
      dh.at(x, y) = isgreen ? m(x, y) - eh : eh - m(x, y);
      dv.at(x, y) = isgreen ? m(x, y) - ev : ev - m(x, y);
    }
  // Their low-pass versions: a 9-tap Gaussian of standard deviation 2 along
  // the same line.
  double gauss[9], total = 0;
  for (int k = -4; k <= 4; ++k) total += gauss[k + 4] = std::exp(-k * k / 8.0);
  for (double& w : gauss) w /= total;
  Plane sh, sv;
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) {
      double h = 0, v = 0;
      for (int k = -4; k <= 4; ++k) h += gauss[k + 4] * dh(x + k, y), v += gauss[k + 4] * dv(x, y + k);
      sh.at(x, y) = h;
      sv.at(x, y) = v;
    }
  // At red and blue sites, the LMMSE estimate of each direction's difference
  // from the mean and variance of the low-pass signal and the variance of
  // the noise over a window of nine sites along it, and the two fused in
  // inverse proportion to their error variances.
  Plane g;
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) {
      if (colourat(x, y) == green) {
        g.at(x, y) = m(x, y);
        continue;
      }
      double estimate[2], error[2];
      for (int d = 0; d < 2; ++d) {
        const Plane& s = d == 0 ? sh : sv;
        const Plane& n = d == 0 ? dh : dv;
        const int dx = d == 0 ? 1 : 0, dy = 1 - dx;
        double mean = 0;
        for (int k = -4; k <= 4; ++k) mean += s(x + k * dx, y + k * dy);
        mean /= 9;
        double signal = 0, noise = 0;
        for (int k = -4; k <= 4; ++k) {
          const double a = s(x + k * dx, y + k * dy) - mean;
          const double b = n(x + k * dx, y + k * dy) - s(x + k * dx, y + k * dy);
          signal += a * a, noise += b * b;
        }
        signal = signal / 9 + 1e-10, noise = noise / 9 + 1e-10;
        estimate[d] = mean + signal / (signal + noise) * (n(x, y) - mean);
        error[d] = signal - signal * signal / (signal + noise) + 1e-10;
      }
      const double delta =
          (error[1] * estimate[0] + error[0] * estimate[1]) / (error[0] + error[1]);
      g.at(x, y) = m(x, y) + delta;
    }
  Plane r, b;
  bilineardifferences(m, g, r, b);
  return pack(r, g, b);
}

Result menon() {
  const Plane m = mosaicplane();
  Plane gh, gv, ch, cv;
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) {
      const bool isgreen = colourat(x, y) == green;
      gh.at(x, y) = isgreen ? m(x, y) : directional(m, x, y, 1, 0);
      gv.at(x, y) = isgreen ? m(x, y) : directional(m, x, y, 0, 1);
      ch.at(x, y) = m(x, y) - gh(x, y);  // 0 at green sites
      cv.at(x, y) = m(x, y) - gv(x, y);
    }
  // Gradients of the colour differences between sites two apart, summed
  // over the paper's 5 x 5 window; green from the direction with the smaller
  // sum.
  Plane d1h, d1v;
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) {
      d1h.at(x, y) = std::abs(ch(x, y) - ch(x + 2, y));
      d1v.at(x, y) = std::abs(cv(x, y) - cv(x, y + 2));
    }
  Plane g;
  std::vector<char> horizontal(std::size_t(imgwidth) * imgheight);
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) {
      const double sh = 3 * (d1h(x, y) + d1h(x - 2, y)) + d1h(x, y - 2) + d1h(x - 2, y - 2) +
                        d1h(x, y + 2) + d1h(x - 2, y + 2) + d1h(x - 1, y - 1) + d1h(x - 1, y + 1);
      const double sv = 3 * (d1v(x, y) + d1v(x, y - 2)) + d1v(x - 2, y) + d1v(x - 2, y - 2) +
                        d1v(x + 2, y) + d1v(x + 2, y - 2) + d1v(x - 1, y - 1) + d1v(x + 1, y - 1);
      const bool h = sv >= sh;
      horizontal[std::size_t(y) * imgwidth + x] = h;
      g.at(x, y) = h ? gh(x, y) : gv(x, y);
    }
  // Red and blue at green sites: green plus the mean difference of the two
  // neighbours of that colour (along the row or the column).
  Plane r, b;
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) {
      const Colour c = colourat(x, y);
      r.at(x, y) = c == red ? m(x, y) : 0;
      b.at(x, y) = c == blue ? m(x, y) : 0;
      if (c != green) continue;
      const double dxdiff = (m(x - 1, y) - g(x - 1, y) + m(x + 1, y) - g(x + 1, y)) / 2;
      const double dydiff = (m(x, y - 1) - g(x, y - 1) + m(x, y + 1) - g(x, y + 1)) / 2;
      const bool redrow = (y & 1) == 0;
      r.at(x, y) = g(x, y) + (redrow ? dxdiff : dydiff);
      b.at(x, y) = g(x, y) + (redrow ? dydiff : dxdiff);
    }
  // The opposite colour at red and blue sites: the sensor's colour plus the
  // mean difference (opposite - own) of the two neighbours along the decided
  // direction.
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) {
      const Colour c = colourat(x, y);
      if (c == green) continue;
      Plane& want = c == red ? b : r;
      const Plane& own = c == red ? r : b;
      const bool h = horizontal[std::size_t(y) * imgwidth + x];
      const int dx = h ? 1 : 0, dy = 1 - dx;
      want.at(x, y) = m(x, y) + (want(x - dx, y - dy) - own(x - dx, y - dy) + want(x + dx, y + dy) -
                                 own(x + dx, y + dy)) /
                                    2;
    }
  return pack(r, g, b);
}

}  // namespace peers

