#pragma once
// Mitred linear parts: reading their end cuts, the allowances those cuts cost, where
// each part lies on a bar (the one definition both the planner and the checks use),
// the checks of mitred inputs and results, and the square-blank planning around the
// optimizer.
#include <string>
#include <string_view>

#include "trv/common/error.hpp"
#include "trv/common/json.hpp"

namespace trv::material_groups::miter {

// End-cut allowances of one part, in the input's length unit.
struct Allowances {
  double left_kerf = 0;
  double right_kerf = 0;
  double separation_kerf = 0;
};

// The angled ends of one cut row (its `miter` member).
struct MiterSpec {
  double left_angle_deg = 0;
  double right_angle_deg = 0;
  double profile_width = 0;
  std::string length_basis = "overall";

  // Reads the row's `miter` member (object or four-element array) and checks that
  // the two end cuts leave both faces of the row's `length` standing.
  static Result<MiterSpec> read(const json::Value& cut_row);

  // Allowance of an end: 0 for a square end, ceil3(kerf / cos(angle)) otherwise;
  // the separating square cut costs ceil3(kerf).
  static Allowances allowances(double left_angle_deg, double right_angle_deg, double kerf);
  Allowances allowances(double kerf) const;

  // The written form: {"leftAngleDeg","rightAngleDeg","profileWidth","lengthBasis"}.
  json::Value to_json() const;

  friend bool operator==(const MiterSpec&, const MiterSpec&) = default;
};

// The finite number stored under `key` in the object `value`, else
// "Invalid miter <key>.".
Result<double> numeric(const json::Value& value, std::string_view key);

// Where one part lies on its bar.
struct PartGeometry {
  double blank_start = 0;
  double start_position = 0;
  double end_position = 0;
  double left_kerf = 0;
  double right_kerf = 0;
  double separation_kerf = 0;
  double blank_length = 0;
  double consumed_length = 0;
};

// Walks the parts of one plan in cutting order. A negative start trim counts as 0,
// as it does for the optimizer that planned the bar.
class PlanGeometry {
 public:
  PlanGeometry(double kerf, double trim_start);

  // `length` is the part's overall length, already rounded to thousandths.
  PartGeometry place(double length, const MiterSpec& spec);

  double kerf_loss() const;  // round3 of the summed allowances
  double offcut_start() const { return cursor_; }
  double sum_length() const { return sum_length_; }
  double sum_allowance() const { return sum_allowance_; }

 private:
  double kerf_;
  double cursor_;
  double sum_length_ = 0;
  double sum_allowance_ = 0;
};

// Trim loss of every bar: round3(round3(trimEnd) + round3(trimStart)), negative trims as 0.
double expected_trim_loss(double trim_start, double trim_end);

inline constexpr std::string_view kStrategy = "independent_square_blanks";
extern const std::string_view kMiterWarning;

// Checks a linear solver input's miter fields (also when miter planning is off).
Result<void> validate_input(const json::Value& input);

// Checks that a result carries exactly the geometry its input implies.
Result<void> validate_result(const json::Value& input, const json::Value& result);

// Turns a mitred input into a square-blank input (kerf 0, every part as long as its
// blank plus its separating cut). The given input is not changed.
Result<json::Value> prepare(const json::Value& input);

// Writes true lengths, end-cut geometry, kerf losses, totals and the miter warning
// onto the result of optimizing prepare(input). On failure the result may be partly
// changed and must be discarded.
Result<void> restore(const json::Value& input, json::Value& result);

// Sets a summary's totalCutLength, totalKerfLoss and wastePercent from the totals.
void restore_totals(json::Object& summary, double total_cut_length, double total_kerf_loss);

}  // namespace trv::material_groups::miter
