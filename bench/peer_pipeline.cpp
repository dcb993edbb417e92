// The peer of an orvik-develop batch, built from common libraries: for each
// raw file, libjpeg-turbo reads the same entropy-coded stream (wrapped as a
// baseline JPEG beforehand, outside the timing) and the mosaic is rebuilt from
// its coefficients; OpenCV's VNG demosaics it; OpenCV converts to L*a*b* and
// back in float; libjpeg-turbo writes a quality 99 JPEG. One process for the
// whole batch, as orvik-develop is.
//
//   peer_pipeline [--threads N] [--set S] -o DIR FILE.crw...
//
// Prints the median time of each stage over the files after the first, and
// the files per second of the whole batch.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/jpegpeer.h"

namespace {

using namespace orvik;
using Clock = std::chrono::steady_clock;

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool writejpeg(const cv::Mat& bgr, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct cinfo;
  bench::JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = bench::onerror;
  jpeg_create_compress(&cinfo);
  bool ok = true;
  if (setjmp(err.jump)) {
    ok = false;
  } else {
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = JDIMENSION(bgr.cols);
    cinfo.image_height = JDIMENSION(bgr.rows);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 99, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
      JSAMPROW row = const_cast<JSAMPROW>(bgr.ptr<std::uint8_t>(int(cinfo.next_scanline)));
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
  }
  jpeg_destroy_compress(&cinfo);
  std::fclose(f);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int threads = 0, set = 2;
  std::string outdir;
  std::vector<std::string> inputs;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (a == "--threads" && k + 1 < argc)
      threads = std::atoi(argv[++k]);
    else if (a == "--set" && k + 1 < argc)
      set = std::atoi(argv[++k]);
    else if (a == "-o" && k + 1 < argc)
      outdir = argv[++k];
    else
      inputs.push_back(a);
  }
  if (inputs.empty() || outdir.empty() || set < 1 || set > 3) {
    std::fprintf(stderr, "usage: peer_pipeline [--threads N] [--set S] -o DIR FILE.crw...\n");
    return 2;
  }
  if (threads > 0) cv::setNumThreads(threads);
  std::filesystem::create_directories(outdir);

  // Outside the timing: the raw streams as JPEG files beside the outputs.
  std::vector<std::string> wrapped;
  for (const std::string& in : inputs) {
    std::ifstream f(in, std::ios::binary);
    const std::vector<std::uint8_t> raw((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (raw.size() <= std::size_t(rawheaderbytes)) {
      std::fprintf(stderr, "peer_pipeline: %s is too short\n", in.c_str());
      return 1;
    }
    const std::vector<std::uint8_t> jpeg = bench::wrapasjpeg(raw, set);
    wrapped.push_back(outdir + "/" + std::filesystem::path(in).stem().string() + ".stream.jpg");
    std::ofstream(wrapped.back(), std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
  }

  std::vector<double> decode, demosaic, lab, save;
  std::vector<std::uint16_t> mosaic;
  cv::Mat bayer(imgheight, imgwidth, CV_8UC1), bgr, fbgr, flab, fback, out;
  const auto batch = Clock::now();
  for (std::size_t k = 0; k < wrapped.size(); ++k) {
    const auto t0 = Clock::now();
    std::FILE* f = std::fopen(wrapped[k].c_str(), "rb");
    const bool read = f && bench::readcoefficients({}, &mosaic, f);
    if (f) std::fclose(f);
    if (!read) {
      std::fprintf(stderr, "peer_pipeline: cannot read %s\n", wrapped[k].c_str());
      return 1;
    }
    // Ten-bit values to the eight bits VNG takes; red at the top left is BG.
    for (int y = 0; y < imgheight; ++y) {
      std::uint8_t* row = bayer.ptr<std::uint8_t>(y);
      const std::uint16_t* in = mosaic.data() + std::size_t(y) * imgwidth;
      for (int x = 0; x < imgwidth; ++x) row[x] = std::uint8_t(std::min(255, in[x] >> 2));
    }
    const auto t1 = Clock::now();
    cv::demosaicing(bayer, bgr, cv::COLOR_BayerBG2BGR_VNG);
    const auto t2 = Clock::now();
    bgr.convertTo(fbgr, CV_32FC3, 1.0 / 255);
    cv::cvtColor(fbgr, flab, cv::COLOR_BGR2Lab);
    cv::cvtColor(flab, fback, cv::COLOR_Lab2BGR);
    fback.convertTo(out, CV_8UC3, 255);
    const auto t3 = Clock::now();
    const std::string name = outdir + "/" + std::filesystem::path(inputs[k]).stem().string() + ".jpg";
    if (!writejpeg(out, name)) {
      std::fprintf(stderr, "peer_pipeline: cannot write %s\n", name.c_str());
      return 1;
    }
    const auto t4 = Clock::now();
    if (k > 0) {  // the first file warms caches and OpenCV's threads
      decode.push_back(ms(t0, t1));
      demosaic.push_back(ms(t1, t2));
      lab.push_back(ms(t2, t3));
      save.push_back(ms(t3, t4));
    }
  }
  const double seconds = ms(batch, Clock::now()) / 1000;
  for (const std::string& w : wrapped) std::filesystem::remove(w);
  std::printf("decode: %.1f ms\nvng: %.1f ms\nlab round trip: %.1f ms\nsave: %.1f ms\n", median(decode),
              median(demosaic), median(lab), median(save));
  std::printf("files: %zu in %.3f s, %.2f files/s, opencv threads %d\n", wrapped.size(), seconds,
              double(wrapped.size()) / seconds, cv::getNumThreads());
  return 0;
}
