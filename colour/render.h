// The rendering settings and the one per-pixel pipeline, renderpixel, that the
// preview, the colour management pass and the colour trace all run.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "colour/colourmath.h"
#include "colour/histogram.h"
#include "image/bitmap.h"

namespace orvik {

// The settings local to one render; gammaval, gamlin, blacklevel and whitelevel
// are the shared values of image/planes.h.
struct RenderSettings {
  double redgain = 1, greengain = 1, bluegain = 1;
  double sata = 1, satb = 1;
};

// Nearest integer to value * gain, halves to even, kept to its low 16 bits.
inline std::uint16_t gainvalue(double value, double gain) {
  return std::uint16_t(std::int64_t(std::nearbyint(value * gain)));
}

// One render's settings, with the shared values taken as they are when it is
// made, and a table of the per-channel input stage (gain, then rgbtoxyz's
// division, linearisation and scaling) for the site values that occur in
// practice. The table holds exactly what the arithmetic gives; values beyond
// it are computed. With a white level of 0 there is no table, so the division
// faults inside the pixel, where it would.
class Renderer {
 public:
  static constexpr int tablesize = 2048;  // covers 10-bit sensor values with headroom

  explicit Renderer(const RenderSettings& s);

  const RenderSettings settings;
  const std::int32_t white;
  const double black, gamma, slope;

  // A white level or a gamma of 0: the only settings under which a render faults.
  bool canfault() const { return white == 0 || gamma == 0; }

  std::uint16_t gained(int channel, int value) const {
    return unsigned(value) < tablelimit_ ? gains_[channel][value] : gainvalue(value, gain_[channel]);
  }
  double linear(int channel, int value, std::uint16_t gained) const {
    return unsigned(value) < tablelimit_ ? linears_[channel][value] : inputstage(gained, white);
  }
  // For sweeps that keep no registers: the table of a channel (site values
  // below tablelimit()), and the linearised channel of any site value.
  const double* lineartable(int channel) const { return linears_[channel].data(); }
  unsigned tablelimit() const { return tablelimit_; }
  double linearof(int channel, int value) const {
    return unsigned(value) < tablelimit_ ? linears_[channel][value]
                                         : inputstage(gainvalue(value, gain_[channel]), white);
  }

 private:
  std::array<double, 3> gain_;  // indexed by channel index
  unsigned tablelimit_ = 0;
  std::array<std::vector<std::uint16_t>, 3> gains_;
  std::array<std::vector<double>, 3> linears_;
};

// The points of the pipeline at which the colour trace prints the registers.
enum class Stage { gained, xyz, lab, xyzback, done };

struct NoTrace {
  void operator()(Stage, const ColourRegisters&) const {}
};

// renderpixel up to the rounding of xyztorgb: the encoded channels, from which
// the display bytes and the 16-bit save's values are both made.
template <class Trace>
Encoded renderencoded(const Renderer& r, ColourRegisters& c, int red, int green, int blue,
                      Trace&& trace) {
  c.blueval = r.gained(blueidx, blue);
  c.greenval = r.gained(greenidx, green);
  c.redval = r.gained(redidx, red);
  trace(Stage::gained, c);
  // rgbtoxyz, red first: with a white level of 0 the red division faults.
  const double rl = r.linear(redidx, red, c.redval);
  const double gl = r.linear(greenidx, green, c.greenval);
  const double bl = r.linear(blueidx, blue, c.blueval);
  xyzsums(c, rl, gl, bl);
  trace(Stage::xyz, c);
  xyztolab(c, r.black);
  c.astar = c.astar * r.settings.sata;
  c.bstar = c.bstar * r.settings.satb;
  trace(Stage::lab, c);
  labtoxyz(c);
  trace(Stage::xyzback, c);
  return xyztoencoded(c, r.gamma, r.slope);
}

// Renders one site through the registers c: gains (blue, green, red), rgbtoxyz,
// xyztolab, a* and b* scaled by the saturation factors, labtoxyz,
// xyztorgb(gamma). Returns the display bytes; c keeps every register's value,
// or the partial values when the arithmetic faults.
template <class Trace>
Colour renderpixel(const Renderer& r, ColourRegisters& c, int red, int green, int blue,
                   Trace&& trace) {
  const Encoded e = renderencoded(r, c, red, green, blue, trace);
  c.redval = displayvalue(e.red);
  c.greenval = displayvalue(e.green);
  c.blueval = displayvalue(e.blue);
  trace(Stage::done, c);
  return {std::uint8_t(c.blueval), std::uint8_t(c.greenval), std::uint8_t(c.redval)};
}

inline Colour renderpixel(const Renderer& r, ColourRegisters& c, int red, int green, int blue) {
  return renderpixel(r, c, red, green, blue, NoTrace{});
}

// Draws view pixel (col, row) = site (col * step, row * step) of rgbplane for
// cols x rows pixels into bm, rows top to bottom, over worker threads; with
// settings that can fault, in one row-order sweep. When a pixel faults, the
// error is rethrown and bm and colourregisters are left as that sweep leaves
// them: rows above the faulting pixel and the pixels left of it drawn, the
// rest as before. Otherwise colourregisters hold the last pixel's values.
// Settings that cannot fault take the filtered vector kernel
// (colour/renderfast.h), whose bytes equal renderpixel's for every input.
//
// With `counts`, the histogram of the drawn rows (colour/histogram.h) is
// counted too: by the vector kernel band by band on the worker that drew the
// band, while its bytes are in cache; otherwise after the sweep (also when
// it faults, of what it drew).
void renderview(const Renderer& r, Bitmap& bm, int step, int cols, int rows, Histogram* counts = nullptr);

// Lets renderview take the vector kernel (the default) or not, so that tests
// can compare the two.
void usevectorpath(bool on);

// How many pixels of the last renderview the kernel sent back to renderpixel;
// -1 when that render took the scalar sweep.
long lastrenderrecomputed();

}  // namespace orvik
