/*
 * Checks the rendering of site values to display colours, first pixel by pixel and then through
 * the previews that fill previewbitmap. Settings go from the spin values of a FakePlatform through
 * readrendersettings into a Renderer, and renderpixel takes a site through gain, XYZ, L*a*b* and
 * back while it leaves each stage in a set of registers. Expected values come from fixed tables,
 * from the plain conversion functions, or from a single renderpixel call set against a whole
 * preview. The plane, the levels and colourregisters are process-wide, so tests reset them first
 * and copy the registers before another render overwrites them.
 */
#include "colour/render.h"
#include "commands/rendersettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour/colourmath.h"
#include "commands/preview.h"
#include "image/arith.h"
#include "image/parallel.h"
#include "image/planes.h"
#include "image/views.h"
#include "tests/support/fakeplatform.h"

namespace orvik {
namespace {

using testing::FakePlatform;

// One rendered pixel: the channels just after the gains, and the colour shown at the end. The
// gained values need fields of their own because the registers that held them carry the display
// values once the pixel is done.
struct Shown {
  int gainedred, gainedgreen, gainedblue;
  Colour out;
};

// renderpixel with the settings of p as the preview reads them.
Shown render(FakePlatform& p, int red, int green, int blue) {
  // Built anew on each call, so a setspin made just before takes effect, and the result does not
  // depend on a renderer the previews have kept.
  const Renderer r(readrendersettings(p, SettingsRead::preview));
  Shown s{};
  // The callback runs during the render, and the gained values have to be copied at that stage,
  // before the conversion back to RGB writes the same registers.
  s.out = renderpixel(r, colourregisters, red, green, blue, [&](Stage st, const ColourRegisters& c) {
    if (st != Stage::gained) return;
    s.gainedred = c.redval;
    s.gainedgreen = c.greenval;
    s.gainedblue = c.blueval;
  });
  return s;
}

TEST(RenderPixel, InitialSettingsTable) {
  // Each row holds the site, its gained values and the shown colour. The initial gains are 130, 90
  // and 100 percent: 40, 40, 40 becomes 52, 36, 40, and a site of 1 stays 1 in every channel, as
  // 1.3 and 0.9 both round to 1.
  struct Case { int r, g, b, gr, gg, gb, sr, sg, sb; } cases[] = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0},
      {1, 1, 1, 1, 1, 1, 1, 1, 1},
      {10, 10, 10, 13, 9, 10, 23, 9, 11},
      {40, 40, 40, 52, 36, 40, 57, 40, 45},
      {100, 100, 100, 130, 90, 100, 97, 64, 72},
      {500, 500, 500, 650, 450, 500, 255, 174, 203},
      {1000, 1000, 1000, 1300, 900, 1000, 255, 255, 255},
      {300, 200, 100, 390, 180, 100, 206, 89, 73},
      {100, 200, 300, 130, 180, 300, 88, 102, 144},
  };
  testing::resetall();
  FakePlatform p;
  for (const Case& k : cases) {
    const Shown s = render(p, k.r, k.g, k.b);
    const std::string at = std::to_string(k.r) + "," + std::to_string(k.g) + "," + std::to_string(k.b);
    EXPECT_EQ(s.gainedred, k.gr) << at;
    EXPECT_EQ(s.gainedgreen, k.gg) << at;
    EXPECT_EQ(s.gainedblue, k.gb) << at;
    EXPECT_EQ(s.out.red, k.sr) << at;
    EXPECT_EQ(s.out.green, k.sg) << at;
    EXPECT_EQ(s.out.blue, k.sb) << at;
  }
  // The white level is the white spin less the black one, 700 - 10.
  EXPECT_EQ(whitelevel, 690);
  EXPECT_EQ(blacklevel, 10 / 10.24);
}

TEST(RenderPixel, GreyStaysGreyAndSaturationZeroRemovesColour) {
  testing::resetall();
  FakePlatform p;
  // At 100 percent these gains and saturations change nothing, so equal channels should come out
  // equal. The conversion to XYZ and back still rounds, which is why blue ends one lower at 690.
  for (Spin s : {Spin::red, Spin::green, Spin::blue, Spin::sata, Spin::satb}) p.setspin(s, 100);
  struct Case { int v, r, g, b; } greys[] = {
      {100, 72, 72, 72}, {300, 144, 144, 144}, {500, 202, 202, 202}, {690, 251, 251, 250}};
  for (const Case& k : greys) {
    const Colour c = render(p, k.v, k.v, k.v).out;
    EXPECT_EQ(c.red, k.r) << k.v;
    EXPECT_EQ(c.green, k.g) << k.v;
    EXPECT_EQ(c.blue, k.b) << k.v;
  }
  // With a* and b* multiplied by 0 the lightness alone is left, so a coloured site gives three
  // equal channels.
  p.setspin(Spin::sata, 0);
  p.setspin(Spin::satb, 0);
  const Colour c = render(p, 300, 200, 100).out;
  EXPECT_EQ(c.red, 115);
  EXPECT_EQ(c.green, 115);
  EXPECT_EQ(c.blue, 115);
}

// The plain path through the process-wide registers, step by step.
ColourRegisters plainpath(const RenderSettings& s, int red, int green, int blue) {
  // The conversion functions take no registers as argument and work on colourregisters, so what is
  // written through this reference is their input. The return hands out a copy, which the next
  // call cannot change.
  ColourRegisters& c = colourregisters;
  c.blueval = gainvalue(blue, s.bluegain);
  c.greenval = gainvalue(green, s.greengain);
  c.redval = gainvalue(red, s.redgain);
  rgbtoxyz();
  xyztolab();
  // Saturation scales a* and b*, so it has to come after xyztolab has set them and before labtoxyz
  // uses them.
  c.astar = c.astar * s.sata;
  c.bstar = c.bstar * s.satb;
  labtoxyz();
  // Gamma is taken from the process-wide gammaval and not from s, so s must be the settings read
  // last.
  xyztorgb(gammaval);
  return c;
}

bool same(const ColourRegisters& a, const ColourRegisters& b) {
  // Compared without a tolerance: a difference in the last bit of an intermediate value counts,
  // even where the shown bytes agree.
  return a.redval == b.redval && a.greenval == b.greenval && a.blueval == b.blueval &&
         a.xval == b.xval && a.yval == b.yval && a.zval == b.zval && a.lstar == b.lstar &&
         a.astar == b.astar && a.bstar == b.bstar;
}

TEST(RenderPixel, TableEqualsPlainRegisterPathForEverySiteValue) {
  // Every 16-bit value in every channel, below and beyond the table, under
  // settings that wrap the gained value, make the white level negative or 1.
  struct Setting { int red, green, blue, gamma, sata, satb, white, black; } settings[] = {
      {130, 90, 100, 150, 200, 100, 700, 10},
      {1000, 999, 7, 37, 1000, 0, 1024, 1023},
      {100, 100, 100, 1000, 0, 300, 10, 700},
      {1, 500, 333, 1, 50, 1000, 1024, 0},
  };
  for (const Setting& st : settings) {
    testing::resetall();
    FakePlatform p;
    p.spins = {st.red, st.green, st.blue, st.gamma, st.sata, st.satb, st.white, st.black};
    const RenderSettings s = readrendersettings(p, SettingsRead::preview);
    const Renderer r(s);
    int mismatches = 0;
    for (int v = 0; v < 65536; ++v) {
      const unsigned u = unsigned(v);  // products wrap in unsigned, never overflow
      // The multipliers are odd, so modulo 65536 each product also runs once through all 16-bit
      // values while v does, in another order. For v = 1 the first triple is 1, 40514, 9980.
      const int triples[2][3] = {{v, int((u * 40503 + 11) & 0xFFFF), int((u * 9973 + 7) & 0xFFFF)},
                                 {int((u * 7919) & 0xFFFF), v, int((u * 31 + 5) & 0xFFFF)}};
      for (const auto& t : triples) {
        // A register set of its own keeps this result apart from colourregisters, which plainpath
        // overwrites.
        ColourRegisters lean;
        const Colour out = renderpixel(r, lean, t[0], t[1], t[2]);
        const ColourRegisters plain = plainpath(s, t[0], t[1], t[2]);
        if (!same(lean, plain) || out.red != plain.redval || out.green != plain.greenval ||
            out.blue != plain.blueval)
          ++mismatches;
      }
      ColourRegisters lean;
      const int a = int((u * 3) & 0xFFFF), b = int((u * 5) & 0xFFFF);
      // The two triples above put v in red and in green; this one puts it in blue.
      renderpixel(r, lean, a, b, v);
      if (!same(lean, plainpath(s, a, b, v))) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0) << "white " << st.white << " black " << st.black;
  }
}

TEST(PreviewRgb, SizesRendersEveryStepthSiteAndRepaints) {
  testing::resetall();
  // Shown sites hold 500 (255, 174, 203); the sites between hold 1000, which
  // would show as white.
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) {
      std::uint16_t* c = rgb(x, y);
      c[redidx] = c[greenidx] = c[blueidx] = (x % 8 || y % 8) ? 1000 : 500;
    }
  FakePlatform p;
  previewrgb(p, 8);
  // The window is 34 larger than the bitmap each way: 297 + 34 and 216 + 34 here, 594 + 34 and 432
  // + 34 after previewClick, which draws every fourth site.
  EXPECT_EQ(p.outersizes[Window::preview], std::make_pair(331, 250));
  ASSERT_EQ(previewbitmap.width, 297);
  ASSERT_EQ(previewbitmap.height, 216);
  EXPECT_EQ(p.events, (std::vector<std::string>{"show:preview", "front:preview", "repaint:preview"}));
  int wrong = 0;
  for (int r = 0; r < 216; ++r)
    for (int c = 0; c < 297; ++c) {
      const std::uint8_t* px = previewbitmap.row(r) + 3 * c;
      // Bitmap bytes are stored blue, green, red, the reverse of the order in which the colour is
      // given above.
      wrong += px[0] != 203 || px[1] != 174 || px[2] != 255;
    }
  EXPECT_EQ(wrong, 0);

  previewClick(p);
  EXPECT_EQ(p.outersizes[Window::preview], std::make_pair(628, 466));
  EXPECT_EQ(previewbitmap.width, 594);
  EXPECT_EQ(previewbitmap.height, 432);
}

// A view whose sites differ in green alone takes a table over green; one
// site read by the preview that differs, in green (the table) or in red, blue
// or a green beyond the table (the sweep, after part of the view was drawn),
// must still show, wherever it lies, and the registers must end as the last
// pixel leaves them.
TEST(PreviewRgb, OneDifferentSiteShowsOnAViewOfOneColour) {
  // The position -1, -1 stands for no different site at all. Green 4095 and 4096 lie on either
  // side of the table's end.
  struct Case { int x, y, channel, value; } cases[] = {
      {-1, -1, greenidx, 0},      {0, 0, greenidx, 900},       {0, 8, greenidx, 4095},
      {8, 0, greenidx, 1},        {1200, 640, greenidx, 917},  {2368, 1720, greenidx, 901},
      {1200, 640, redidx, 900},   {2368, 1720, blueidx, 0},    {0, 8, greenidx, 4096},
      {2368, 1720, greenidx, 65535},
  };
  for (const Case& c : cases) {
    testing::resetall();
    for (int x = 0; x < imgwidth; ++x)
      for (int y = 0; y < imgheight; ++y) {
        std::uint16_t* cell = rgb(x, y);
        cell[redidx] = 300, cell[greenidx] = 203, cell[blueidx] = 100;
      }
    int odd[3] = {100, 203, 300};  // blue, green, red
    // The inner assignment puts the value into odd as well, so the plane and the expected colour
    // get the same change. The order of odd follows the channel indices, hence odd[2] for red.
    if (c.x >= 0) rgb(c.x, c.y)[c.channel] = std::uint16_t(odd[c.channel] = c.value);
    FakePlatform p;
    previewrgb(p, 8);
    // Copied at once, because the render calls below write the same registers.
    const ColourRegisters after = colourregisters;
    const Colour plain = render(p, 300, 203, 100).out, other = render(p, odd[2], odd[1], odd[0]).out;
    const std::string at = std::to_string(c.x) + "," + std::to_string(c.y) + " channel " +
                           std::to_string(c.channel) + " value " + std::to_string(c.value);
    int wrong = 0;
    for (int r = 0; r < 216; ++r)
      for (int col = 0; col < 297; ++col) {
        const Colour want = col * 8 == c.x && r * 8 == c.y ? other : plain;
        const std::uint8_t* px = previewbitmap.row(r) + 3 * col;
        wrong += px[0] != want.blue || px[1] != want.green || px[2] != want.red;
      }
    EXPECT_EQ(wrong, 0) << at;
    if (c.x >= 0) {
      // If the different site had the same shown colour as the others, the pixel count above would
      // prove nothing.
      EXPECT_FALSE(plain.green == other.green && plain.red == other.red && plain.blue == other.blue) << at;
    }
    // The registers as the last pixel, site (2368, 1720), leaves them.
    if (c.x == 2368)
      render(p, odd[2], odd[1], odd[0]);
    else
      render(p, 300, 203, 100);
    const ColourRegisters& want = colourregisters;
    EXPECT_TRUE(after.redval == want.redval && after.greenval == want.greenval && after.blueval == want.blueval &&
                after.xval == want.xval && after.yval == want.yval && after.zval == want.zval &&
                after.lstar == want.lstar && after.astar == want.astar && after.bstar == want.bstar)
        << at;
  }
}

TEST(PreviewRgb, SpinHandlersRenderAtStepEightAndReadTheSettings) {
  testing::resetall();
  rgb(0, 0)[redidx] = 200;
  FakePlatform p;
  void (*handlers[])(Platform&) = {SpinredChange,  SpingreenChange, SpinblueChange, SpingammaChange,
                                   SpinSataChange, SpinsatbChange,  SpinwhiteChange};
  for (auto handler : handlers) {
    // Shrunk before each handler, so that the width of 297 can only come from that handler's own
    // preview.
    previewbitmap.resize(1, 1);
    handler(p);
    EXPECT_EQ(previewbitmap.width, 297);
  }
  EXPECT_EQ(p.repaints[Window::preview], 7);
  // Spinblack changes go through SpinwhiteChange and take effect.
  const std::vector<std::uint8_t> before(previewbitmap.row(0), previewbitmap.row(0) + 3);
  p.setspin(Spin::black, 300);
  p.setspin(Spin::gamma, 220);
  SpinwhiteChange(p);
  EXPECT_NE(std::vector<std::uint8_t>(previewbitmap.row(0), previewbitmap.row(0) + 3), before);
  EXPECT_EQ(whitelevel, 400);
  EXPECT_EQ(blacklevel, 300 / 10.24);
  EXPECT_EQ(gammaval, 2.2);
  EXPECT_EQ(gamlin, gamlinfor(2.2));
}

TEST(PreviewRgb, ClearedPlaneIsBlackForAnyBlackLevelBelowWhite) {
  // Black 699 under the initial white of 700 leaves a white level of 1, the smallest whole one
  // above zero.
  for (int black : {0, 10, 699}) {
    testing::resetall();
    FakePlatform p;
    p.setspin(Spin::black, black);
    previewrgb(p, 8);
    int lit = 0;
    for (std::uint8_t b : previewbitmap.pixels) lit += b != 0;
    EXPECT_EQ(lit, 0) << black;
  }
}

// The previews keep the renderer they made while its settings stand: each
// change of one, and a change back, must show in the very next preview,
// whichever of the two drawings makes it.
TEST(PreviewRgb, EachChangeOfASettingShowsInTheNextPreview) {
  testing::resetall();
  for (int x = 0; x < imgwidth; ++x)
    for (int y = 0; y < imgheight; ++y) {
      std::uint16_t* cell = rgb(x, y);
      cell[redidx] = 300, cell[greenidx] = 203, cell[blueidx] = 100;
    }
  struct Step { Spin spin; int value; } steps[] = {
      {Spin::red, 100},  {Spin::red, 150},  {Spin::green, 80}, {Spin::blue, 130}, {Spin::gamma, 220},
      {Spin::sata, 40},  {Spin::satb, 170}, {Spin::white, 900}, {Spin::black, 90}, {Spin::black, 0},
      {Spin::red, 100},
  };
  FakePlatform p;
  Colour before{};
  for (std::size_t k = 0; k < std::size(steps); ++k) {
    p.setspin(steps[k].spin, steps[k].value);
    // The two drawings take turns, so a renderer kept by one meets the changed setting in the
    // other. The plane holds 300, 203, 100 throughout, so both must give the same picture.
    if (k % 2)
      previewrgbuniform(p, 8, 300, 203, 100);
    else
      previewrgb(p, 8);
    const Colour want = render(p, 300, 203, 100).out;
    int wrong = 0;
    for (int r = 0; r < 216; ++r)
      for (int c = 0; c < 297; ++c) {
        const std::uint8_t* px = previewbitmap.row(r) + 3 * c;
        wrong += px[0] != want.blue || px[1] != want.green || px[2] != want.red;
      }
    EXPECT_EQ(wrong, 0) << "step " << k;
    // Each step has to alter the shown colour, or a preview made with the old settings would pass
    // unnoticed. The first step has no earlier colour to compare with.
    if (k > 0) {
      EXPECT_FALSE(want.red == before.red && want.green == before.green && want.blue == before.blue)
          << "step " << k << " changes nothing the test can see";
    }
    before = want;
  }
}

TEST(PreviewRgb, WhiteEqualToBlackFaultsAtTheFirstPixelWithoutRepaint) {
  // White and black both at 700 make the white level 0. A red of 7 is gained to 9, and 9 / 0 is a
  // division by zero, while a red of 0 gives 0 / 0, an invalid operation, so the two sites fault
  // with different texts.
  for (int red : {0, 7}) {
    testing::resetall();
    rgb(0, 0)[redidx] = std::uint16_t(red);
    FakePlatform p;
    p.setspin(Spin::black, 700);
    try {
      previewrgb(p, 8);
      ADD_FAILURE() << "no fault";
    } catch (const ArithmeticError& e) {
      EXPECT_EQ(e.what(), std::string(red ? divbyzerotext : invalidoptext));
    }
    EXPECT_EQ(previewbitmap.width, 297);  // resized before the render
    EXPECT_EQ(p.repaints[Window::preview], 0);
    EXPECT_EQ(colourregisters.redval, red ? 9 : 0);  // the gained values are in
  }
}

}  // namespace
}  // namespace orvik
