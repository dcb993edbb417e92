// Automatic white balance on raws made from real photographs with known
// per-channel casts.
//
//   wb_quality [--cache DIR] [--quiet] [--dump FILE] [--sog P] [--ge P]
//              [--sigma S] [--gp SIGMA,SHARE] [--pca SHARE] [--bright SHARE]
//              [--gi SIGMA,SHARE]
//              [--members BITS] [--disagreeing BITS] [--error FLOOR,PERSPREAD]
//              [--shrink POWER] [--plausible LOW,HIGH] [--implausible LN,PERSPREAD]
//              [--gamut NARROW,WIDE] [--locus WIDTH]
//              [--casts NAME,...] [--scenes N [--spectra DIR]] [--raws DIR]
//              PHOTO...
//
// Each photograph is scaled to cover 2376 x 1728 and cropped around its
// centre, taken from sRGB to linear light, multiplied by a cast (the
// channel responses of a camera under a light), put on the 10-bit scale with
// a black level of 30 and clipped at 1023 as a sensor clips, sampled through
// our mosaic, encoded as a raw file and opened and developed by AUTO's
// passes, as orvik-develop --wb auto does. The gains that undo the cast are
// known: red / green = cast green / cast red, blue / green likewise. The
// residual cast of gains (red, green, blue) is the larger of
// |ln((red / green) / (cast green / cast red))| and the same for blue; before
// is the residual of equal gains (no correction at all), after that of the
// automatic white balance started from them. The single estimators' residuals
// and their median (before the prior and the damping) are shown beside.
// The photographs at even places of the list tune the thresholds (the
// options above override AutoBalanceTuning's values); those at odd places
// are held out, and the summary counts the two halves apart. --cache keeps
// each developed colour plane (24 MB a photograph and cast) for tuning runs.
// --casts takes some of the casts by name, among them "none", which measures
// each estimator against the photograph's own rendition.
//
// --scenes N measures on N scenes whose light is known exactly in place of
// the photographs (wb_scenes.h): surfaces of measured reflectance under six
// lights, the photographs lending only their structure (scene n takes photo
// n modulo their number). The truth is the sensor's response to each light;
// the halves are again the even and the odd scenes. --raws DIR keeps the raw
// files made, to look at with orvik-develop.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "bench/quality/wb_scenes.h"
#include "colour/whitebalance.h"
#include "image/planes.h"
#include "commands/open.h"
#include "rawinput/rawencoder.h"
#include "commands/auto.h"
#include "tools/lib/consoleplatform.h"

using namespace orvik;

namespace {

struct Cast {
  std::string name;
  double red, green, blue;
};
// Channel responses of a camera without white balance: in daylight, under a
// tungsten lamp, in open shade, the one the spin edits' defaults undo (red
// 130, green 90, blue 100), and two small ones, a slight and a mild one
// close to no cast at all, where any error of an estimate shows.
// "none" (not run unless chosen) leaves the photograph as it is.
const Cast photocasts[] = {
    {"daylight", 0.52, 1.0, 0.72}, {"tungsten", 0.85, 1.0, 0.38}, {"shade", 0.45, 1.0, 0.88},
    {"defaults", 90.0 / 130, 1.0, 0.90}, {"slight", 0.85, 1.0, 0.90}, {"mild", 0.92, 1.0, 0.95},
};
const Cast nocast = {"none", 1.0, 1.0, 1.0};

double srgbtolinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

bool loadlinear(const std::string& path, cv::Mat& out) {
  cv::Mat m = cv::imread(path, cv::IMREAD_COLOR);
  if (m.empty()) return false;
  const double scale = std::max(double(imgwidth) / m.cols, double(imgheight) / m.rows);
  cv::Mat scaled;
  cv::resize(m, scaled, cv::Size(int(std::ceil(m.cols * scale)), int(std::ceil(m.rows * scale))), 0, 0,
             cv::INTER_AREA);
  const int x0 = (scaled.cols - imgwidth) / 2, y0 = (scaled.rows - imgheight) / 2;
  cv::Mat crop = scaled(cv::Rect(x0, y0, imgwidth, imgheight));
  out.create(imgheight, imgwidth, CV_64FC3);
  double table[256];
  for (int v = 0; v < 256; ++v) table[v] = srgbtolinear(v / 255.0);
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x)
      for (int c = 0; c < 3; ++c) out.at<cv::Vec3d>(y, x)[c] = table[crop.at<cv::Vec3b>(y, x)[c]];
  return true;
}

int channelat(int x, int y) {
  if ((x & 1) == 0 && (y & 1) == 0) return redidx;
  if ((x & 1) && (y & 1)) return blueidx;
  return greenidx;
}

// Develops the photograph under a cast through a raw file; false on failure.
bool develop(const cv::Mat& linear, const Cast& cast, const std::string& rawpath) {
  std::vector<std::uint16_t> mosaic(std::size_t(imgwidth) * imgheight);
  const double k[3] = {cast.blue, cast.green, cast.red};  // by channel index, like OpenCV's order
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) {
      const int c = channelat(x, y);
      const double v = 30 + linear.at<cv::Vec3d>(y, x)[c] * k[c] * 960;
      mosaic[std::size_t(y) * imgwidth + x] = std::uint16_t(std::min(1023.0, std::nearbyint(v)));
    }
  // Row 2 is the sensor's dark band, whose mean the open subtracts.
  for (int x = 0; x < imgwidth; ++x) mosaic[2 * std::size_t(imgwidth) + x] = 30;
  std::vector<std::uint8_t> file;
  if (!encoderaw(mosaic, 2, file)) return false;
  std::ofstream(rawpath, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  tools::ConsolePlatform p;
  if (!openraw(p, rawpath)) return false;
  autopasses(p);
  return true;
}

double residual(const Cast& cast, double red, double green, double blue) {
  const double r = std::abs(std::log(red / green * cast.red / cast.green));
  const double b = std::abs(std::log(blue / green * cast.blue / cast.green));
  return std::max(r, b);
}
double residual(const Cast& cast, const LightEstimate& e) {
  return residual(cast, 1 / e.red, 1 / e.green, 1 / e.blue);
}

bool pair(const char* text, double& a, double& b) { return std::sscanf(text, "%lf,%lf", &a, &b) == 2; }

// The developed colour plane of a photograph under a cast, kept between runs
// (--cache DIR) so that tuning runs skip the develop; false when absent.
bool loadplane(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in && in.read(reinterpret_cast<char*>(rgbplane), sizeof rgbplane) && in.gcount() == sizeof rgbplane;
}
void saveplane(const std::string& path) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(rgbplane), sizeof rgbplane);
}

struct Tally {
  int within = 0, worse = 0, runs = 0;
  double worst = 0;
};

// Each estimator's residuals (and the median's and the result's) over the
// runs of one half, for the closing summary.
constexpr int columns = 9;
const char* const columnnames[columns] = {"grey", "shades", "edge", "gpix", "bd-pca", "bright", "gindex", "median", "after"};

double medianof(std::vector<double> x) {
  if (x.empty()) return 0;
  std::sort(x.begin(), x.end());
  const std::size_t n = x.size();
  return n % 2 ? x[n / 2] : (x[n / 2 - 1] + x[n / 2]) / 2;
}

std::vector<Cast> choosecasts(const std::string& names) {
  std::vector<Cast> all(std::begin(photocasts), std::end(photocasts));
  if (names.empty()) return all;
  all.push_back(nocast);
  std::vector<Cast> chosen;
  std::size_t at = 0;
  while (at <= names.size()) {
    const std::size_t comma = std::min(names.find(',', at), names.size());
    const std::string name = names.substr(at, comma - at);
    const auto c = std::find_if(all.begin(), all.end(), [&](const Cast& k) { return k.name == name; });
    if (c == all.end()) {
      std::fprintf(stderr, "no cast named %s\n", name.c_str());
      std::exit(2);
    }
    chosen.push_back(*c);
    at = comma + 1;
  }
  return chosen;
}

}  // namespace

int main(int argc, char** argv) {
  AutoBalanceTuning t;
  std::vector<std::string> photos;
  std::string cache, castnames, raws, spectra = "/usr/share/colord";
  int scenes = 0;
  bool quiet = false;
  FILE* dump = nullptr;  // --dump FILE: each estimator's log-chromaticity error, for analysis
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--sog" && more) t.sogpower = std::atof(argv[++i]);
    else if (a == "--ge" && more) t.gepower = std::atof(argv[++i]);
    else if (a == "--sigma" && more) t.gesigma = std::atof(argv[++i]);
    else if (a == "--gp" && more) pair(argv[++i], t.gpsigma, t.gpshare);
    else if (a == "--pca" && more) t.pcashare = std::atof(argv[++i]);
    else if (a == "--bright" && more) t.brightshare = std::atof(argv[++i]);
    else if (a == "--gi" && more) pair(argv[++i], t.gisigma, t.gishare);
    else if (a == "--members" && more) t.members = unsigned(std::strtoul(argv[++i], nullptr, 0));
    else if (a == "--error" && more) pair(argv[++i], t.errorfloor, t.errorperspread);
    else if (a == "--disagreeing" && more) t.disagreeing = unsigned(std::strtoul(argv[++i], nullptr, 0));
    else if (a == "--shrink" && more) t.shrinkpower = std::atof(argv[++i]);
    else if (a == "--plausible" && more) pair(argv[++i], t.plausiblelow, t.plausiblehigh);
    else if (a == "--implausible" && more) pair(argv[++i], t.implausible, t.implausibleperspread);
    else if (a == "--gamut" && more) pair(argv[++i], t.narrowgamut, t.widegamut);
    else if (a == "--locus" && more) t.locus = true, t.locuswidth = std::atof(argv[++i]);
    else if (a == "--dump" && more) dump = std::fopen(argv[++i], "w");
    else if (a == "--cache" && more) cache = argv[++i];
    else if (a == "--casts" && more) castnames = argv[++i];
    else if (a == "--scenes" && more) scenes = std::atoi(argv[++i]);
    else if (a == "--spectra" && more) spectra = argv[++i];
    else if (a == "--raws" && more) raws = argv[++i];
    else if (a == "--quiet") quiet = true;
    else photos.push_back(a);
  }
  if (photos.empty()) {
    std::fprintf(stderr, "no photographs given\n");
    return 2;
  }
  std::vector<Cast> casts;
  if (scenes > 0) {
    std::string error;
    if (!wbscenes::load(spectra, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    for (const wbscenes::Light& l : wbscenes::lights()) casts.push_back({l.name, l.red, l.green, l.blue});
    std::printf("lights (the sensor's red and blue response to a white, green 1):");
    for (const Cast& c : casts) std::printf("  %s %.3f %.3f", c.name.c_str(), c.red, c.blue);
    std::printf("\n");
  } else {
    casts = choosecasts(castnames);
  }
  const std::size_t items = scenes > 0 ? std::size_t(scenes) : photos.size();
  const std::string raw = "/tmp/wb_quality-" + std::to_string(::getpid()) + ".crw";
  if (!quiet)
    std::printf("%-34s %-9s %7s | %6s %6s %6s %6s %6s %6s %6s %6s | %6s %5s %5s %5s %5s %5s\n",
                scenes > 0 ? "scene" : "photograph", "cast", "before", "grey", "shades", "edge", "gpix", "bd-pca",
                "bright", "gindex", "median", "after", "conf", "sprd", "out", "error", "gamut");
  // Items at even places in the list tune the thresholds; those at odd
  // places are held out.
  std::vector<Tally> tally[2];
  for (auto& h : tally) h.resize(casts.size());
  std::vector<double> seen[2][columns];
  for (std::size_t n = 0; n < items; ++n) {
    const std::string& path = photos[n % photos.size()];
    std::string name = path.substr(path.rfind('/') + 1);
    name = name.substr(0, name.rfind('.'));
    if (scenes > 0) name = std::to_string(n) + "-" + wbscenes::kindof(int(n)) + "-" + name;
    if (name.size() > 34) name.resize(34);
    cv::Mat linear;
    for (std::size_t k = 0; k < casts.size(); ++k) {
      const Cast& cast = casts[k];
      const std::string kept = cache.empty() ? "" : cache + "/" + name + "-" + cast.name + ".rgb";
      if (kept.empty() || !loadplane(kept)) {
        if (linear.empty() && !loadlinear(path, linear)) {
          std::fprintf(stderr, "cannot read %s\n", path.c_str());
          return 1;
        }
        bool made;
        if (scenes > 0) {
          cv::Mat camera;
          wbscenes::render(int(n), linear, int(k), camera);
          made = develop(camera, nocast, raw);
        } else {
          made = develop(linear, cast, raw);
        }
        if (!made) {
          std::fprintf(stderr, "cannot develop %s\n", path.c_str());
          return 1;
        }
        if (!kept.empty()) saveplane(kept);
        if (!raws.empty()) std::filesystem::copy_file(raw, raws + "/" + name + "-" + cast.name + ".crw",
                                                      std::filesystem::copy_options::overwrite_existing);
      }
      AutoBalance b;
      if (!autowhitebalance(100, 100, 100, b, t)) {
        std::printf("%-34s %-9s refused\n", name.c_str(), cast.name.c_str());
        continue;
      }
      const LightEstimate* single[] = {&b.greyworld,     &b.shadesofgrey, &b.greyedge, &b.greypixels,
                                       &b.brightanddark, &b.brightpixels, &b.greyindex};
      if (dump) {
        std::fprintf(dump, "%s %s %zu", name.c_str(), cast.name.c_str(), n % 2);
        for (const LightEstimate* e : single)
          std::fprintf(dump, " %.5f %.5f", std::log(e->red / e->green * cast.green / cast.red),
                       std::log(e->blue / e->green * cast.green / cast.blue));
        std::fprintf(dump, " %.5f %.5f\n", b.spread, b.outside);
      }
      const double before = residual(cast, 100, 100, 100);
      const double after = residual(cast, b.gains.red, 100, b.gains.blue);
      Tally& y = tally[n % 2][k];
      ++y.runs;
      y.within += after <= 0.10;
      y.worse += after > before;
      y.worst = std::max(y.worst, after);
      double r[columns];
      for (int c = 0; c < 7; ++c) r[c] = residual(cast, *single[c]);
      r[7] = residual(cast, b.estimate);
      r[8] = after;
      for (int c = 0; c < columns; ++c) seen[n % 2][c].push_back(r[c]);
      if (!quiet)
        std::printf("%-34s %-9s %7.3f | %6.3f %6.3f %6.3f %6.3f %6.3f %6.3f %6.3f %6.3f | %6.3f %5.2f %5.3f %5.3f %5.3f %5.3f%s\n",
                    name.c_str(), cast.name.c_str(), before, r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], after,
                    b.confidence, b.spread, b.outside, b.expectederror, b.gamut,
                    after > before ? "  WORSE" : after > 0.10 ? "  over 0.10" : "");
    }
  }
  ::unlink(raw.c_str());
  if (dump) std::fclose(dump);
  std::printf("\n%-9s | %-26s | %-26s\n", "cast", "tuning half", "held-out half");
  for (std::size_t k = 0; k < casts.size(); ++k) {
    std::printf("%-9s", casts[k].name.c_str());
    for (const Tally& y : {tally[0][k], tally[1][k]})
      std::printf(" | %2d of %2d within, %d worse", y.within, y.runs, y.worse);
    std::printf("\n");
  }
  // Every run of each half: how many each estimator alone (and the median
  // before the prior, and the result) brings within 0.10, and its median
  // residual.
  std::printf("\n%-9s | %-22s | %-22s\n", "estimate", "tuning: within, median", "held out: within, median");
  for (int c = 0; c < columns; ++c) {
    std::printf("%-9s", columnnames[c]);
    for (const auto& half : seen) {
      const auto within = std::count_if(half[c].begin(), half[c].end(), [](double v) { return v <= 0.10; });
      std::printf(" | %3ld of %3zu, %6.3f      ", long(within), half[c].size(), medianof(half[c]));
    }
    std::printf("\n");
  }
  return 0;
}
