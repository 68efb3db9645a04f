#pragma once
#include <string>

namespace trv {

enum class DoubleForm {
  Json,          // shortest round-trip, ".0" on whole values, exponent for very large/small
  Plain,         // shortest round-trip without the ".0" on whole values
  PlainDecimal,  // shortest digits written out without exponent (1e-7 -> 0.0000001, 1e21 -> 1000000000000000000000)
};

// Non-finite values give "null" in the Json form and "NaN", "inf", "-inf" otherwise.
std::string format_double(double value, DoubleForm form = DoubleForm::Json);

}  // namespace trv
