/*
 * Formats a real by letting to_chars round it to 15 digits, then placing separator and zeros by
 * hand from the digit string and the decimal exponent.
 */
#include "colour/diagnostics.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>

namespace orvik {

std::string realtext(double value, const std::string& separator) {
  // Also catches negative zero, which therefore prints without a sign.
  if (value == 0) return "0";
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  // to_chars is exact and ignores the locale: d.dddddddddddddde[+-]n.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value),
                                 std::chars_format::scientific, 14);
  const std::string text(buf, res.ptr);
  const std::size_t epos = text.find('e');
  std::string digits = text.substr(0, 1) + text.substr(2, epos - 2);
  // Read from the rounded text, so a carry into the next power of ten is already included.
  const int exponent = std::atoi(text.c_str() + epos + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = value < 0 ? "-" : "";
  if (exponent >= 15 || exponent < -4) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += separator + digits.substr(1);
    return out + "E" + std::to_string(exponent);
  }
  // 0.00123 has digits 123 and exponent -3, so two zeros follow the separator.
  if (exponent < 0) return out + "0" + separator + std::string(-exponent - 1, '0') + digits;
  const std::size_t intdigits = std::size_t(exponent) + 1;
  // 1500 has digits 15 and four integer places, so two zeros are appended.
  if (digits.size() <= intdigits) return out + digits + std::string(intdigits - digits.size(), '0');
  return out + digits.substr(0, intdigits) + separator + digits.substr(intdigits);
}

std::string realtext(double value) { return realtext(value, std::localeconv()->decimal_point); }

}  // namespace orvik
