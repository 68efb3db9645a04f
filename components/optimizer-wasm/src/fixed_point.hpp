#pragma once
// Lengths inside the optimizer are whole thousandths of the input's unit held in a
// signed 64-bit integer. Sums of many lengths can leave that range, so every sum is
// taken in 128 bits (`Wide`) and only single lengths are stored narrow.
#include <cstdint>
#include <limits>

namespace optimizer_wasm {

using Length = std::int64_t;
using Wide = __int128;

inline constexpr Length kLengthMax = std::numeric_limits<Length>::max();
inline constexpr Length kLengthMin = std::numeric_limits<Length>::min();

// A length from a document to fixed point: value × 1000 rounded half away from zero,
// saturated to the 64-bit range; NaN gives 0.
Length to_fixed(double value);

// A fixed-point length back to units: L / 1000 rounded to three decimals.
double to_units(Length fixed);

// Rounds a double in units to three decimals, half away from zero.
double round3(double value);

// A 128-bit value clamped into the 64-bit range.
Length saturate(Wide value);

}  // namespace optimizer_wasm
