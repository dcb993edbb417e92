#include "colour/whitebalance.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "colour/colourmath.h"
#include "colour/render.h"
#include "image/parallel.h"
#include "image/planes.h"

namespace orvik {

namespace {

constexpr int spinmaximum = 1000;  // Spinred and Spinblue

int spinof(double v) {
  if (!(v > 0)) return 0;
  if (v > spinmaximum) return spinmaximum;
  return int(std::nearbyint(v));
}

}  // namespace

SiteRect clipped(const SiteRect& r) {
  const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
  const long x1 = std::min<long>(long(r.x) + std::max(r.width, 0), imgwidth);
  const long y1 = std::min<long>(long(r.y) + std::max(r.height, 0), imgheight);
  if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
  return {x0, y0, int(x1 - x0), int(y1 - y0)};
}

SiteRect clickarea(int x, int y) { return clipped({x - 4, y - 4, 9, 9}); }

std::string describe(const SiteRect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

ChannelMeans areameans(const SiteRect& a) {
  ChannelMeans m;
  if (a.width <= 0 || a.height <= 0) return m;
  // Sums of u16 values over at most 4.1 M sites fit an int64 exactly.
  std::int64_t sums[3] = {0, 0, 0};
  for (int x = a.x; x < a.x + a.width; ++x)
    for (int y = a.y; y < a.y + a.height; ++y) {
      const std::uint16_t* cell = rgb(x, y);
      for (int c = 0; c < 3; ++c) sums[c] += cell[c];
    }
  m.sites = std::int64_t(a.width) * a.height;
  m.red = double(sums[redidx]) / double(m.sites);
  m.green = double(sums[greenidx]) / double(m.sites);
  m.blue = double(sums[blueidx]) / double(m.sites);
  return m;
}

Status gainsformeans(const ChannelMeans& m, int green, BalanceGains& out) {
  if (m.sites <= 0) return Status::failure("the area holds no site of the image");
  const char* zero = m.red == 0 ? "red" : m.green == 0 ? "green" : m.blue == 0 ? "blue" : nullptr;
  if (zero)
    return Status::failure(std::string("the area's ") + zero +
                           " mean is 0: no gains can make it neutral; choose an area with light in every channel");
  out = gainsforlight(m.red, m.green, m.blue, green);
  return Status::success();
}

BalanceGains gainsforlight(double red, double green, double blue, int greenspin) {
  return {spinof(greenspin * green / red), spinof(greenspin * green / blue)};
}

// ---------------------------------------------------------------------------
// Automatic white balance.

namespace {

// The colour plane reduced to means of 4 x 4 sites: the estimators need the
// scene's colours, not its fine detail, and a quarter of a million cells keep
// the whole estimate to a few milliseconds.
constexpr int block = 4;
constexpr int rw = imgwidth / block, rh = imgheight / block;

struct Reduced {
  std::vector<double> v[3];  // indexed by channel index, [y * rw + x]
  std::vector<std::uint8_t> usable;
  std::size_t at(int x, int y) const { return std::size_t(y) * rw + x; }
};

// The level from which a channel counts as clipped: where the channel's
// values pile up just below its largest value (at least 0.1 % of the sites
// in its top 1 %), 95 % of that value; a channel without such a pile has
// not clipped, and leaving its brightest sites out would bias the estimate
// against the channel the light favours.
std::array<double, 3> cliplevels() {
  std::array<std::uint16_t, 3> top{};
  for (std::size_t i = 0; i < planecells; ++i)
    for (int c = 0; c < 3; ++c) top[c] = std::max(top[c], rgbplane[i][c]);
  std::array<std::int64_t, 3> near{};
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) {
      const std::uint16_t* cell = rgb(x, y);
      for (int c = 0; c < 3; ++c) near[c] += cell[c] >= 0.99 * top[c];
    }
  std::array<double, 3> level{};
  for (int c = 0; c < 3; ++c)
    level[c] = near[c] >= std::int64_t(imgwidth) * imgheight / 1000 ? 0.95 * top[c] : 1e9;
  return level;
}

Reduced reduce() {
  Reduced r;
  for (auto& c : r.v) c.assign(std::size_t(rw) * rh, 0.0);
  r.usable.assign(std::size_t(rw) * rh, 0);
  const std::array<double, 3> clip = cliplevels();
  std::vector<std::uint8_t> clipped(std::size_t(rw) * rh, 0);
  parallelfor(0, rw, [&](int first, int last) {
    for (int bx = first; bx < last; ++bx)
      for (int by = 0; by < rh; ++by) {
        std::uint32_t sums[3] = {0, 0, 0};
        bool over = false;
        for (int x = bx * block; x < bx * block + block; ++x)
          for (int y = by * block; y < by * block + block; ++y) {
            const std::uint16_t* cell = rgb(x, y);
            for (int c = 0; c < 3; ++c) {
              sums[c] += cell[c];
              over |= cell[c] >= clip[c];
            }
          }
        const std::size_t i = r.at(bx, by);
        for (int c = 0; c < 3; ++c) r.v[c][i] = sums[c] / double(block * block);
        clipped[i] = over;
      }
  });
  // Clipped sites have lost their colour and the darkest ones are mostly
  // noise and black-level error: both are left out.
  double peak = 0;
  for (std::size_t i = 0; i < clipped.size(); ++i) peak = std::max({peak, r.v[0][i], r.v[1][i], r.v[2][i]});
  const double darklevel = 0.02 * peak;
  for (std::size_t i = 0; i < clipped.size(); ++i) {
    const double brightest = std::max({r.v[0][i], r.v[1][i], r.v[2][i]});
    r.usable[i] = !clipped[i] && brightest >= darklevel && r.v[0][i] > 0 && r.v[1][i] > 0 && r.v[2][i] > 0;
  }
  return r;
}

LightEstimate normalised(double red, double green, double blue) {
  const double sum = red + green + blue;
  if (!(sum > 0)) return {1.0 / 3, 1.0 / 3, 1.0 / 3};
  return {red / sum, green / sum, blue / sum};
}

LightEstimate minkowski(const Reduced& r, double p) {
  double s[3] = {0, 0, 0};
  std::size_t n = 0;
  for (std::size_t i = 0; i < r.usable.size(); ++i) {
    if (!r.usable[i]) continue;
    ++n;
    for (int c = 0; c < 3; ++c) s[c] += std::pow(r.v[c][i], p);
  }
  auto norm = [&](int c) { return std::pow(s[c] / double(n), 1.0 / p); };
  return normalised(norm(redidx), norm(greenidx), norm(blueidx));
}

// A separable Gaussian blur of one reduced channel, edges clamped.
std::vector<double> blurred(const std::vector<double>& in, double sigma) {
  const int radius = std::max(1, int(std::ceil(3 * sigma)));
  std::vector<double> kernel(2 * radius + 1);
  double total = 0;
  for (int k = -radius; k <= radius; ++k) total += kernel[k + radius] = std::exp(-k * k / (2 * sigma * sigma));
  for (double& k : kernel) k /= total;
  std::vector<double> across(in.size()), out(in.size());
  for (int y = 0; y < rh; ++y)
    for (int x = 0; x < rw; ++x) {
      double s = 0;
      for (int k = -radius; k <= radius; ++k) s += kernel[k + radius] * in[std::size_t(y) * rw + std::clamp(x + k, 0, rw - 1)];
      across[std::size_t(y) * rw + x] = s;
    }
  for (int y = 0; y < rh; ++y)
    for (int x = 0; x < rw; ++x) {
      double s = 0;
      for (int k = -radius; k <= radius; ++k) s += kernel[k + radius] * across[std::size_t(std::clamp(y + k, 0, rh - 1)) * rw + x];
      out[std::size_t(y) * rw + x] = s;
    }
  return out;
}

LightEstimate greyedge(const Reduced& r, double p, double sigma) {
  std::vector<double> b[3];
  for (int c = 0; c < 3; ++c) b[c] = blurred(r.v[c], sigma);
  double s[3] = {0, 0, 0};
  std::size_t n = 0;
  for (int y = 1; y + 1 < rh; ++y)
    for (int x = 1; x + 1 < rw; ++x) {
      const std::size_t i = r.at(x, y);
      // An edge next to a clipped or dark cell is not the light's colour.
      if (!r.usable[i] || !r.usable[i - 1] || !r.usable[i + 1] || !r.usable[i - rw] || !r.usable[i + rw]) continue;
      ++n;
      for (int c = 0; c < 3; ++c) {
        const double gx = (b[c][i + 1] - b[c][i - 1]) / 2, gy = (b[c][i + rw] - b[c][i - rw]) / 2;
        s[c] += std::pow(gx * gx + gy * gy, p / 2);
      }
    }
  if (n == 0) return normalised(0, 0, 0);
  auto norm = [&](int c) { return std::pow(s[c] / double(n), 1.0 / p); };
  return normalised(norm(redidx), norm(greenidx), norm(blueidx));
}

// The Laplacian of each channel's logarithm at cell i (signed), false where
// the cell or one of its four neighbours is unusable: an edge next to a
// clipped or dark cell is not the light's colour.
bool loglaplacian(const Reduced& r, const std::vector<double> (&logs)[3], std::size_t i, double (&k)[3]) {
  if (!r.usable[i] || !r.usable[i - 1] || !r.usable[i + 1] || !r.usable[i - rw] || !r.usable[i + rw]) return false;
  for (int c = 0; c < 3; ++c) {
    const std::vector<double>& l = logs[c];
    k[c] = 4 * l[i] - l[i - 1] - l[i + 1] - l[i - rw] - l[i + rw];
  }
  return true;
}

// A cell ranked by how far from grey it looks.
struct Ranked {
  double index;
  std::size_t at;
};

// The `share` greyest of the ranked cells (at least one) moved to the front;
// returns how many.
std::size_t greyest(std::vector<Ranked>& cells, double share) {
  const std::size_t n = std::clamp<std::size_t>(std::size_t(double(cells.size()) * share), 1, cells.size());
  std::nth_element(cells.begin(), cells.begin() + long(n - 1), cells.end(),
                   [](const Ranked& a, const Ranked& b) { return a.index < b.index; });
  return n;
}

// Grey pixels (Yang, Gao and Li, "Efficient Illuminant Estimation for Color
// Constancy Using Grey Pixels", CVPR 2015): the light multiplies every
// channel of a grey surface alike, so there the local contrast of the
// logarithms is the same in all three channels. The cells whose three
// contrasts agree best (the given share of the usable ones with some
// contrast at all) are averaged.
LightEstimate greypixels(const Reduced& r, double sigma, double share) {
  std::vector<double> logs[3];
  for (int c = 0; c < 3; ++c) {
    std::vector<double> b = blurred(r.v[c], sigma);
    for (double& v : b) v = std::log(std::max(v, 1e-3));
    logs[c] = std::move(b);
  }
  std::vector<Ranked> cells;
  for (int y = 1; y + 1 < rh; ++y)
    for (int x = 1; x + 1 < rw; ++x) {
      const std::size_t i = r.at(x, y);
      double k[3];
      if (!loglaplacian(r, logs, i, k)) continue;
      for (double& v : k) v = std::abs(v);
      const double mean = (k[0] + k[1] + k[2]) / 3;
      if (mean < 1e-3) continue;  // flat: says nothing
      const double sd = std::sqrt(((k[0] - mean) * (k[0] - mean) + (k[1] - mean) * (k[1] - mean) +
                                   (k[2] - mean) * (k[2] - mean)) / 3);
      cells.push_back({sd / mean, i});
    }
  if (cells.empty()) return normalised(0, 0, 0);
  const std::size_t n = greyest(cells, share);
  double s[3] = {0, 0, 0};
  for (std::size_t k = 0; k < n; ++k)
    for (int c = 0; c < 3; ++c) {
      // Each cell's colour normalised, so that bright cells do not outvote.
      const std::size_t i = cells[k].at;
      const double sum = r.v[0][i] + r.v[1][i] + r.v[2][i];
      s[c] += r.v[c][i] / sum;
    }
  return normalised(s[redidx], s[greenidx], s[blueidx]);
}

// Grey index (Qian, Kamarainen, Nikkanen and Matas, "On Finding Gray
// Pixels", CVPR 2019): the light adds the same constant to every channel's
// logarithm, so a grey surface's Laplacian of the logs is alike in the three
// channels whatever the light. A cell's greyness is the angle between that
// signed local contrast and (1, 1, 1), averaged over its 3 x 3 neighbours
// (a grey surface is grey over an area, noise is not); cells of almost no
// contrast say nothing and are left out. The greyest `share` of the rest,
// their values summed, give the light.
LightEstimate greyindex(const Reduced& r, double sigma, double share) {
  std::vector<double> logs[3];
  for (int c = 0; c < 3; ++c) {
    std::vector<double> l(r.v[c].size());
    for (std::size_t i = 0; i < l.size(); ++i) l[i] = std::log(std::max(r.v[c][i], 1e-3));
    logs[c] = blurred(l, sigma);
  }
  constexpr double none = -1;  // no greyness: unusable or flat
  std::vector<double> angle(r.usable.size(), none);
  for (int y = 1; y + 1 < rh; ++y)
    for (int x = 1; x + 1 < rw; ++x) {
      const std::size_t i = r.at(x, y);
      double k[3];
      if (!loglaplacian(r, logs, i, k)) continue;
      const double length = std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]);
      if (length < 1e-3) continue;
      angle[i] = std::acos(std::clamp(std::abs(k[0] + k[1] + k[2]) / (length * std::sqrt(3.0)), 0.0, 1.0));
    }
  std::vector<Ranked> cells;
  for (int y = 1; y + 1 < rh; ++y)
    for (int x = 1; x + 1 < rw; ++x) {
      const std::size_t i = r.at(x, y);
      if (angle[i] == none) continue;
      double sum = 0;
      int n = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const double a = angle[i + std::ptrdiff_t(dy) * rw + dx];
          if (a != none) sum += a, ++n;
        }
      cells.push_back({sum / n, i});
    }
  if (cells.empty()) return normalised(0, 0, 0);
  const std::size_t n = greyest(cells, share);
  double s[3] = {0, 0, 0};
  for (std::size_t k = 0; k < n; ++k)
    for (int c = 0; c < 3; ++c) s[c] += r.v[c][cells[k].at];
  return normalised(s[redidx], s[greenidx], s[blueidx]);
}

// The bright and dark pixels' principal direction (Cheng, Prasad and Brown,
// "Illuminant estimation for color constancy: why spatial-domain methods
// work and the role of the color distribution", JOSA A 2014): under one light
// the scene's colours spread along the light's direction, and most clearly
// at the two ends of their projection onto the mean colour. The cells of the
// `share` largest and `share` smallest projections, each scaled to unit
// length, give the light as the first principal component (about the origin).
LightEstimate brightanddark(const Reduced& r, double share) {
  double mean[3] = {0, 0, 0};
  std::size_t n = 0;
  for (std::size_t i = 0; i < r.usable.size(); ++i)
    if (r.usable[i]) {
      ++n;
      for (int c = 0; c < 3; ++c) mean[c] += r.v[c][i];
    }
  if (n == 0) return normalised(0, 0, 0);
  const double length = std::sqrt(mean[0] * mean[0] + mean[1] * mean[1] + mean[2] * mean[2]);
  struct Cell {
    double along;
    std::size_t at;
  };
  std::vector<Cell> cells;
  cells.reserve(n);
  for (std::size_t i = 0; i < r.usable.size(); ++i)
    if (r.usable[i]) cells.push_back({(r.v[0][i] * mean[0] + r.v[1][i] * mean[1] + r.v[2][i] * mean[2]) / length, i});
  const std::size_t k = std::clamp<std::size_t>(std::size_t(double(n) * share), 1, n / 2 + 1);
  auto byalong = [](const Cell& a, const Cell& b) { return a.along < b.along; };
  std::nth_element(cells.begin(), cells.begin() + long(k - 1), cells.end(), byalong);
  std::nth_element(cells.begin() + long(k), cells.end() - long(k), cells.end(), byalong);
  double m[3][3] = {};
  auto add = [&](std::size_t i) {
    const double x[3] = {r.v[0][i], r.v[1][i], r.v[2][i]};
    const double s = 1 / (x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) m[a][b] += x[a] * x[b] * s;
  };
  for (std::size_t j = 0; j < k; ++j) add(cells[j].at);
  for (std::size_t j = cells.size() - k; j < cells.size(); ++j) add(cells[j].at);
  // The largest eigenvector of a positive semi-definite 3 x 3 matrix whose
  // entries are all positive: power iteration from the mean colour.
  double v[3] = {mean[0] / length, mean[1] / length, mean[2] / length};
  for (int it = 0; it < 100; ++it) {
    double w[3];
    for (int a = 0; a < 3; ++a) w[a] = m[a][0] * v[0] + m[a][1] * v[1] + m[a][2] * v[2];
    const double l = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    if (!(l > 0)) break;
    for (int a = 0; a < 3; ++a) v[a] = w[a] / l;
  }
  return normalised(std::max(v[redidx], 1e-6), std::max(v[greenidx], 1e-6), std::max(v[blueidx], 1e-6));
}

// Bright pixels (Joze, Drew, Finlayson and Rey, "The role of bright pixels in
// illumination estimation", CIC 2012): the mean of the brightest `share` of
// the unclipped cells, which lean most towards the light's colour.
LightEstimate brightpixels(const Reduced& r, double share) {
  std::vector<std::pair<double, std::size_t>> cells;
  for (std::size_t i = 0; i < r.usable.size(); ++i)
    if (r.usable[i]) cells.push_back({r.v[0][i] + r.v[1][i] + r.v[2][i], i});
  if (cells.empty()) return normalised(0, 0, 0);
  const std::size_t k = std::clamp<std::size_t>(std::size_t(double(cells.size()) * share), 1, cells.size());
  std::nth_element(cells.begin(), cells.end() - long(k), cells.end());
  double s[3] = {0, 0, 0};
  for (std::size_t j = cells.size() - k; j < cells.size(); ++j)
    for (int c = 0; c < 3; ++c) s[c] += r.v[c][cells[j].second];
  return normalised(s[redidx], s[greenidx], s[blueidx]);
}

// Log-chromaticity of a colour: (ln red/green, ln blue/green).
struct Chroma {
  double u, v;
};
Chroma chroma(const LightEstimate& e) { return {std::log(e.red / e.green), std::log(e.blue / e.green)}; }

// The width of the scene's colours: the diagonal of the ranges between the
// 10 % and 90 % points of the usable cells' log-chromaticities. Percentiles,
// not the extremes, so that a few odd cells do not widen a scene of one hue.
double gamutwidth(const Reduced& r) {
  std::vector<double> u, v;
  for (std::size_t i = 0; i < r.usable.size(); ++i)
    if (r.usable[i]) {
      u.push_back(std::log(r.v[redidx][i] / r.v[greenidx][i]));
      v.push_back(std::log(r.v[blueidx][i] / r.v[greenidx][i]));
    }
  auto range = [](std::vector<double>& x) {
    const std::size_t lo = x.size() / 10, hi = x.size() - 1 - x.size() / 10;
    std::nth_element(x.begin(), x.begin() + long(lo), x.end());
    const double low = x[lo];
    std::nth_element(x.begin(), x.begin() + long(hi), x.end());
    return x[hi] - low;
  };
  const double du = range(u), dv = range(v);
  return std::hypot(du, dv);
}

// 1 at or below `full`, 0 at or above `none` (either way round).
double ramp(double value, double full, double none) {
  if (full == none) return value < full ? 1 : 0;
  return std::clamp((none - value) / (none - full), 0.0, 1.0);
}

}  // namespace

Status autowhitebalance(int red, int green, int blue, AutoBalance& out, const AutoBalanceTuning& t) {
  const Reduced r = reduce();
  const std::size_t usable = std::count(r.usable.begin(), r.usable.end(), 1);
  // A few hundred reduced cells (a few thousand sites) is the least that
  // says anything about the light.
  if (usable < 256)
    return Status::failure("too few sites that are neither clipped nor dark to estimate the light (" +
                           std::to_string(usable * block * block) + ")");
  out.greyworld = minkowski(r, 1);
  out.shadesofgrey = minkowski(r, t.sogpower);
  out.greyedge = greyedge(r, t.gepower, t.gesigma);
  out.greypixels = greypixels(r, t.gpsigma, t.gpshare);
  out.brightanddark = brightanddark(r, t.pcashare);
  out.brightpixels = brightpixels(r, t.brightshare);
  out.greyindex = greyindex(r, t.gisigma, t.gishare);
  const LightEstimate* all[] = {&out.greyworld,     &out.shadesofgrey, &out.greyedge,  &out.greypixels,
                                &out.brightanddark, &out.brightpixels, &out.greyindex};
  auto chosen = [&](unsigned set) {
    std::vector<Chroma> c;
    for (int k = 0; k < 7; ++k)
      if (set >> k & 1) c.push_back(chroma(*all[k]));
    if (c.empty()) c.push_back(chroma(out.greyworld));
    return c;
  };
  // The median, coordinate by coordinate in log-chromaticity, so that one
  // estimator gone astray does not carry it. Measured (wb_run.sh) over
  // every set of the six: shades of grey, grey edge and bright pixels came
  // out best; grey pixels and bright and dark pixels did worst alone.
  const std::vector<Chroma> members = chosen(t.members);
  auto median = [&](double Chroma::*axis) {
    std::vector<double> x;
    for (const Chroma& m : members) x.push_back(m.*axis);
    std::sort(x.begin(), x.end());
    const std::size_t n = x.size();
    return n % 2 ? x[n / 2] : (x[n / 2 - 1] + x[n / 2]) / 2;
  };
  Chroma m{median(&Chroma::u), median(&Chroma::v)};
  const double unit = std::hypot(t.locusnormal[0], t.locusnormal[1]);
  const Chroma normal{t.locusnormal[0] / unit, t.locusnormal[1] / unit}, along{normal.v, -normal.u};
  auto alongof = [&](const Chroma& x) { return along.u * x.u + along.v * x.v; };
  const bool onlocus =
      t.locus && std::abs(normal.u * m.u + normal.v * m.v - t.locusoffset / unit) <= t.locuswidth;
  if (onlocus) {
    const double a = std::clamp(alongof(m), t.locusalong[0], t.locusalong[1]);
    m = {t.locusoffset / unit * normal.u + a * along.u, t.locusoffset / unit * normal.v + a * along.v};
  }
  double square = 0;
  const std::vector<Chroma> disagreeing = chosen(t.disagreeing);
  for (const Chroma& d : disagreeing)
    square += onlocus ? (alongof(d) - alongof(m)) * (alongof(d) - alongof(m))
                      : (d.u - m.u) * (d.u - m.u) + (d.v - m.v) * (d.v - m.v);
  out.spread = std::sqrt(square / double(disagreeing.size()));
  out.expectederror = t.errorfloor + t.errorperspread * out.spread;

  // The prior: a raw sensor's green sites take in the widest part of the
  // spectrum, so under any light red and blue respond less than green, and
  // no light leaves either far below it (tungsten's blue is about 0.4).
  // The box's edges were measured too: 0.95 above, 0.27 below.
  // An estimate outside that box is the scene's colour as much as the
  // light's: it is projected onto the box, and trusted less the farther out.
  const double lo = std::log(t.plausiblelow), hi = std::log(t.plausiblehigh);
  out.outside = onlocus ? 0.0 : std::max({0.0, m.u - hi, lo - m.u, m.v - hi, lo - m.v});
  const Chroma e = onlocus ? m : Chroma{std::clamp(m.u, lo, hi), std::clamp(m.v, lo, hi)};
  out.estimate = normalised(std::exp(e.u), 1, std::exp(e.v));
  // The correction in ln gain from the current spin values. One no larger
  // than its expected error is dropped, and a larger one applied the more
  // fully the larger it is: a small cast is left rather than risk replacing
  // it with the estimate's own error.
  const double targetred = green * out.estimate.green / out.estimate.red;
  const double targetblue = green * out.estimate.green / out.estimate.blue;
  const double cu = red > 0 ? std::log(targetred / red) : 0, cv = blue > 0 ? std::log(targetblue / blue) : 0;
  const double size = std::hypot(cu, cv);
  const double shrink = size > out.expectederror ? 1 - std::pow(out.expectederror / size, t.shrinkpower) : 0;
  out.gamut = gamutwidth(r);
  out.confidence = shrink * ramp(out.outside * (1 + t.implausibleperspread * out.spread), 0, t.implausible) * ramp(out.gamut, t.widegamut, t.narrowgamut);
  // Damped in the logarithm of the gain, from the current value towards the
  // estimate's: a confidence of 0 leaves the gains as they are.
  const double c = out.confidence;
  auto damp = [&](int current, double target) {
    if (current <= 0 || !(target > 0)) return spinof(target);
    return spinof(current * std::pow(target / current, c));
  };
  out.estimated = {spinof(targetred), spinof(targetblue)};
  out.gains = {damp(red, targetred), damp(blue, targetblue)};
  return Status::success();
}

// ---------------------------------------------------------------------------
// Auto levels.

Status autolevels(int red, int green, int blue, LevelValues& out) {
  double gains[3];
  gains[redidx] = red / 100.0;
  gains[greenidx] = green / 100.0;
  gains[blueidx] = blue / 100.0;
  // The largest gained channel of each site, as rgbtoxyz divides it: u16,
  // so 65,536 bins hold every value exactly.
  const int workers = std::max(1, std::min(workerthreads(), 16));
  std::vector<std::vector<std::uint32_t>> parts(workers, std::vector<std::uint32_t>(65536, 0));
  std::atomic<int> nextpart{0};
  parallelfor(
      0, imgwidth,
      [&](int first, int last) {
        std::vector<std::uint32_t>& h = parts[nextpart.fetch_add(1)];
        for (int x = first; x < last; ++x)
          for (int y = 0; y < imgheight; ++y) {
            const std::uint16_t* cell = rgb(x, y);
            std::uint16_t top = 0;
            for (int c = 0; c < 3; ++c) top = std::max(top, gainvalue(cell[c], gains[c]));
            ++h[top];
          }
      },
      workers);
  std::vector<std::uint64_t> hist(65536, 0);
  for (const auto& h : parts)
    for (int v = 0; v < 65536; ++v) hist[v] += h[v];

  const std::uint64_t sites = std::uint64_t(imgwidth) * imgheight;
  auto point = [&](double share) {
    const double wanted = share * double(sites);
    std::uint64_t seen = 0;
    for (int v = 0; v < 65536; ++v)
      if ((seen += hist[v]) >= wanted) return v;
    return 65535;
  };
  out.low = point(levelslowshare);
  out.high = point(levelshighshare);
  if (out.high == 0) return Status::failure("the colour plane is black: every gained value is 0");

  // L* of a grey whose channels are `low` with the white level at `high`,
  // through the renderer's own input stage and Lab conversion.
  const double linear = inputstage(std::uint16_t(std::min(out.low, 65535)), out.high);
  ColourRegisters c;
  xyzsums(c, linear, linear, linear);
  xyztolab(c, 0);
  const double black = std::clamp(std::nearbyint(10.24 * c.lstar), 0.0, 1023.0);
  out.black = int(black);
  out.white = out.high + out.black;
  // Spinwhite ends at 1024. The high point keeps its place (no more than
  // 0.1 % clipped) while there is room, and the black level gives way.
  if (out.white > 1024) {
    out.white = 1024;
    out.black = std::max(0, 1024 - out.high);
  }
  return Status::success();
}

}  // namespace orvik
