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
//   shades of grey: the Minkowski p-norm of each channel (Finlayson and
//     Trezzi, "Shades of Gray and Colour Constancy", 2004);
//   grey edge: the Minkowski p-norm of each channel's gradient after a
//     Gaussian blur (van de Weijer, Gevers and Gijsenij, "Edge-Based Color
//     Constancy", IEEE TIP 2007);
// grey pixels (Yang, Gao and Li, CVPR 2015); and grey world (p = 1). The
// estimate is the median of the first three. The correction is damped
// towards the current gains where
// the estimate is not to be trusted: when the estimators disagree, when the
// scene's colours span a narrow gamut (a scene filled by one colour fools
// every one of them), or when the estimate is no colour a light can have.
struct AutoBalanceTuning {
  double sogpower = 6;     // shades of grey
  double gepower = 6;      // grey edge
  double gesigma = 1;      // grey edge blur, in reduced pixels (4 sites each)
  double gpsigma = 1, gpshare = 0.02;  // grey pixels: blur, share of the cells taken
  // Disagreement, the largest log-chromaticity distance between grey world,
  // shades of grey and grey edge: full trust up to trustspread, none from
  // distrustspread.
  double trustspread = 0.30, distrustspread = 0.40;
  // Gamut, the RMS spread of the scene's chromaticities: none at
  // narrowgamut, full trust from widegamut.
  double narrowgamut = 0.02, widegamut = 0.04;
  // The light's red and blue response relative to green: trusted inside
  // plausiblelow .. plausiblehigh, none from `implausible` beyond (in ln).
  double plausiblelow = 0.2, plausiblehigh = 1.2, implausible = 0.6;
};

struct LightEstimate {
  double red = 0, green = 0, blue = 0;
};

struct AutoBalance {
  LightEstimate greyworld, shadesofgrey, greyedge, greypixels, estimate;
  double spread = 0;      // disagreement of the estimators
  double gamut = 0;       // spread of the scene's colours
  double confidence = 0;  // 0..1: the share of the correction applied
  BalanceGains gains;     // the damped spin values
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
