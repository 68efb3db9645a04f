/*
 * Converts between document doubles and thousandths held in a Length, saturating at the 64-bit
 * limits; for example 1.5 becomes 1500, and 1500 turns back into 1.5.
 */
#include "fixed_point.hpp"

#include <cmath>

namespace optimizer_wasm {

Length to_fixed(double value) {
  if (std::isnan(value)) return 0;
  const double scaled = std::round(value * 1000.0);
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (scaled >= 9223372036854775808.0) return kLengthMax;
  // -2^63 itself fits, so only values below it clamp to kLengthMin.
  if (scaled < -9223372036854775808.0) return kLengthMin;
  return static_cast<Length>(scaled);
}

double round3(double value) { return std::round(value * 1000.0) / 1000.0; }

double to_units(Length fixed) { return round3(static_cast<double>(fixed) / 1000.0); }

Length saturate(Wide value) {
  if (value > static_cast<Wide>(kLengthMax)) return kLengthMax;
  if (value < static_cast<Wide>(kLengthMin)) return kLengthMin;
  return static_cast<Length>(value);
}

}  // namespace optimizer_wasm
