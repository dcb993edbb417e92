// The first reconstruction step: an empty colour plane holding the green
// sensor samples at their own sites.
#pragma once

namespace orvik {

// Zeroes the three channels of every image site; the spare cells are left alone.
void clearrgb();

// clearrgb, then each green site's sensor value into its green channel.
void greencopy();

}  // namespace orvik
