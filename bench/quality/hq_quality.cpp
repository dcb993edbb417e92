// Reconstruction quality on mosaics made from real photographs.
//
//   hq_quality [--picture OUT.png] [--at NAME:X,Y] [--by-contrast] PHOTO...
//
// Each photograph is cropped (not scaled) to 2376 x 1728 around its centre,
// scaled to 10 bits, sampled through our mosaic straight into ccdplane (no raw
// file in between), and reconstructed by the four-neighbour means of "Simple
// interp", by the five passes of AUTO (autopasses: AUTO without the open), by
// OpenCV's VNG and by "HQ interp". Each result is compared with the
// photograph: PSNR at peak 1023 over the
// image without an 8-site border, all three channels pooled. --picture writes
// zoomed crops of AUTO, HQ interp and the photograph side by side, one row per
// photograph (at most three), at the strongest edge of each photograph unless
// --at gives a top-left site for a photograph whose file name contains NAME.
// --by-contrast adds VNG's and HQ interp's errors by local contrast.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "commands/altinterp.h"
#include "commands/auto.h"
#include "commands/hqinterp.h"
#include "image/planes.h"
#include "reconstruct/altinterp.h"
#include "reconstruct/hqinterp.h"
#include "tools/lib/consoleplatform.h"

using namespace orvik;

namespace {

constexpr int border = 8;
constexpr int channels[3] = {blueidx, greenidx, redidx};

// A colour image on the 10-bit scale, [y][x][c] with c = blueidx, greenidx, redidx.
struct Image {
  std::vector<std::uint16_t> v = std::vector<std::uint16_t>(std::size_t(imgwidth) * imgheight * 3);
  std::uint16_t* at(int x, int y) { return &v[(std::size_t(y) * imgwidth + x) * 3]; }
  const std::uint16_t* at(int x, int y) const { return &v[(std::size_t(y) * imgwidth + x) * 3]; }
};

bool loadphoto(const std::string& path, Image& out) {
  cv::Mat m = cv::imread(path, cv::IMREAD_COLOR | cv::IMREAD_ANYDEPTH);
  if (m.empty() || m.cols < imgwidth || m.rows < imgheight) return false;
  const double peak = m.depth() == CV_16U ? 65535.0 : 255.0;
  const int x0 = (m.cols - imgwidth) / 2, y0 = (m.rows - imgheight) / 2;
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x)
      for (int c = 0; c < 3; ++c) {  // OpenCV's order is blue, green, red, like ours
        const double s = m.depth() == CV_16U ? m.at<cv::Vec3w>(y0 + y, x0 + x)[c]
                                             : m.at<cv::Vec3b>(y0 + y, x0 + x)[c];
        out.at(x, y)[c] = std::uint16_t(std::nearbyint(s * 1023.0 / peak));
      }
  return true;
}

int sensorchannel(int x, int y) {
  if ((x & 1) == 0 && (y & 1) == 0) return redidx;
  if ((x & 1) && (y & 1)) return blueidx;
  return greenidx;
}

void mosaic(const Image& photo) {
  std::memset(ccdplane, 0, sizeof ccdplane);
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) ccd(x, y) = photo.at(x, y)[sensorchannel(x, y)];
}

Image fromrgbplane() {
  Image out;
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x)
      for (int c : channels) out.at(x, y)[c] = rgb(x, y)[c];
  return out;
}

// PSNR of `a` against the photograph, with `a` read `shift` rows lower; of
// one channel, or of all three pooled (-1).
double psnr(const Image& a, const Image& photo, int shift = 0, int channel = -1) {
  double sum = 0;
  long n = 0;
  for (int y = border; y < imgheight - border; ++y)
    for (int x = border; x < imgwidth - border; ++x)
      for (int c : channels) {
        if (channel >= 0 && c != channel) continue;
        const double d = double(a.at(x, y + shift)[c]) - photo.at(x, y)[c];
        sum += d * d;
        ++n;
      }
  return 10.0 * std::log10(1023.0 * 1023.0 / (sum / double(n)));
}

// OpenCV's VNG on the mosaic brought to 8 bits, its result back on the 10-bit
// scale. Our mosaic (red at even x and y) is OpenCV's "BG" pattern.
Image vng(cv::ColorConversionCodes code = cv::COLOR_BayerBG2BGR_VNG) {
  cv::Mat bayer(imgheight, imgwidth, CV_8U);
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x)
      bayer.at<std::uint8_t>(y, x) =
          cv::saturate_cast<std::uint8_t>(std::nearbyint(ccd(x, y) * 255.0 / 1023.0));
  cv::Mat bgr;
  cv::demosaicing(bayer, bgr, code);
  Image out;
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x)
      for (int c = 0; c < 3; ++c)
        out.at(x, y)[c] =
            std::uint16_t(std::nearbyint(bgr.at<cv::Vec3b>(y, x)[c] * 1023.0 / 255.0));
  return out;
}

// Row y of the result is row y + shift of `img` (rows beyond the image repeat the nearest).
Image unshift(const Image& img, int shift) {
  Image out;
  for (int y = 0; y < imgheight; ++y) {
    const int from = std::min(std::max(y + shift, 0), imgheight - 1);
    std::memcpy(out.at(0, y), img.at(0, from), sizeof(std::uint16_t) * 3 * imgwidth);
  }
  return out;
}

// The top-left site of the size x size window of the strongest edges.
void strongestedge(const Image& photo, int size, int& bestx, int& besty) {
  double best = -1;
  for (int y = 32; y + size < imgheight - 32; y += 8)
    for (int x = 32; x + size < imgwidth - 32; x += 8) {
      double e = 0;
      for (int yy = y; yy < y + size; ++yy)
        for (int xx = x; xx < x + size; ++xx)
          for (int c : channels)
            e += std::abs(int(photo.at(xx + 1, yy)[c]) - photo.at(xx, yy)[c]) +
                 std::abs(int(photo.at(xx, yy + 1)[c]) - photo.at(xx, yy)[c]);
      if (e > best) best = e, bestx = x, besty = y;
    }
}

// Where the errors lie: the mean squared error of VNG and of HQ interp over
// the sites grouped by the photograph's local contrast (the sum of the six
// central differences of the three channels).
void errorbygradient(const Image& photo, const Image& vngresult, const Image& hq) {
  constexpr int groups = 8;
  static const char* names[groups] = {"<4",    "4-8",    "8-16",    "16-32",
                                      "32-64", "64-128", "128-256", ">=256"};
  double se[2][groups] = {};
  long count[groups] = {};
  long total = 0;
  for (int y = border; y < imgheight - border; ++y)
    for (int x = border; x < imgwidth - border; ++x) {
      int contrast = 0;
      for (int c : channels)
        contrast += std::abs(int(photo.at(x + 1, y)[c]) - photo.at(x - 1, y)[c]) +
                    std::abs(int(photo.at(x, y + 1)[c]) - photo.at(x, y - 1)[c]);
      int group = 0;
      while (group < groups - 1 && contrast >= (4 << group)) ++group;
      ++count[group];
      ++total;
      for (int c : channels) {
        const double a = double(vngresult.at(x, y)[c]) - photo.at(x, y)[c];
        const double b = double(hq.at(x, y)[c]) - photo.at(x, y)[c];
        se[0][group] += a * a;
        se[1][group] += b * b;
      }
    }
  for (int g = 0; g < groups; ++g)
    std::fprintf(stderr, "  contrast %-7s sites %5.1f%%  MSE VNG %8.2f  HQ interp %8.2f\n",
                 names[g], 100.0 * count[g] / double(total),
                 se[0][g] / (3.0 * std::max(1L, count[g])),
                 se[1][g] / (3.0 * std::max(1L, count[g])));
}

cv::Mat zoomed(const Image& img, int x0, int y0, int size, int zoom) {
  cv::Mat m(size * zoom, size * zoom, CV_8UC3);
  for (int y = 0; y < size * zoom; ++y)
    for (int x = 0; x < size * zoom; ++x) {
      const std::uint16_t* p = img.at(x0 + x / zoom, y0 + y / zoom);
      for (int c = 0; c < 3; ++c)
        m.at<cv::Vec3b>(y, x)[c] =
            cv::saturate_cast<std::uint8_t>(std::nearbyint(p[c] * 255.0 / 1023.0));
    }
  return m;
}

cv::Mat labelled(const cv::Mat& panel, const std::string& text) {
  cv::Mat out(panel.rows + 28, panel.cols, CV_8UC3, cv::Scalar(255, 255, 255));
  panel.copyTo(out(cv::Rect(0, 28, panel.cols, panel.rows)));
  cv::putText(out, text, {6, 20}, cv::FONT_HERSHEY_SIMPLEX, 0.6, cv::Scalar(0, 0, 0), 1,
              cv::LINE_AA);
  return out;
}

std::string basename(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  std::string picture;
  bool bygradient = false;
  std::map<std::string, std::pair<int, int>> at;
  std::vector<std::string> photos;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--picture" && i + 1 < argc) {
      picture = argv[++i];
    } else if (a == "--by-contrast") {
      bygradient = true;
    } else if (a == "--at" && i + 1 < argc) {
      const std::string s = argv[++i];
      int x = 0, y = 0;
      const auto colon = s.find(':');
      if (colon == std::string::npos || std::sscanf(s.c_str() + colon + 1, "%d,%d", &x, &y) != 2) {
        std::fprintf(stderr, "--at NAME:X,Y\n");
        return 2;
      }
      at[s.substr(0, colon)] = {x, y};
    } else {
      photos.push_back(a);
    }
  }
  if (photos.empty()) {
    std::fprintf(
        stderr, "usage: hq_quality [--picture OUT.png] [--at NAME:X,Y] [--by-contrast] PHOTO...\n");
    return 2;
  }
  tools::ConsolePlatform platform;  // the passes only repaint windows here
  std::vector<cv::Mat> rows;
  std::printf("| photograph | Simple interp | AUTO | OpenCV VNG | HQ interp | HQ - VNG |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const std::string& path : photos) {
    Image photo;
    if (!loadphoto(path, photo)) {
      std::fprintf(stderr, "%s: cannot read, or smaller than 2376 x 1728\n", path.c_str());
      return 1;
    }
    mosaic(photo);

    simpleinterp(platform);
    const double simple = psnr(fromrgbplane(), photo);

    autopasses(platform);
    const Image autoresult = fromrgbplane();
    const double autopsnr = psnr(autoresult, photo);

    // OpenCV 4.6's VNG result lies two rows lower than its input: find the
    // shift instead of assuming it, and undo it.
    const Image v = vng();
    int bestshift = 0;
    double best = -1e9;
    std::string shifts;
    for (int s = -3; s <= 3; ++s) {
      const double q = psnr(v, photo, s);
      shifts += " " + std::to_string(s) + ":" + std::to_string(q).substr(0, 5);
      if (q > best) best = q, bestshift = s;
    }
    std::fprintf(stderr, "%s: VNG PSNR by row shift%s -> shift %d\n", basename(path).c_str(),
                 shifts.c_str(), bestshift);
    const double vngpsnr = psnr(unshift(v, bestshift), photo);

    hqinterp();
    const Image hq = fromrgbplane();
    const double hqpsnr = psnr(hq, photo);

    std::fprintf(stderr, "%s: red, green, blue: VNG %.2f %.2f %.2f, HQ interp %.2f %.2f %.2f\n",
                 basename(path).c_str(), psnr(unshift(v, bestshift), photo, 0, redidx),
                 psnr(unshift(v, bestshift), photo, 0, greenidx),
                 psnr(unshift(v, bestshift), photo, 0, blueidx), psnr(hq, photo, 0, redidx),
                 psnr(hq, photo, 0, greenidx), psnr(hq, photo, 0, blueidx));
    if (bygradient) errorbygradient(photo, unshift(v, bestshift), hq);
    std::printf("| %s | %.2f | %.2f | %.2f | %.2f | %+.2f |\n", basename(path).c_str(), simple,
                autopsnr, vngpsnr, hqpsnr, hqpsnr - vngpsnr);
    std::fflush(stdout);

    if (!picture.empty() && rows.size() < 3) {
      constexpr int size = 64, zoom = 5;
      int x0 = 0, y0 = 0;
      bool given = false;
      for (const auto& [name, site] : at)
        if (basename(path).find(name) != std::string::npos)
          x0 = site.first, y0 = site.second, given = true;
      if (!given) strongestedge(photo, size, x0, y0);
      std::fprintf(stderr, "%s: crop at %d,%d\n", basename(path).c_str(), x0, y0);
      cv::Mat row;
      cv::hconcat(std::vector<cv::Mat>{labelled(zoomed(autoresult, x0, y0, size, zoom), "AUTO"),
                                       labelled(zoomed(hq, x0, y0, size, zoom), "HQ interp"),
                                       labelled(zoomed(photo, x0, y0, size, zoom), "photograph")},
                  row);
      row = labelled(row, basename(path) + ": sites " + std::to_string(x0) + ".." +
                              std::to_string(x0 + size - 1) + " x " + std::to_string(y0) + ".." +
                              std::to_string(y0 + size - 1) + ", " + std::to_string(zoom) + " x");
      rows.push_back(row);
    }
  }
  if (!picture.empty() && !rows.empty()) {
    cv::Mat all;
    cv::vconcat(rows, all);
    if (!cv::imwrite(picture, all)) {
      std::fprintf(stderr, "%s: cannot write\n", picture.c_str());
      return 1;
    }
  }
  return 0;
}
