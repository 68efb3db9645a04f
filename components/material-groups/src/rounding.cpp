/*
 * Rounds to three decimals: round3 to nearest, halves away from zero; ceil3 always upward.
 */
#include "trv/material_groups/rounding.hpp"

#include <cmath>

namespace trv::material_groups {

double round3(double x) { return std::round(x * 1000.0) / 1000.0; }

double ceil3(double x) { return std::ceil(x * 1000.0) / 1000.0; }

}  // namespace trv::material_groups
