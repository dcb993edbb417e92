// The zoom over any sequence of clicks, spin-edit values, factors set behind
// the spin edit's back, corners set without placezoom, and bitmaps of other
// sizes than the windows create.
//
// The display bitmap holds a pattern in which every pixel names its own
// column and row, so after each draw every view pixel can be traced to the
// display pixel it came from. Checked after every step: a draw copies display
// pixel (zoomleft + c div f, zoomtop + r div f) into view pixel (c, r) and
// leaves the zoom bitmap's margin alone; a skipped draw changes nothing; a
// click inside the image keeps the clicked pixel in view, centred where the
// edges allow.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "commands/zoom.h"
#include "fuzz/fuzzsupport.h"
#include "image/planes.h"
#include "image/views.h"
#include "output/zoom.h"
#include "tests/support/fakeplatform.h"

namespace {

using namespace orvik;
using fuzz::check;

Colour named(int x, int y) {
  return {std::uint8_t(x), std::uint8_t(y), std::uint8_t((x >> 8) | (y >> 8) << 4)};
}

Bitmap namedbitmap(int w, int h) {
  Bitmap b;
  b.resize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Colour c = named(x, y);
      std::uint8_t* px = b.row(y) + 3 * x;
      px[0] = c.blue;
      px[1] = c.green;
      px[2] = c.red;
    }
  return b;
}

bool displayisfull() { return displaybitmap.width == imgwidth && displaybitmap.height == imgheight; }

// Display pixels along one axis of the view, the partial block included.
int visible(int view, int f) { return (view + f - 1) / f; }

// After a drawzoom: what it must have drawn, or that it drew nothing.
void checkdraw(const Bitmap& before, int repaintsbefore, testing::FakePlatform& p) {
  const int f = zoomfactorused();
  const int vw = zoomviewwidth, vh = zoomviewheight;
  const bool drew = p.repaints[Window::zoom] > repaintsbefore;
  const bool candraw = displayisfull() && zoombitmap.width >= vw && zoombitmap.height >= vh &&
                       zoomleft >= 0 && zoomtop >= 0 && zoomleft + visible(vw, f) <= imgwidth &&
                       zoomtop + visible(vh, f) <= imgheight;
  check(drew == candraw, "drawn when it must not be, or not drawn when it can be");
  check(zoombitmap.width == before.width && zoombitmap.height == before.height, "zoom bitmap resized");
  const std::size_t stride = zoombitmap.stride();
  const std::size_t view = drew ? 3 * std::size_t(vw) : 0;  // bytes of a row the draw owns
  std::vector<std::uint8_t> want(view);
  for (int r = 0; r < zoombitmap.height; ++r) {
    const std::uint8_t* now = zoombitmap.row(r);
    const std::uint8_t* was = before.row(r);
    if (stride == 0) break;  // an empty bitmap has no rows to compare
    if (!drew || r >= vh) {
      check(std::memcmp(now, was, stride) == 0, "a pixel outside the drawn view changed");
      continue;
    }
    for (int c = 0; c < vw; ++c) {
      const Colour n = named(zoomleft + c / f, zoomtop + r / f);
      want[3 * c] = n.blue;
      want[3 * c + 1] = n.green;
      want[3 * c + 2] = n.red;
    }
    check(std::memcmp(now, want.data(), view) == 0, "a view pixel does not show its display pixel");
    check(std::memcmp(now + view, was + view, stride - view) == 0, "the margin beside the view changed");
  }
}

// After placezoom for a clicked point.
void checkplace() {
  const int f = zoomfactorused();
  check(f >= 1 && f <= 99, "factor outside 1..99");
  const int cols = visible(zoomviewwidth, f), rows = visible(zoomviewheight, f);
  check(zoomleft >= 0 && zoomleft + cols <= imgwidth, "zoomleft outside the image");
  check(zoomtop >= 0 && zoomtop + rows <= imgheight, "zoomtop outside the image");
  if (zoomx >= 0 && zoomx < imgwidth && zoomy >= 0 && zoomy < imgheight) {
    check(zoomleft <= zoomx && zoomx < zoomleft + cols, "the clicked column is out of view");
    check(zoomtop <= zoomy && zoomy < zoomtop + rows, "the clicked row is out of view");
    const int left = zoomx - (zoomviewwidth / 2) / f, top = zoomy - (zoomviewheight / 2) / f;
    if (left >= 0 && left + cols <= imgwidth) check(zoomleft == left, "not centred on the column");
    if (top >= 0 && top + rows <= imgheight) check(zoomtop == top, "not centred on the row");
  }
}

// Click coordinates: mostly on the image, sometimes off it (a release after
// dragging out of the window), within what a window system delivers.
int coordinate(FuzzedDataProvider& in, int size) {
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0: return in.ConsumeIntegralInRange(-(1 << 24), 1 << 24);
    case 1: return in.ConsumeIntegralInRange(-5, 5);
    case 2: return in.ConsumeIntegralInRange(size - 5, size + 5);
    default: return in.ConsumeIntegralInRange(0, size - 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The windows' creation: the full display and the zoom at a typical outer size.
  if (!displayisfull()) displaybitmap = namedbitmap(imgwidth, imgheight);
  zoomformcreate(zoomviewwidth + 2, zoomviewheight + 50);
  zoomfactor = 2;
  zoomx = zoomy = zoomleft = zoomtop = 0;

  FuzzedDataProvider in(data, size);
  testing::FakePlatform p;
  for (int step = 0; step < 16 && in.remaining_bytes() > 0; ++step) {
    const Bitmap before = zoombitmap;
    const int repaints = p.repaints[Window::zoom];
    switch (in.ConsumeIntegralInRange(0, 9)) {
      case 0: case 1: case 2: {
        const int x = coordinate(in, imgwidth), y = coordinate(in, imgheight);
        Image1MouseUp(p, x, y);
        check(zoomx == x && zoomy == y, "the click was not taken");
        checkplace();
        checkdraw(before, repaints, p);
        break;
      }
      case 3: case 4: {
        const int v = in.ConsumeBool() ? in.ConsumeIntegralInRange(-2, 101) : in.ConsumeIntegral<int>();
        SpinEdit1Change(p, v);
        check(zoomfactor == std::clamp(v, 1, 99), "the spin value was not taken within 1..99");
        checkplace();
        checkdraw(before, repaints, p);
        break;
      }
      case 5:  // a factor that never came through the spin edit
        zoomfactor = in.ConsumeIntegral<int>();
        placezoom();
        checkplace();
        drawzoom(p);
        checkdraw(before, repaints, p);
        break;
      case 6:  // a corner that placezoom never saw
        zoomleft = in.ConsumeIntegralInRange(-100, imgwidth + 100);
        zoomtop = in.ConsumeIntegralInRange(-100, imgheight + 100);
        drawzoom(p);
        checkdraw(before, repaints, p);
        break;
      case 7: {  // a zoom window of another outer size
        const int w = in.ConsumeIntegralInRange(0, 700), h = in.ConsumeIntegralInRange(0, 500);
        zoomformcreate(w, h);
        const Bitmap fresh = zoombitmap;
        drawzoom(p);
        checkdraw(fresh, repaints, p);
        break;
      }
      case 8: {  // a display bitmap of another size, then back to full
        Bitmap other = namedbitmap(in.ConsumeIntegralInRange(0, 40), in.ConsumeIntegralInRange(0, 40));
        std::swap(displaybitmap, other);
        drawzoom(p);
        checkdraw(before, repaints, p);
        std::swap(displaybitmap, other);
        break;
      }
      case 9:
        placezoom();
        checkplace();
        break;
    }
  }
  return 0;
}
