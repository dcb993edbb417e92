#include "output/zoom.h"

#include <algorithm>
#include <cstring>

#include "image/planes.h"
#include "image/views.h"

namespace orvik {

int zoomx = 0, zoomy = 0;
int zoomleft = 0, zoomtop = 0;

namespace {

constexpr int minfactor = 1;
constexpr int maxfactor = 99;

// Display pixels along one axis of the view, the partial block included.
int visiblepixels(int view, int f) { return (view + f - 1) / f; }

}  // namespace

int zoomfactorused() { return std::clamp(zoomfactor, minfactor, maxfactor); }

void placezoom() {
  const int f = zoomfactorused();
  const int vw = zoomviewwidth, vh = zoomviewheight;
  zoomleft = zoomx - (vw / 2) / f;
  zoomtop = zoomy - (vh / 2) / f;
  if (zoomleft < 0) zoomleft = 0;
  if (zoomtop < 0) zoomtop = 0;
  // The view never spans more than the image (553 x 383 at factor 1), so the
  // corrected corner cannot become negative.
  const int cols = visiblepixels(vw, f), rows = visiblepixels(vh, f);
  if (zoomleft + cols > imgwidth) zoomleft = imgwidth - cols;
  if (zoomtop + rows > imgheight) zoomtop = imgheight - rows;
}

bool drawzoomview() {
  const int f = zoomfactorused();
  const int vw = zoomviewwidth, vh = zoomviewheight;
  const bool sized = displaybitmap.width == imgwidth && displaybitmap.height == imgheight &&
                     zoombitmap.width >= vw && zoombitmap.height >= vh;
  // placezoom keeps the corner in range; this guards callers that skipped it.
  const bool inside = zoomleft >= 0 && zoomtop >= 0 &&
                      zoomleft + visiblepixels(vw, f) <= imgwidth &&
                      zoomtop + visiblepixels(vh, f) <= imgheight;
  if (!sized || !inside) return false;
  for (int r = 0; r < vh; ++r) {
    const std::uint8_t* src = displaybitmap.row(zoomtop + r / f) + std::size_t(zoomleft) * 3;
    std::uint8_t* dst = zoombitmap.row(r);
    for (int c = 0; c < vw; ++c) std::memcpy(dst + 3 * c, src + 3 * (c / f), 3);
  }
  return true;
}

void setzoomfactor(int value) { zoomfactor = std::clamp(value, minfactor, maxfactor); }

}  // namespace orvik
