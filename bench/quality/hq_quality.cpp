// Reconstruction quality on mosaics made from real photographs.
//
//   hq_quality [--quick] [--classes] [--picture OUT.png] PHOTO...
//
// Each photograph is cropped (not scaled) to 2376 x 1728 around its centre;
// one taller than wide is turned a quarter first, and one less than 1728
// rows tall is mirrored into the rows beyond it, which are not scored. It is
// scaled to 10 bits and sampled through our mosaic straight into ccdplane (no
// raw file in between), then reconstructed by the five passes of AUTO
// (autopasses: AUTO without the open), OpenCV's VNG, plain Menon et al. 2007,
// Zhang and Wu's DLMMSE (bench/quality/peers.h) and "HQ interp". Every result
// is rounded to 8 bits, as the TIFF save is, and compared with the
// photograph's own 8 bits: PSNR at peak 1023 on the 10-bit scale (255 on the
// 8-bit values) over the scored rows without an 8-site border, all three
// channels pooled (CPSNR) and each channel alone.
//
// The photographs alternate between two halves: the odd-numbered ones, on
// which any factor of HQ interp was chosen, and the even-numbered ones, held
// out; each half's means are shown separately.
//
// --quick leaves out AUTO, VNG and Menon (their columns show "-"), for
// trying a factor; --classes adds, for DLMMSE and HQ interp, the PSNR of
// each channel the sensor did not give at each kind of site (red at green
// sites, R@G, and so on), which shows where a change gains or loses.
//
// --picture writes zoomed crops of VNG, DLMMSE, HQ interp and the photograph
// side by side for the three photographs where HQ interp gains most on DLMMSE
// in a 64 x 64 window, each at that window.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "bench/quality/peers.h"
#include "commands/auto.h"
#include "image/planes.h"
#include "reconstruct/hqinterp.h"
#include "tools/lib/consoleplatform.h"

using namespace orvik;

namespace {

constexpr int border = 8;
constexpr int channels[3] = {redidx, greenidx, blueidx};

// A colour image of 8-bit values, [y][x][c] with c = blueidx, greenidx, redidx.
struct Image {
  std::vector<std::uint8_t> v = std::vector<std::uint8_t>(std::size_t(imgwidth) * imgheight * 3);
  std::uint8_t* at(int x, int y) { return &v[(std::size_t(y) * imgwidth + x) * 3]; }
  const std::uint8_t* at(int x, int y) const { return &v[(std::size_t(y) * imgwidth + x) * 3]; }
};

// The photograph and the rows [top, bottom) that are its own.
struct Photo {
  Image image;
  int top = 0, bottom = imgheight;
};

std::uint8_t eightbits(int v) { return std::uint8_t(std::nearbyint(v * 255.0 / 1023.0)); }
int tenbits(std::uint8_t v) { return int(std::nearbyint(v * 1023.0 / 255.0)); }

bool loadphoto(const std::string& path, Photo& out) {
  cv::Mat m = cv::imread(path, cv::IMREAD_COLOR);
  if (!m.empty() && m.rows > m.cols) cv::rotate(m, m, cv::ROTATE_90_CLOCKWISE);
  if (m.empty() || m.cols < imgwidth || m.rows < imgheight / 2) return false;
  const int have = std::min(m.rows, imgheight);
  const int x0 = (m.cols - imgwidth) / 2, y0 = (m.rows - have) / 2;
  out.top = (imgheight - have) / 2;
  out.bottom = out.top + have;
  for (int y = 0; y < imgheight; ++y) {
    // Rows beyond the photograph mirror its first or last rows.
    int from = y - out.top;
    if (from < 0) from = -from;
    if (from >= have) from = 2 * (have - 1) - from;
    for (int x = 0; x < imgwidth; ++x)
      for (int c = 0; c < 3; ++c)  // OpenCV's order is blue, green, red, like ours
        out.image.at(x, y)[c] = m.at<cv::Vec3b>(y0 + from, x0 + x)[c];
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
    for (int x = 0; x < imgwidth; ++x) ccd(x, y) = std::uint16_t(tenbits(photo.at(x, y)[sensorchannel(x, y)]));
}

Image fromrgbplane() {
  Image out;
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x)
      for (int c : channels) out.at(x, y)[c] = eightbits(rgb(x, y)[c]);
  return out;
}

Image frompeer(const peers::Result& r) {
  Image out;
  for (std::size_t i = 0; i < out.v.size(); ++i) out.v[i] = eightbits(r[i]);
  return out;
}

// Squared error of `a` at site (x, y), all channels.
double squarederror(const Image& a, const Image& photo, int x, int y) {
  double sum = 0;
  for (int c : channels) {
    const double d = double(a.at(x, y)[c]) - photo.at(x, y)[c];
    sum += d * d;
  }
  return sum;
}

struct Score {
  double all, channel[3];  // by redidx, greenidx, blueidx
};

Score psnr(const Image& a, const Photo& photo, int shift = 0) {
  double sum[3] = {};
  long n = 0;
  for (int y = photo.top + border; y < photo.bottom - border; ++y)
    for (int x = border; x < imgwidth - border; ++x, ++n)
      for (int c : channels) {
        const int ys = std::clamp(y + shift, 0, imgheight - 1);
        const double d = double(a.at(x, ys)[c]) - photo.image.at(x, y)[c];
        sum[c] += d * d;
      }
  const auto db = [](double se, double count) {
    return 10.0 * std::log10(255.0 * 255.0 / (se / count));
  };
  Score s{db(sum[0] + sum[1] + sum[2], 3.0 * double(n)), {}};
  for (int c : channels) s.channel[c] = db(sum[c], double(n));
  return s;
}

// OpenCV's VNG on the mosaic brought to 8 bits (all it accepts). Our mosaic
// (red at even x and y) is OpenCV's "BG" pattern. OpenCV 4.6's VNG result
// lies two rows lower than its input: the shift is found, not assumed, and
// undone.
Image vng(const Photo& photo) {
  cv::Mat bayer(imgheight, imgwidth, CV_8U);
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) bayer.at<std::uint8_t>(y, x) = eightbits(ccd(x, y));
  cv::Mat bgr;
  cv::demosaicing(bayer, bgr, cv::COLOR_BayerBG2BGR_VNG);
  Image out;
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x)
      for (int c = 0; c < 3; ++c) out.at(x, y)[c] = bgr.at<cv::Vec3b>(y, x)[c];
  int bestshift = 0;
  double best = -1e9;
  for (int s = -3; s <= 3; ++s) {
    const double q = psnr(out, photo, s).all;
    if (q > best) best = q, bestshift = s;
  }
  Image unshifted;
  for (int y = 0; y < imgheight; ++y) {
    const int from = std::clamp(y + bestshift, 0, imgheight - 1);
    std::memcpy(unshifted.at(0, y), out.at(0, from), 3 * std::size_t(imgwidth));
  }
  return unshifted;
}

cv::Mat zoomed(const Image& img, int x0, int y0, int size, int zoom) {
  cv::Mat m(size * zoom, size * zoom, CV_8UC3);
  for (int y = 0; y < size * zoom; ++y)
    for (int x = 0; x < size * zoom; ++x) {
      const std::uint8_t* p = img.at(x0 + x / zoom, y0 + y / zoom);
      for (int c = 0; c < 3; ++c) m.at<cv::Vec3b>(y, x)[c] = p[c];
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

// A name for the table: the file name, or for the wallpapers kept as
// NAME/contents/images/SIZE.jpg the folder's name.
std::string photoname(const std::string& path) {
  const auto at = path.find("/contents/images/");
  if (at == std::string::npos) return basename(path);
  return basename(path.substr(0, at));
}

struct Crop {
  double gain = -1;  // DLMMSE's squared error minus HQ interp's over the window
  cv::Mat row;
};

constexpr int cropsize = 64, cropzoom = 5;

// The window where HQ interp gains most on DLMMSE, and its crops.
Crop bestcrop(const std::string& name, const Photo& photo, const Image& v, const Image& d,
              const Image& hq) {
  // Sums of the gain over column strips of the window's height, slid down.
  std::vector<double> gain(std::size_t(imgwidth) * imgheight);
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x)
      gain[std::size_t(y) * imgwidth + x] =
          squarederror(d, photo.image, x, y) - squarederror(hq, photo.image, x, y);
  Crop best;
  int bx = 0, by = 0;
  for (int y = photo.top + 32; y + cropsize < photo.bottom - 32; y += 8)
    for (int x = 32; x + cropsize < imgwidth - 32; x += 8) {
      double g = 0;
      for (int yy = y; yy < y + cropsize; ++yy)
        for (int xx = x; xx < x + cropsize; ++xx) g += gain[std::size_t(yy) * imgwidth + xx];
      if (g > best.gain) best.gain = g, bx = x, by = y;
    }
  cv::hconcat(
      std::vector<cv::Mat>{labelled(zoomed(v, bx, by, cropsize, cropzoom), "OpenCV VNG"),
                           labelled(zoomed(d, bx, by, cropsize, cropzoom), "DLMMSE"),
                           labelled(zoomed(hq, bx, by, cropsize, cropzoom), "HQ interp"),
                           labelled(zoomed(photo.image, bx, by, cropsize, cropzoom), "photograph")},
      best.row);
  best.row = labelled(best.row, name + ": sites " + std::to_string(bx) + ".." +
                                    std::to_string(bx + cropsize - 1) + " x " +
                                    std::to_string(by) + ".." + std::to_string(by + cropsize - 1) +
                                    ", " + std::to_string(cropzoom) + " x");
  return best;
}

// The PSNR of each reconstructed channel at each kind of site.
std::string classes(const Image& a, const Photo& photo) {
  double se[3][3] = {};  // [the sensor's colour][channel]
  long n[3] = {};
  for (int y = photo.top + border; y < photo.bottom - border; ++y)
    for (int x = border; x < imgwidth - border; ++x) {
      const int s = sensorchannel(x, y);
      ++n[s];
      for (int c : channels) {
        const double d = double(a.at(x, y)[c]) - photo.image.at(x, y)[c];
        se[s][c] += d * d;
      }
    }
  const auto db = [&](int site, int c) {
    return 10.0 * std::log10(255.0 * 255.0 / (se[site][c] / double(n[site])));
  };
  char buf[160];
  std::snprintf(buf, sizeof buf, "R@G %.2f  R@B %.2f  G@R %.2f  G@B %.2f  B@G %.2f  B@R %.2f",
                db(greenidx, redidx), db(blueidx, redidx), db(redidx, greenidx),
                db(blueidx, greenidx), db(greenidx, blueidx), db(redidx, blueidx));
  return buf;
}

enum Method { autopass, vngpeer, menonpeer, dlmmsepeer, hqmethod, methods };
const char* const methodnames[methods] = {"AUTO", "OpenCV VNG", "Menon 2007", "DLMMSE",
                                          "HQ interp"};

}  // namespace

int main(int argc, char** argv) {
  std::string picture;
  std::vector<std::string> photos;
  bool quick = false, withclasses = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--quick")
      quick = true;
    else if (a == "--classes")
      withclasses = true;
    else if (a == "--picture" && i + 1 < argc)
      picture = argv[++i];
    else
      photos.push_back(a);
  }
  if (photos.empty() || (quick && !picture.empty())) {
    std::fprintf(stderr, "usage: hq_quality [--quick] [--classes] [--picture OUT.png] PHOTO...\n");
    return 2;
  }
  tools::ConsolePlatform platform;  // the passes only repaint windows here
  std::vector<Crop> crops;
  std::vector<std::string> channelrows;
  double sums[2][methods] = {}, gapsum[2] = {}, worstgap[2] = {1e9, 1e9};
  int counts[2] = {};
  std::printf(
      "| # | photograph | half | AUTO | OpenCV VNG | Menon 2007 | DLMMSE | HQ interp | HQ - "
      "DLMMSE |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  for (std::size_t p = 0; p < photos.size(); ++p) {
    const std::string& path = photos[p];
    const std::string name = photoname(path);
    Photo photo;
    if (!loadphoto(path, photo)) {
      std::fprintf(stderr, "%s: cannot read, or smaller than 2376 x 864\n", path.c_str());
      return 1;
    }
    mosaic(photo.image);
    Image results[methods];
    if (!quick) {
      autopasses(platform);
      results[autopass] = fromrgbplane();
      results[vngpeer] = vng(photo);
      results[menonpeer] = frompeer(peers::menon());
    }
    results[dlmmsepeer] = frompeer(peers::dlmmse());
    hqinterp();
    results[hqmethod] = fromrgbplane();

    const int half = int(p % 2);
    Score scores[methods];
    std::string line = "| " + std::to_string(p + 1) + " | " + name + " | " +
                       (half == 0 ? "tuned" : "held out") + " |";
    std::string channelline = "| " + name + " |";
    for (int m = 0; m < methods; ++m) {
      if (quick && m != dlmmsepeer && m != hqmethod) {
        line += " - |";
        if (m != autopass) channelline += " - |";
        continue;
      }
      scores[m] = psnr(results[m], photo);
      sums[half][m] += scores[m].all;
      char cell[64];
      std::snprintf(cell, sizeof cell, " %.2f |", scores[m].all);
      line += cell;
      if (m == autopass) continue;
      std::snprintf(cell, sizeof cell, " %.2f %.2f %.2f |", scores[m].channel[redidx],
                    scores[m].channel[greenidx], scores[m].channel[blueidx]);
      channelline += cell;
    }
    const double gap = scores[hqmethod].all - scores[dlmmsepeer].all;
    gapsum[half] += gap;
    worstgap[half] = std::min(worstgap[half], gap);
    ++counts[half];
    char cell[32];
    std::snprintf(cell, sizeof cell, " %+.2f |", gap);
    std::printf("%s%s\n", line.c_str(), cell);
    if (withclasses)
      std::printf("|   | DLMMSE    %s |\n|   | HQ interp %s |\n",
                  classes(results[dlmmsepeer], photo).c_str(),
                  classes(results[hqmethod], photo).c_str());
    std::fflush(stdout);
    channelrows.push_back(channelline);
    if (photo.bottom - photo.top < imgheight)
      std::fprintf(stderr, "%s: rows %d..%d are the photograph's\n", name.c_str(), photo.top,
                   photo.bottom - 1);
    if (!picture.empty())
      crops.push_back(bestcrop(name, photo, results[vngpeer], results[dlmmsepeer],
                               results[hqmethod]));
  }
  for (int half = 0; half < 2; ++half) {
    if (counts[half] == 0) continue;
    std::printf("| | mean, %d %s | |", counts[half], half == 0 ? "tuned" : "held out");
    for (int m = 0; m < methods; ++m)
      if (quick && m != dlmmsepeer && m != hqmethod)
        std::printf(" - |");
      else
        std::printf(" %.2f |", sums[half][m] / counts[half]);
    std::printf(" %+.2f (worst %+.2f) |\n", gapsum[half] / counts[half], worstgap[half]);
  }
  std::printf("\nRed, green and blue PSNR:\n\n| photograph |");
  for (int m = vngpeer; m < methods; ++m) std::printf(" %s |", methodnames[m]);
  std::printf("\n|---|---|---|---|---|\n");
  for (const std::string& row : channelrows) std::printf("%s\n", row.c_str());

  if (!picture.empty() && !crops.empty()) {
    std::sort(crops.begin(), crops.end(),
              [](const Crop& a, const Crop& b) { return a.gain > b.gain; });
    std::vector<cv::Mat> rows;
    for (std::size_t i = 0; i < std::min<std::size_t>(3, crops.size()); ++i)
      rows.push_back(crops[i].row);
    cv::Mat all;
    cv::vconcat(rows, all);
    if (!cv::imwrite(picture, all)) {
      std::fprintf(stderr, "%s: cannot write\n", picture.c_str());
      return 1;
    }
  }
  return 0;
}
