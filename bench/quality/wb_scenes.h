// Scenes whose light is known exactly, for measuring automatic white balance
// (in the manner of Barnard, Cardei and Funt, "A comparison of computational
// color constancy algorithms", IEEE TIP 11(9), 2002): surfaces of measured
// spectral reflectance under lights of known spectral power, seen through a
// modelled sensor, the truth being the sensor's response to the light itself.
//
// The spectra are the CIE tables that Debian's colord-data installs under
// /usr/share/colord: the fifteen test colour samples, the daylight basis
// functions and the illuminants A, F2 and F11. The sensor's three responses
// are Gaussians (red 600 nm, green 530 nm, blue 460 nm), scaled so that a
// white under D65 gives red 0.50 and blue 0.67 of green, about what raw
// sensors give. Photographs lend the scenes their structure only: their
// luminance shades the surfaces, or their colour channels say where each of
// three surfaces lies; no colour of a photograph reaches the scene.
//
// The list of scenes and lights was fixed before any estimate was measured
// on it and is not tuned.
#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace wbscenes {

// A light: its name and the sensor's response to a perfect white under it,
// green = 1.
struct Light {
  std::string name;
  double red, green, blue;
};

// Reads the spectra from `dir` (colord's data folder); false with a message
// when a file is missing or unreadable.
bool load(const std::string& dir, std::string& error);

// The lights (load first).
const std::vector<Light>& lights();

// What scene n is, as a short name ("mondrian6", "mix3", "one-TCS10", ...).
std::string kindof(int n);

// Scene n, its structure taken from `photo` (linear sRGB, B, G, R order, as
// wb_quality reads it), under lights()[light]: the sensor's linear responses
// in `camera` (CV_64FC3, B, G, R order), the largest 0.95.
void render(int n, const cv::Mat& photo, int light, cv::Mat& camera);

}  // namespace wbscenes
