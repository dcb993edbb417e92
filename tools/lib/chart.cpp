#include "tools/lib/chart.h"

#include <algorithm>
#include <cmath>

namespace orvik::tools {
namespace {

// The default development's settings that the chart is made for.
constexpr double gains[3] = {1.3, 0.9, 1.0};
constexpr double white = 700 - 10;
constexpr double blackl = 10 / 10.24;  // L* units
constexpr double sata = 2.0, satb = 1.0;
constexpr double gamma = 1.5;
constexpr double knee = 0.03928;

// The input side's matrix from linear RGB to XYZ (0..1 scale).
constexpr double tox[3][3] = {{0.4124, 0.3576, 0.1805}, {0.2126, 0.7152, 0.0722}, {0.0193, 0.1192, 0.9505}};
// The output side's matrix from XYZ to linear RGB.
constexpr double torgb[3][3] = {{3.241, -1.5374, -0.4986}, {-0.9692, 1.876, 0.0416}, {0.0556, -0.204, 1.057}};
constexpr double wx = 0.95047, wy = 1.0, wz = 1.08883;

struct Vec {
  double v[3];
};

Vec invertapply(const double m[3][3], Vec b) {
  // Cramer's rule: small and exact enough for a 3 x 3 matrix.
  const auto det = [](const double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  const double d = det(m);
  Vec r{};
  for (int c = 0; c < 3; ++c) {
    double t[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) t[i][j] = j == c ? b.v[i] : m[i][j];
    r.v[c] = det(t) / d;
  }
  return r;
}

double f(double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; }
double finv(double u) { return u * u * u > 0.008856 ? u * u * u : (u - 16.0 / 116) / 7.787; }

// Display value 0..1 back to the linear value the output curve encodes.
double decodeoutput(double d) {
  const double gamlin = knee / std::pow((knee + 0.055) / 1.055, gamma);
  return d <= gamlin * knee ? d / gamlin : std::pow((d + 0.055) / 1.055, gamma);
}

// The linear value back to the ratio the input side linearises.
double encodeinput(double lin) {
  return lin > 0.0893649 ? 1.055 * lin - 0.055 : lin * 0.43955;
}

std::uint32_t hash(std::uint32_t x, std::uint32_t y) {
  std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 13;
  return h;
}

constexpr int width = 2376, height = 1728;

}  // namespace

SensorColour sensorfor(double red, double green, double blue) {
  Vec lin{{decodeoutput(red / 255), decodeoutput(green / 255), decodeoutput(blue / 255)}};
  // What the output side must receive, as Lab, with the saturation and black
  // level that the development applies taken back out.
  const Vec xyz = invertapply(torgb, lin);
  const double fx = f(xyz.v[0] / wx), fy = f(xyz.v[1] / wy), fz = f(xyz.v[2] / wz);
  const double L = 116 * fy - 16 + blackl;
  const double a = (fx - fy) * 500 / sata, b = (fy - fz) * 200 / satb;
  const double gy = (L + 16) / 116;
  const Vec in{{wx * finv(a / 500 + gy), wy * finv(gy), wz * finv(gy - b / 200)}};
  const Vec rgb = invertapply(tox, in);
  double out[3];
  for (int c = 0; c < 3; ++c) {
    const double ratio = encodeinput(std::max(rgb.v[c], 0.0));
    out[c] = std::min(chartblack + ratio * white / gains[c], 1023.0);
  }
  return {out[0], out[1], out[2]};
}

const std::vector<ChartPatch>& chartpatches() {
  // Six by four patches of familiar colours: skin, sky, foliage, primaries,
  // secondaries and a row of greys.
  static const std::vector<ChartPatch> patches = [] {
    const std::uint8_t colours[24][3] = {
        {115, 82, 68},   {194, 150, 130}, {98, 122, 157},  {87, 108, 67},   {133, 128, 177}, {103, 189, 170},
        {214, 126, 44},  {80, 91, 166},   {193, 90, 99},   {94, 60, 108},   {157, 188, 64},  {224, 163, 46},
        {56, 61, 150},   {70, 148, 73},   {175, 54, 60},   {231, 199, 31},  {187, 86, 149},  {8, 133, 161},
        {243, 243, 242}, {200, 200, 200}, {160, 160, 160}, {122, 122, 121}, {85, 85, 85},    {52, 52, 52}};
    std::vector<ChartPatch> p;
    for (int k = 0; k < 24; ++k)
      p.push_back({40 + (k % 6) * 170, 40 + (k / 6) * 170, 150, 150, colours[k][0], colours[k][1], colours[k][2]});
    return p;
  }();
  return patches;
}

namespace {

constexpr double background = 118;  // display grey around everything
constexpr double dark = 25, bright = 235;

// The scene at one site: a display grey level, or a patch (index >= 0).
struct Paint {
  int patch = -1;
  double grey = background;
};

Paint scene(int x, int y) {
  Paint p;
  if (y < chartdarkrows) {
    p.grey = -1;  // the covered sensor rows: black level alone
    return p;
  }
  const auto& patches = chartpatches();
  for (int k = 0; k < int(patches.size()); ++k) {
    const ChartPatch& c = patches[k];
    if (x >= c.left && x < c.left + c.width && y >= c.top && y < c.top + c.height) {
      p.patch = k;
      return p;
    }
  }
  // Edges: vertical, horizontal, a 45-degree diagonal and an edge slanted
  // by about 5 degrees.
  if (x >= 1100 && x < 1560 && y >= 40 && y < 250) p.grey = x < 1330 ? dark : bright;
  else if (x >= 1100 && x < 1560 && y >= 270 && y < 480) p.grey = y < 375 ? bright : dark;
  else if (x >= 1100 && x < 1330 && y >= 500 && y < 700) p.grey = (x - 1100) > (y - 500) ? bright : dark;
  else if (x >= 1340 && x < 1560 && y >= 500 && y < 700) p.grey = (x - 1450) * 11.43 > (y - 600) ? bright : dark;
  // Stripes of periods 2, 3, 4 and 6, vertical above, horizontal below.
  else if (x >= 1620 && x < 2330 && y >= 40 && y < 700) {
    const int block = (x - 1620) / 180;
    if ((x - 1620) % 180 < 170) {
      static constexpr int periods[4] = {2, 3, 4, 6};
      const int period = periods[block];
      const int along = y < 360 ? x - 1620 : y - 380;
      if (y < 360 || y >= 380) p.grey = (along % period) * 2 < period ? bright : dark;
    }
  }
  // A zone plate whose rings reach the sampling limit at its rim.
  else if (const double dx = x - 1818.5, dy = y - 1130.5, r2 = dx * dx + dy * dy; r2 < 360.0 * 360.0) {
    const double pi = 3.14159265358979323846;
    p.grey = dark + (bright - dark) * (0.5 + 0.5 * std::cos(pi * r2 / (2 * 360.0)));
  }
  // The dark corner: light falls away towards the lower left, with dim
  // patches along its floor.
  else if (x >= 40 && x < 1240 && y >= 760 && y < 1500) {
    const double u = (x - 40) / 1200.0, v = (1500 - y) / 740.0;
    p.grey = background * std::min(1.0, std::hypot(u, v) / 1.2);
    if (y >= 1380 && y < 1480 && x >= 80 && x < 1160 && (x - 80) % 180 < 140) {
      static constexpr double dim[6] = {3, 6, 10, 15, 22, 32};
      p.grey = dim[(x - 80) / 180];
    }
  }
  // Grey ramp: smooth above, 16 steps below.
  else if (x >= 40 && x < 2336 && y >= 1540 && y < 1610) p.grey = 255.0 * (x - 40) / 2295.0;
  else if (x >= 40 && x < 2336 && y >= 1620 && y < 1690) p.grey = 17.0 * std::floor(16.0 * (x - 40) / 2296.0);
  return p;
}

}  // namespace

std::vector<std::uint16_t> makechart() {
  // Greys by table (1/16 display steps), patches once each: the colour
  // arithmetic is far too slow to run per site.
  std::vector<SensorColour> greys(256 * 16 + 1);
  for (std::size_t k = 0; k < greys.size(); ++k) greys[k] = sensorfor(k / 16.0, k / 16.0, k / 16.0);
  std::vector<SensorColour> patchcolours;
  for (const ChartPatch& c : chartpatches()) patchcolours.push_back(sensorfor(c.red, c.green, c.blue));

  std::vector<std::uint16_t> mosaic(std::size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Paint p = scene(x, y);
      double v;
      const int channel = (x % 2 == 0 && y % 2 == 0) ? 0 : (x % 2 == 1 && y % 2 == 1) ? 2 : 1;
      if (p.patch >= 0) {
        const SensorColour& s = patchcolours[p.patch];
        v = channel == 0 ? s.red : channel == 1 ? s.green : s.blue;
      } else if (p.grey < 0) {
        v = chartblack;
      } else {
        const SensorColour& s = greys[std::size_t(std::lround(std::clamp(p.grey, 0.0, 255.0) * 16))];
        v = channel == 0 ? s.red : channel == 1 ? s.green : s.blue;
      }
      // A little fixed noise, -1, 0 or +1, as a real sensor never reads flat.
      const int noise = int(hash(x, y) % 3) - 1;
      mosaic[std::size_t(y) * width + x] = std::uint16_t(std::clamp(std::nearbyint(v) + noise, 0.0, 1023.0));
    }
  }
  return mosaic;
}

}  // namespace orvik::tools
