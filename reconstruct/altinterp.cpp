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
  const int p[4] = {p0, p1, p2, p3};
  const int sum = p0 + p1 + p2 + p3;
  const int m = sum / 4;
  Best3 r;
  int dev = 0;
  for (int i = 0; i < 4; ++i)
    if (std::abs(p[i] - m) > dev) {  // strictly: ties keep the earlier neighbour
      dev = std::abs(p[i] - m);
      r.far = i;
    }
  r.value = (sum - p[r.far]) / 3;
  return r;
}

int wait1of(int p0, int p1, int p2, int p3) {
  const int p[4] = {p0, p1, p2, p3};
  const double e = double((p0 + p1 + p2 + p3) / 4);
  double num = 0, den = 0;
  for (int i = 0; i < 4; ++i) {
    const double d = p[i] - e;
    double w = 1 - d * d / 100000;
    if (w < 0) w = 0.000001;
    num += p[i] * w;
    den += w;
  }
  return int(num / den);  // the weights are positive, so this is never 0 / 0
}

namespace {

// Every sweep here writes only sites of one kind (red and blue, or green) and
// reads only sites of the other, so the order of the sites does not matter:
// the sweeps run down the columns of the column-major planes, split over the
// workers. `rb` picks the red and blue sites (x + y even) or the green ones.
template <class F>
void eachsite(bool rb, F f) {
  parallelfor(0, imgwidth, [&](int first, int last) {
    for (int x = first; x < last; ++x)
      for (int y = (x & 1) ^ (rb ? 0 : 1); y < imgheight; y += 2) f(x, y);
  });
}

std::uint16_t g(int x, int y) { return rgbsample(x, y, greenidx); }

}  // namespace

void simplerb() {
  eachsite(true, [](int x, int y) {
    const int diag = (ccdsample(x - 1, y - 1) + ccdsample(x - 1, y + 1) + ccdsample(x + 1, y - 1) +
                      ccdsample(x + 1, y + 1)) / 4;
    const int direct =
        (ccdsample(x, y - 1) + ccdsample(x, y + 1) + ccdsample(x + 1, y) + ccdsample(x - 1, y)) / 4;
    std::uint16_t* c = rgb(x, y);
    const bool red = (x & 1) == 0;
    c[red ? redidx : blueidx] = ccd(x, y);
    c[red ? blueidx : redidx] = std::uint16_t(diag);
    c[greenidx] = std::uint16_t(direct);
  });
}

void simpleinterp(Platform& p) {
  simplerb();
  eachsite(false, [](int x, int y) {
    std::uint16_t* c = rgb(x, y);
    c[greenidx] = ccd(x, y);
    for (int ch : {blueidx, redidx})
      c[ch] = std::uint16_t((rgbsample(x + 1, y, ch) + rgbsample(x - 1, y, ch) +
                             rgbsample(x, y + 1, ch) + rgbsample(x, y - 1, ch)) / 4);
  });
  p.repaint(Window::display);
}

void dumbblend() {
  eachsite(true, [](int x, int y) {
    rgb(x, y)[greenidx] = std::uint16_t((g(x + 1, y) + g(x - 1, y) + g(x, y - 1) + g(x, y + 1)) / 4);
  });
}

namespace {

Best3 best3store(int x, int y) {
  const Best3 r = best3of(g(x + 1, y), g(x - 1, y), g(x, y - 1), g(x, y + 1));
  rgb(x, y)[greenidx] = std::uint16_t(r.value);
  return r;
}

std::string best3line(const Best3& r) {
  return "val " + std::to_string(r.far) + " " + std::to_string(r.value);
}

}  // namespace

void best3site(Platform& p, int x, int y) {
  const Best3 r = best3store(x, y);
  if (r.value > 1024) p.logappend(best3line(r));
}

void best3sweep(Platform& p) {
  // The values do not depend on the order, the log does: collect the sites
  // that log and append their lines in row order afterwards.
  struct Logged {
    int y, x;
    Best3 r;
  };
  std::vector<Logged> logged;
  std::mutex guard;
  parallelfor(0, imgwidth, [&](int first, int last) {
    std::vector<Logged> mine;
    for (int x = first; x < last; ++x)
      for (int y = x & 1; y < imgheight; y += 2) {
        const Best3 r = best3store(x, y);
        if (r.value > 1024) mine.push_back({y, x, r});
      }
    std::lock_guard<std::mutex> lock(guard);
    logged.insert(logged.end(), mine.begin(), mine.end());
  });
  std::sort(logged.begin(), logged.end(),
            [](const Logged& a, const Logged& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  for (const Logged& l : logged) p.logappend(best3line(l.r));
}

void wait1site(int x, int y) {
  rgb(x, y)[greenidx] = std::uint16_t(wait1of(g(x + 1, y), g(x - 1, y), g(x, y - 1), g(x, y + 1)));
}

void wait1sweep() { eachsite(true, wait1site); }

}  // namespace orvik
