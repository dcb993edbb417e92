/*
 * Encodes whole mosaics and decodes them again through both block loops, so that encoder and
 * decoder must agree on every value with each of the three sets. The refusal test then probes the
 * limits of what can be coded: it changes one mosaic between calls, so each result depends on the
 * cells set just before it.
 */
#include "rawinput/rawencoder.h"

#include <gtest/gtest.h>

#include "rawinput/decoder.h"
#include "tests/rawinput/rawhelp.h"

namespace orvik {
namespace {

std::vector<std::uint8_t> streamof(const std::vector<std::uint8_t>& file) {
  return {file.begin() + rawheaderbytes, file.end()};
}

TEST(RawEncoder, MosaicsRoundTripWithEverySet) {
  std::vector<std::uint16_t> steps(rawvalues);
  for (int n = 0; n < rawvalues; ++n) steps[n] = std::uint16_t((n / 7) % 2 ? 1023 : 0);  // every jump at its largest
  std::vector<std::uint16_t> flat(rawvalues, 300);
  // The first two values of a row are coded against 512, so 1500 takes a difference of 988 there
  // and 0 afterwards.
  std::vector<std::uint16_t> above(rawvalues, 1500);  // beyond ten bits, yet every difference fits
  for (int set = 1; set <= 3; ++set) {
    int seed = 0;
    for (const auto& mosaic : {rawtest::randommosaic(100 + set), steps, flat, above}) {
      SCOPED_TRACE("set " + std::to_string(set) + " mosaic " + std::to_string(seed++));
      std::vector<std::uint8_t> file;
      ASSERT_TRUE(encoderaw(mosaic, set, file));
      EXPECT_TRUE(std::all_of(file.begin(), file.begin() + rawheaderbytes, [](auto b) { return b == 0; }));
      const DecodeResult r = rawtest::decodeboth(streamof(file), set);
      ASSERT_EQ(r.end, DecodeEnd::complete);
      EXPECT_TRUE(rawtest::planeinroworder() == mosaic);
    }
  }
}

TEST(RawEncoder, RefusesWhatItCannotCode) {
  std::vector<std::uint8_t> file;
  std::vector<std::uint16_t> mosaic(rawvalues, 100);
  // The base is the value two columns to the left, at x = 5, which holds 100: the difference is
  // exactly 1024.
  mosaic[3 * imgwidth + 7] = 100 + 1024;  // one more than a difference can span
  const Status jump = encoderaw(mosaic, 2, file);
  EXPECT_FALSE(jump);
  EXPECT_NE(jump.message.find("(7, 3)"), std::string::npos) << jump.message;
  EXPECT_NE(jump.message.find("1024"), std::string::npos) << jump.message;

  // Restored so that only the row start can cause the next refusal.
  mosaic[3 * imgwidth + 7] = 100;
  mosaic[imgwidth] = 40000;  // a row start: 512 + d cannot reach it
  EXPECT_FALSE(encoderaw(mosaic, 1, file));
  EXPECT_FALSE(encoderaw(std::vector<std::uint16_t>(100, 0), 1, file));
  EXPECT_FALSE(encoderaw(std::vector<std::uint16_t>(rawvalues, 0), 4, file));
  // 100 + 1023 is still within reach.
  mosaic[imgwidth] = 100;
  mosaic[3 * imgwidth + 7] = 100 + 1023;
  EXPECT_TRUE(encoderaw(mosaic, 2, file));
}

}  // namespace
}  // namespace orvik
