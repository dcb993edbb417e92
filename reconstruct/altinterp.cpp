#include "reconstruct/altinterp.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "image/parallel.h"
#include "image/planes.h"
#include "reconstruct/border.h"

namespace orvik {

Best3 best3of(int p0, int p1, int p2, int p3) {
  const int sum = p0 + p1 + p2 + p3;
  const int m = sum / 4;
  // The first neighbour farthest from the mean: strictly farther replaces, so
  // ties keep the earlier one. Selected with masks rather than branches: on
  // noisy images the farthest neighbour is unpredictable.
  Best3 r;
  int dev = std::abs(p0 - m), drop = p0;
  auto consider = [&](int i, int pi) {
    const int d = std::abs(pi - m);
    const int take = -int(d > dev);  // all ones where pi is strictly farther
    r.far = (r.far & ~take) | (i & take);
    drop = (drop & ~take) | (pi & take);
    dev = (dev & ~take) | (d & take);
  };
  consider(1, p1);
  consider(2, p2);
  consider(3, p3);
  r.value = (sum - drop) / 3;
  return r;
}

int wait1of(int p0, int p1, int p2, int p3) {
  const double e = double((p0 + p1 + p2 + p3) / 4);
  auto weight = [e](int p) {
    const double d = p - e;
    const double w = 1 - d * d / 100000;
    return w < 0 ? 0.000001 : w;
  };
  const double w0 = weight(p0), w1 = weight(p1), w2 = weight(p2), w3 = weight(p3);
  // Summed in neighbour order; the weights are positive, so never 0 / 0.
  const double num = ((p0 * w0 + p1 * w1) + p2 * w2) + p3 * w3;
  const double den = ((w0 + w1) + w2) + w3;
  return int(num / den);
}

namespace {

// Cell readers. In columns 1..2375 every cell these passes read lies in the
// plane (a read above row 0 being the previous column's spare-row cell), so
// they read it straight; only column 0 reaches beyond the plane (column -1 and
// the cell above (0, 0)), and reads there go through the border stand-ins.
struct Direct {
  std::uint16_t c(int x, int y) const { return ccdplane[cellindex(x, y)]; }
  std::uint16_t v(int x, int y, int ch) const { return rgbplane[cellindex(x, y)][ch]; }
};
struct Border {
  std::uint16_t c(int x, int y) const { return ccdsample(x, y); }
  std::uint16_t v(int x, int y, int ch) const { return rgbsample(x, y, ch); }
};

// Every sweep here writes only sites of one kind (red and blue, or green) and
// reads only sites of the other, so the order of the sites does not matter:
// the sweeps run down the columns of the column-major planes, split over the
// workers. `rb` picks the red and blue sites (x + y even) or the green ones;
// f(reader, x, y) handles one site.
template <class F>
void eachsite(bool rb, F f) {
  parallelfor(0, imgwidth, [&](int first, int last) {
    for (int x = first; x < last; ++x) {
      const int y0 = (x & 1) ^ (rb ? 0 : 1);
      if (x == 0)
        for (int y = y0; y < imgheight; y += 2) f(Border{}, x, y);
      else
        for (int y = y0; y < imgheight; y += 2) f(Direct{}, x, y);
    }
  });
}

// The four direct greens, right, left, upper, lower.
template <class R>
void greens(R r, int x, int y, int p[4]) {
  p[0] = r.v(x + 1, y, greenidx);
  p[1] = r.v(x - 1, y, greenidx);
  p[2] = r.v(x, y - 1, greenidx);
  p[3] = r.v(x, y + 1, greenidx);
}

// Flattened: with the reads and the rule inlined, best3 on a noisy plane took
// about half the time on one thread (37 -> 19 ms in bench/experimental_bench).
template <class R>
[[gnu::flatten]] Best3 best3store(R r, int x, int y) {
  int p[4];
  greens(r, x, y, p);
  const Best3 b = best3of(p[0], p[1], p[2], p[3]);
  rgb(x, y)[greenidx] = std::uint16_t(b.value);
  return b;
}

template <class R>
[[gnu::flatten]] void wait1store(R r, int x, int y) {
  int p[4];
  greens(r, x, y, p);
  rgb(x, y)[greenidx] = std::uint16_t(wait1of(p[0], p[1], p[2], p[3]));
}

std::string best3line(const Best3& b) {
  return "val " + std::to_string(b.far) + " " + std::to_string(b.value);
}

}  // namespace

void simplerb() {
  eachsite(true, [](auto r, int x, int y) {
    const int diag = (r.c(x - 1, y - 1) + r.c(x - 1, y + 1) + r.c(x + 1, y - 1) + r.c(x + 1, y + 1)) / 4;
    const int direct = (r.c(x, y - 1) + r.c(x, y + 1) + r.c(x + 1, y) + r.c(x - 1, y)) / 4;
    std::uint16_t* c = rgb(x, y);
    const bool red = (x & 1) == 0;
    c[red ? redidx : blueidx] = ccd(x, y);
    c[red ? blueidx : redidx] = std::uint16_t(diag);
    c[greenidx] = std::uint16_t(direct);
  });
}

void simpleinterpplanes() {
  simplerb();
  eachsite(false, [](auto r, int x, int y) {
    auto mean = [&](int ch) {
      return std::uint16_t((r.v(x + 1, y, ch) + r.v(x - 1, y, ch) + r.v(x, y + 1, ch) + r.v(x, y - 1, ch)) / 4);
    };
    std::uint16_t* c = rgb(x, y);
    c[greenidx] = ccd(x, y);
    c[blueidx] = mean(blueidx);
    c[redidx] = mean(redidx);
  });
}

void dumbblend() {
  eachsite(true, [](auto r, int x, int y) {
    int p[4];
    greens(r, x, y, p);
    rgb(x, y)[greenidx] = std::uint16_t((p[0] + p[1] + p[2] + p[3]) / 4);
  });
}

std::optional<std::string> best3siteline(int x, int y) {
  const Best3 b = best3store(Border{}, x, y);
  if (b.value > 1024) return best3line(b);
  return std::nullopt;
}

std::vector<std::string> best3sweeplines() {
  // The values do not depend on the order, the log does: collect the sites
  // that log and append their lines in row order afterwards.
  struct Logged {
    int y, x;
    Best3 b;
  };
  std::vector<Logged> logged;
  std::mutex guard;
  parallelfor(0, imgwidth, [&](int first, int last) {
    std::vector<Logged> mine;
    for (int x = first; x < last; ++x)
      for (int y = x & 1; y < imgheight; y += 2) {
        const Best3 b = x == 0 ? best3store(Border{}, x, y) : best3store(Direct{}, x, y);
        if (b.value > 1024) mine.push_back({y, x, b});
      }
    std::lock_guard<std::mutex> lock(guard);
    logged.insert(logged.end(), mine.begin(), mine.end());
  });
  std::sort(logged.begin(), logged.end(),
            [](const Logged& a, const Logged& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  std::vector<std::string> lines;
  lines.reserve(logged.size());
  for (const Logged& l : logged) lines.push_back(best3line(l.b));
  return lines;
}

void wait1site(int x, int y) { wait1store(Border{}, x, y); }

void wait1sweep() {
  eachsite(true, [](auto r, int x, int y) { wait1store(r, x, y); });
}

}  // namespace orvik
