#pragma once
// The library's two roundings to thousandths. They are computed in plain doubles
// (no epsilon, no fused multiply-add) because the desktop program, the worker
// program and the page must all land on the same bits.

namespace trv::material_groups {

// x × 1000 rounded to the nearest integer, halves away from zero, divided by 1000.
double round3(double x);
// x × 1000 rounded up to an integer, divided by 1000.
double ceil3(double x);

// Lengths checked against their source may differ by this much.
inline constexpr double kLengthTolerance = 0.000001;

}  // namespace trv::material_groups
