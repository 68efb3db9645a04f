// End-cut allowances and where mitred parts lie on a bar: the one definition that
// the planner writes and the result check recomputes.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "trv/material_groups/miter.hpp"
#include "trv/material_groups/rounding.hpp"

namespace trv::material_groups::miter {
namespace {

constexpr double kDegreesToRadians = std::numbers::pi / 180.0;

// A square end adds nothing. Otherwise the kerf is stretched by the cut angle and rounded up to
// thousandths. For example, kerf 3 at 45° gives 3 / 0.70711 = 4.24264, which becomes 4.243.
double end_allowance(double angle_deg, double kerf) {
  if (angle_deg == 0) return 0;
  return ceil3(kerf / std::cos(angle_deg * kDegreesToRadians));
}

// The optimizer plans a negative trim as no trim; the geometry must agree with it.
double non_negative(double trim) { return std::max(trim, 0.0); }

}  // namespace

// The separating cut is ceil3(kerf) whatever the angles are.
Allowances MiterSpec::allowances(double left_angle_deg, double right_angle_deg, double kerf) {
  return Allowances{end_allowance(left_angle_deg, kerf), end_allowance(right_angle_deg, kerf),
                    ceil3(kerf)};
}

Allowances MiterSpec::allowances(double kerf) const {
  return allowances(left_angle_deg, right_angle_deg, kerf);
}

// The first blank starts at the rounded, non-negative start trim.
PlanGeometry::PlanGeometry(double kerf, double trim_start)
    : kerf_(kerf), cursor_(round3(non_negative(trim_start))) {}

// Lays one blank at the cursor: its left allowance, then the part, then its right allowance, then
// the separating cut. The cursor advances by the consumed length, while the sums stay unrounded.
// For example, cursor 5, kerf 3, a 45° left end and length 1000 give start 9.243, end 1009.243,
// blank 1004.243, consumed 1007.243 and a next cursor of 1012.243.
PartGeometry PlanGeometry::place(double length, const MiterSpec& spec) {
  Allowances allowance = spec.allowances(kerf_);
  PartGeometry part;
  part.blank_start = cursor_;
  part.start_position = round3(cursor_ + allowance.left_kerf);
  part.end_position = round3((cursor_ + allowance.left_kerf) + length);
  part.left_kerf = allowance.left_kerf;
  part.right_kerf = allowance.right_kerf;
  part.separation_kerf = allowance.separation_kerf;
  part.blank_length = round3((length + allowance.left_kerf) + allowance.right_kerf);
  part.consumed_length = round3(allowance.separation_kerf + part.blank_length);
  sum_length_ = sum_length_ + length;
  sum_allowance_ =
      sum_allowance_ + ((allowance.left_kerf + allowance.right_kerf) + allowance.separation_kerf);
  cursor_ = round3(cursor_ + part.consumed_length);
  return part;
}

// Rounds the accumulated allowances only once, at read time.
double PlanGeometry::kerf_loss() const { return round3(sum_allowance_); }

double expected_trim_loss(double trim_start, double trim_end) {
  // Each trim is rounded on its own before the sum is rounded. For example, trims -2 and 5 give 0
  // + 5 = 5.
  return round3(round3(non_negative(trim_end)) + round3(non_negative(trim_start)));
}

}  // namespace trv::material_groups::miter
