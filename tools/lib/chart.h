// The built-in test chart: a synthetic scene made to look like what the
// sensor delivers, so that the default development shows it well.
#pragma once

#include <cstdint>
#include <vector>

namespace orvik::tools {

// The chart's sensor black level: every site carries it, and the dark band
// over the top rows (row 2 among them) holds it alone.
inline constexpr int chartblack = 30;
inline constexpr int chartdarkrows = 12;

// Sensor values for a colour given as display values 0..255: the default
// development (gains 1.3, 0.9, 1.0, white 700, black 10, gamma 1.5, a* twice)
// run backwards, plus chartblack. Element 0 red, 1 green, 2 blue.
struct SensorColour {
  double red, green, blue;
};
SensorColour sensorfor(double red, double green, double blue);

// The scene mosaicked: 2376 x 1728 values 0..1023 in row order. Red sites
// have x and y even, blue sites both odd, green the rest. Patches of known
// colours, a grey ramp, sharp horizontal, vertical and diagonal edges, fine
// stripes near the sampling limit, a zone plate and a dark corner, with a
// little fixed noise.
std::vector<std::uint16_t> makechart();

// Where the chart's colour patches lie and what they should show.
struct ChartPatch {
  int left, top, width, height;
  std::uint8_t red, green, blue;  // intended display colour
};
const std::vector<ChartPatch>& chartpatches();

}  // namespace orvik::tools
