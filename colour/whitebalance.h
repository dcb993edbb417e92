// White balance and levels from the colour plane: kernels that read rgbplane
// and return spin edit values; they touch no window. The commands that set
// the spin edits from them are in colour/balancecommands.h.
//
// A gain is a spin value in hundredths; a channel renders as value x gain.
// A neutral surface whose channel means are R, G, B renders grey when
// red x R = green x G = blue x B, so with Spingreen kept:
//   red = round(green x G / R), blue = round(green x G / B)  (halves to even),
// limited to the spin range 0..1000.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "image/status.h"

namespace orvik {

// A rectangle of sites: columns x .. x + width - 1, rows y .. y + height - 1.
struct SiteRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const SiteRect&) const = default;
};

// The part of r inside the image (possibly empty).
SiteRect clipped(const SiteRect& r);

// The 9 x 9 sites centred on (x, y), clipped to the image: the area a click
// without a drag takes.
SiteRect clickarea(int x, int y);

// "x,y wxh", as the log notes and the messages name an area.
std::string describe(const SiteRect& r);

// Exact means of rgbplane's channels over the sites of an area.
struct ChannelMeans {
  double red = 0, green = 0, blue = 0;
  std::int64_t sites = 0;
};
ChannelMeans areameans(const SiteRect& area);  // area already clipped

struct BalanceGains {
  int red = 0, blue = 0;  // the spin values of Spinred and Spinblue
};

// The gains that render means of a neutral area grey with Spingreen at
// `green`. A mean of 0 in any channel (or an empty area) is refused with a
// message saying which; nothing neutral can be made of it.
Status gainsformeans(const ChannelMeans& m, int green, BalanceGains& out);

// The same rule for an estimate of the light's colour (its channel responses).
BalanceGains gainsforlight(double red, double green, double blue, int greenspin);

// Automatic white balance. Published estimators of the light's colour run
// over a reduced copy of the colour plane:
//   grey world and shades of grey: the Minkowski p-norm of each channel
//     (Finlayson and Trezzi, "Shades of Gray and Colour Constancy", 2004);
//   grey edge: the Minkowski p-norm of each channel's gradient after a
//     Gaussian blur (van de Weijer, Gevers and Gijsenij, "Edge-Based Color
//     Constancy", IEEE TIP 2007);
//   grey pixels (Yang, Gao and Li, CVPR 2015);
//   bright and dark pixels (Cheng, Prasad and Brown, JOSA A 2014);
//   bright pixels (Joze, Drew, Finlayson and Rey, CIC 2012);
//   grey index (Qian, Kamarainen, Nikkanen and Matas, CVPR 2019).
// The estimate is the median of some of them (the members), in
// log-chromaticity. A prior on plausible lights keeps it to the box of red
// and blue responses a light gives a raw sensor (projected onto the box,
// and damped with its distance outside), and the correction is shrunk
// smoothly towards none as its size comes down to the error to expect of it
// (from the estimators' disagreement). Every number below was chosen by
// measurement on half of the photographs of bench/quality/wb_run.sh.
struct AutoBalanceTuning {
  double sogpower = 6;     // shades of grey
  double gepower = 6;      // grey edge
  double gesigma = 1;      // grey edge blur, in reduced pixels (4 sites each)
  double gpsigma = 1, gpshare = 0.02;  // grey pixels: blur, share of the cells taken
  double pcashare = 0.035;             // bright and dark pixels: share taken at each end
  double brightshare = 0.02;           // bright pixels: share taken
  double gisigma = 2, gishare = 0.002;  // grey index: blur of the logs, share of the cells taken
  // Estimators by bit: grey world 1, shades of grey 2, grey edge 4, grey
  // pixels 8, bright and dark 16, bright pixels 32, grey index 64. The estimate is the
  // median of `members`; the disagreement, the RMS distance of `disagreeing`
  // from the estimate.
  unsigned members = 2 | 4 | 32, disagreeing = 1 | 2 | 32;
  // The expected error of the estimate (in ln): errorfloor plus
  // errorperspread times the disagreement. The floor is what the best of
  // them is typically off on a varied scene, where they all agree. 1.1
  // (was 1.0) is the least that leaves no scene of known light of the tuning
  // half of wb_scenes.sh --scenes 80 more cast than before (one of 24
  // surfaces under D50, disagreement 0.41, ended 0.589 from 0.587).
  double errorfloor = 0.05, errorperspread = 1.1;
  // Shrinking: the share 1 - (error / size)^shrinkpower of a correction of
  // `size` (in ln) is applied, none below its expected error.
  double shrinkpower = 4;
  // The light's red and blue responses relative to green: inside
  // plausiblelow .. plausiblehigh, fully trusted; beyond, projected onto
  // that box and trusted less, the more so the more the estimators disagree:
  // not at all once the distance outside (in ln) times 1 + `implausibleperspread`
  // x the disagreement reaches `implausible`. Estimators that agree on a light
  // just outside the box are mostly off by their usual error; estimators that
  // disagree and whose median still lies outside are led by the scene's own
  // colour (a meadow's green), which a small cast cannot outweigh.
  double plausiblelow = 0.2725, plausiblehigh = 0.951, implausible = 0.55, implausibleperspread = 12;
  // A narrow gamut: the width of the scene's colours (the diagonal of the
  // 10 % .. 90 % ranges of the cells' log-chromaticities) at or below
  // `narrowgamut` leaves the gains alone, at or above `widegamut` does not
  // damp. A scene of one hue (bare wood, a meadow) fools every estimator
  // alike, so their agreement says nothing there; a cast moves every cell
  // alike, so the width does not depend on it.
  double narrowgamut = 0.17, widegamut = 0.19;
  // Lights on a locus, in place of the box (off unless chosen): a light's
  // log-chromaticity x lies on the line normal . x = locusoffset (both
  // scaled with the normal to unit length), between
  // `locusalong` along it (direction (normal.v, -normal.u)). An estimate no
  // farther than `locuswidth` from the line is projected onto that segment
  // and the disagreement measured along it only; one farther off takes the
  // box as without the locus.
  // The line is fitted to the daylight, tungsten and shade casts of
  // bench/quality/wb_run.sh (which lie on it within 0.004); a sensor's own
  // locus would come from its spectral responses, which we do not have.
  bool locus = false;
  double locuswidth = 10;
  double locusnormal[2] = {0.7961, 0.6052}, locusoffset = -0.7158;
  double locusalong[2] = {-0.53, 0.82};
};

struct LightEstimate {
  double red = 0, green = 0, blue = 0;
};

struct AutoBalance {
  LightEstimate greyworld, shadesofgrey, greyedge, greypixels, brightanddark, brightpixels, greyindex;
  LightEstimate estimate;    // the members' median, projected onto the plausible box
  double spread = 0;         // disagreement of the estimators (RMS, in ln)
  double expectederror = 0;  // of the estimate, in ln
  double outside = 0;        // distance of the median outside the plausible box, in ln
  double gamut = 0;          // width of the scene's colours, in ln
  double confidence = 0;     // 0..1: the share of the correction applied
  BalanceGains estimated;    // the spin values of the (projected) estimate
  BalanceGains gains;        // the damped spin values
};

// Estimates from rgbplane (sites of every channel near its clipping and the
// darkest ones left out) and damps from the current spin values. Refuses a
// plane with too few usable sites (a black or fully clipped image).
Status autowhitebalance(int red, int green, int blue, AutoBalance& out,
                        const AutoBalanceTuning& tuning = {});

// Auto levels: Spinblack and Spinwhite from the histogram of each site's
// largest gained channel (value x gain, rounded as the renderer does): the
// 0.1 % point renders black and the 99.9 % point white. The renderer divides
// by Spinwhite - Spinblack and takes Spinblack / 10.24 off L*, so
// white - black = the high point and black = 10.24 x L* of a grey at the low
// point's share of it. Where that would put white above 1024, white is 1024
// and black 1024 - high (0 at the least): the highlights keep their place.
// Refuses a plane that is all 0.
struct LevelValues {
  int black = 0, white = 0;
  int low = 0, high = 0;  // the two points of the histogram
};
inline constexpr double levelslowshare = 0.001, levelshighshare = 0.999;
Status autolevels(int red, int green, int blue, LevelValues& out);

}  // namespace orvik
