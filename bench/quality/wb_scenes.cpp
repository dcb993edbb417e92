#include "bench/quality/wb_scenes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>

namespace wbscenes {

namespace {

// Every spectrum on one grid: 380 to 780 nm in steps of 5.
constexpr int bands = 81;
constexpr double first = 380, step = 5;
using Spectrum = std::array<double, bands>;
double wavelength(int i) { return first + step * i; }

// The data sets of a CGATS spectral file, resampled onto the grid (linear
// interpolation; outside the file's range its end values).
bool readspectra(const std::string& path, std::vector<Spectrum>& out, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path + " (apt-get install colord-data)";
    return false;
  }
  double start = 0, end = 0;
  int count = 0;
  std::string line;
  bool data = false;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "SPECTRAL_START_NM") words >> start;
    else if (key == "SPECTRAL_END_NM") words >> end;
    else if (key == "SPECTRAL_BANDS") words >> count;
    else if (key == "BEGIN_DATA") data = true;
    else if (key == "END_DATA") data = false;
    else if (data && !key.empty()) {
      std::vector<double> v;
      std::istringstream values(line);
      std::string word;
      while (values >> word) {
        char* rest = nullptr;
        const double x = std::strtod(word.c_str(), &rest);
        if (rest != word.c_str()) v.push_back(x);  // a sample name is skipped
      }
      if (count < 2 || int(v.size()) != count || !(end > start)) {
        error = path + ": a data set does not match its header";
        return false;
      }
      Spectrum s;
      const double spacing = (end - start) / (count - 1);
      for (int i = 0; i < bands; ++i) {
        const double at = std::clamp((wavelength(i) - start) / spacing, 0.0, double(count - 1));
        const int k = std::min(int(at), count - 2);
        s[i] = v[k] + (v[k + 1] - v[k]) * (at - k);
      }
      out.push_back(s);
    }
  }
  if (out.empty()) error = path + ": no data";
  return !out.empty();
}

// CIE daylight of correlated colour temperature t from the basis S0, S1, S2.
Spectrum daylight(const std::vector<Spectrum>& basis, double t) {
  const double x = t <= 7000 ? -4.6070e9 / (t * t * t) + 2.9678e6 / (t * t) + 0.09911e3 / t + 0.244063
                             : -2.0064e9 / (t * t * t) + 1.9018e6 / (t * t) + 0.24748e3 / t + 0.237040;
  const double y = -3 * x * x + 2.870 * x - 0.275;
  const double m = 0.0241 + 0.2562 * x - 0.7341 * y;
  const double m1 = (-1.3515 - 1.7703 * x + 5.9114 * y) / m, m2 = (0.0300 - 31.4424 * x + 30.0717 * y) / m;
  Spectrum s;
  for (int i = 0; i < bands; ++i) s[i] = basis[0][i] + m1 * basis[1][i] + m2 * basis[2][i];
  return s;
}

struct Sensor {
  double peak, width;
};
const Sensor sensor[3] = {{600, 32}, {530, 42}, {460, 34}};  // red, green, blue

using Rgb = std::array<double, 3>;  // red, green, blue

Rgb rawresponse(const Spectrum& light, const Spectrum& reflectance) {
  Rgb r{};
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < bands; ++i) {
      const double d = (wavelength(i) - sensor[c].peak) / sensor[c].width;
      r[c] += light[i] * reflectance[i] * std::exp(-d * d / 2);
    }
  return r;
}

std::vector<Spectrum> surfaces;  // the test colour samples, then three neutrals
std::vector<Spectrum> lightspectra;
std::vector<Light> lightlist;
Rgb channelscale{};
constexpr int chromatic = 15;  // test colour samples 1 to 15

Spectrum flat(double v) {
  Spectrum s;
  s.fill(v);
  return s;
}

Rgb response(int light, const Spectrum& reflectance) {
  Rgb r = rawresponse(lightspectra[light], reflectance);
  for (int c = 0; c < 3; ++c) r[c] *= channelscale[c];
  return r;
}

// The scenes, in pairs of one kind so that each half of the list has every
// kind: five kinds, and the one-colour scenes cycle through these samples:
// 10 (yellow), 14 (leaf green), 9 (red), 12 (blue), 11 (green), 13 (skin),
// 3 (yellow green), 5 (blue green).
int kindnumber(int n) { return n / 2 % 5; }
const int onecolour[] = {10, 14, 9, 12, 11, 13, 3, 5};
int onecolourof(int n) { return onecolour[(n / 10 * 2 + n % 2) % 8]; }

}  // namespace

bool load(const std::string& dir, std::string& error) {
  surfaces.clear();
  lightspectra.clear();
  lightlist.clear();
  std::vector<Spectrum> basis, a, f2, f11;
  if (!readspectra(dir + "/ref/CIE-TCS.sp", surfaces, error) ||
      !readspectra(dir + "/ref/CIE-1986-daylight-SPD.cmf", basis, error) ||
      !readspectra(dir + "/illuminant/CIE-A.sp", a, error) || !readspectra(dir + "/illuminant/CIE-F2.sp", f2, error) ||
      !readspectra(dir + "/illuminant/CIE-F11.sp", f11, error))
    return false;
  if (surfaces.size() != chromatic || basis.size() != 3) {
    error = "unexpected number of spectra in " + dir;
    return false;
  }
  for (double v : {0.9, 0.45, 0.18}) surfaces.push_back(flat(v));
  const Spectrum d65 = daylight(basis, 6504);
  const Rgb white = rawresponse(d65, flat(1));
  channelscale = {0.50 / white[0], 1.0 / white[1], 0.67 / white[2]};
  const std::pair<const char*, Spectrum> named[] = {
      {"D50", daylight(basis, 5003)}, {"D65", d65},  {"shade", daylight(basis, 10000)},
      {"A", a[0]},                    {"F2", f2[0]}, {"F11", f11[0]},
  };
  for (const auto& [name, s] : named) {
    lightspectra.push_back(s);
    const Rgb w = response(int(lightspectra.size()) - 1, flat(1));
    lightlist.push_back({name, w[0] / w[1], 1.0, w[2] / w[1]});
  }
  return true;
}

const std::vector<Light>& lights() { return lightlist; }

std::string kindof(int n) {
  switch (kindnumber(n)) {
    case 0: return "mondrian6";
    case 1: return "mondrian24";
    case 2: return "mix3";
    case 3: return "mondrian12c";
    default: return "one-TCS" + std::string(onecolourof(n) < 10 ? "0" : "") + std::to_string(onecolourof(n));
  }
}

void render(int n, const cv::Mat& photo, int light, cv::Mat& camera) {
  const int w = photo.cols, h = photo.rows;
  std::mt19937 random(std::uint32_t(1000 + n));
  auto draw = [&](int count) { return int(random() % std::uint32_t(count)); };
  auto unit = [&] { return double(random()) / 4294967296.0; };
  const int kind = kindnumber(n);
  // The surfaces of the scene: drawn from all eighteen (kinds 0 to 2), from
  // the fifteen coloured ones (kind 3), or one coloured sample (kind 4).
  std::vector<int> chosen;
  const int count = kind == 0 ? 6 : kind == 1 ? 24 : kind == 2 ? 3 : kind == 3 ? 12 : 1;
  for (int k = 0; k < count; ++k) chosen.push_back(kind == 4 ? onecolourof(n) - 1 : draw(kind == 3 ? chromatic : int(surfaces.size())));
  std::vector<Rgb> seen;
  for (int s : chosen) seen.push_back(response(light, surfaces[std::size_t(s)]));
  camera.create(h, w, CV_64FC3);
  if (kind == 2) {
    // Each pixel a mixture of the three surfaces (and black), in the
    // proportions of the photograph's red, green and blue.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const cv::Vec3d p = photo.at<cv::Vec3d>(y, x);
        cv::Vec3d& out = camera.at<cv::Vec3d>(y, x);
        for (int c = 0; c < 3; ++c) out[2 - c] = p[2] * seen[0][c] + p[1] * seen[1][c] + p[0] * seen[2][c];
      }
  } else {
    // A Mondrian: the first surface behind, the others in rectangles of 10 %
    // to 50 % of each side laid over it in turn, all shaded by the
    // photograph's luminance.
    cv::Mat index(h, w, CV_8U, cv::Scalar(0));
    for (int k = 1; k < count; ++k) {
      const int rw = int(w * (0.1 + 0.4 * unit())), rh = int(h * (0.1 + 0.4 * unit()));
      const int x0 = int((w - rw) * unit()), y0 = int((h - rh) * unit());
      index(cv::Rect(x0, y0, rw, rh)).setTo(k);
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const cv::Vec3d p = photo.at<cv::Vec3d>(y, x);
        const double shade = 0.0722 * p[0] + 0.7152 * p[1] + 0.2126 * p[2];
        const Rgb& s = seen[index.at<std::uint8_t>(y, x)];
        cv::Vec3d& out = camera.at<cv::Vec3d>(y, x);
        for (int c = 0; c < 3; ++c) out[2 - c] = shade * s[c];
      }
  }
  double top = 0;
  cv::minMaxLoc(camera.reshape(1), nullptr, &top);
  if (top > 0) camera *= 0.95 / top;
}

}  // namespace wbscenes
