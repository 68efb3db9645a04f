#pragma once
#include <cstddef>
#include <string>

namespace trv {

// Every form uses the shortest digits that read back to the same double.
enum class DoubleForm {
  // Stored documents and replies: ".0" on whole values (6000.0), exponent from 1e16
  // and below 1e-5 (1e16, 1.5e-7), -0.0 as "-0.0".
  Json,
  // The page's number-to-text: no ".0" (3), exponent from 1e21 and below 1e-6
  // (1e+21, 1e-7), -0 as "0".
  Plain,
  // Written out in full, never an exponent, no ".0" (1e-7 -> 0.0000001,
  // 1e21 -> 1000000000000000000000, -0.0 -> -0).
  PlainDecimal,
};

// Non-finite values give "null" in the Json form and "NaN", "inf", "-inf" otherwise.
std::string format_double(double value, DoubleForm form = DoubleForm::Json);
// The same text appended to `out`.
void append_double(std::string& out, double value, DoubleForm form = DoubleForm::Json);

// Room that any text of any form fits in (the widest is the plain decimal form of
// the smallest values: "-0." and up to 323 zeros before 17 digits).
inline constexpr std::size_t kDoubleTextRoom = 350;
// The same text written at `out`, which has kDoubleTextRoom bytes of room (for
// writers that build one long text); answers the end of what was written.
char* write_double_text(char* out, double value, DoubleForm form = DoubleForm::Json);

}  // namespace trv
