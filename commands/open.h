// The open command: choose a raw file, decode it trying the table sets 2, 3
// and 1 in turn, correct the offset and show the sensor preview.
#pragma once

#include <string>

#include "commands/platform.h"
#include "image/status.h"
#include "rawinput/decoder.h"
#include "rawinput/offset.h"

namespace orvik {

// Which block loop an attempt runs; both give the same results.
enum class DecodePath { lookup, tree };

// File > open: shows the preview window captioned "decoding RAW file", lets
// pending messages be processed once, runs the open dialog and opens the file.
void open1Click(Platform& p);

// The open with its file given instead of chosen (the desktop program's
// command-line argument): the same window steps and messages as open1Click
// once its dialog has returned that name.
void openfile(Platform& p, const std::string& path);

// The open without the dialog (the command-line tools and the automatic
// development use it): attempts, offset correction, sensor preview at step 8
// and "decode done ". A file that cannot be opened runs no attempt and leaves
// the planes untouched; the log then holds one line naming the file and the
// reason. When every attempt fails the log ends with a line saying that the
// file could not be decoded. The result carries the same message.
Status openraw(Platform& p, const std::string& path, DecodePath how = DecodePath::lookup);

// One attempt with table set 1..3 on the file openraw bound: clears the log,
// writes the six attempt lines and decodes into ccdplane. How it ended:
// ok() on success; a set out of range or a file that cannot be opened ends
// as a failure symbol.
DecodeResult decoderaw(Platform& p, int set, DecodePath how = DecodePath::lookup);

}  // namespace orvik
