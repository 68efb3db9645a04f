// Reading a part's end cuts from a cut row.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "json_access.hpp"
#include "trv/material_groups/miter.hpp"
#include "trv/material_groups/rounding.hpp"

namespace trv::material_groups::miter {
namespace {

// std::tan takes radians, so the setback step scales the degree angles by this factor.
constexpr double kDegreesToRadians = std::numbers::pi / 180.0;
// Each face of the end-cut outline must keep more than this much length.
constexpr double kMinimumFaceSpan = 0.000001;

// Accepts either the object form with four named keys, where extra keys are ignored, or an array
// of exactly four items in the order left, right, width, basis; null, numbers, strings and arrays
// of other sizes give nullopt. Only the JSON types are checked here: finiteness, ranges and the
// basis text are left to MiterSpec::read.
std::optional<MiterSpec> read_form(const json::Value& value) {
  const json::Value* left = nullptr;
  const json::Value* right = nullptr;
  const json::Value* width = nullptr;
  const json::Value* basis = nullptr;
  if (value.is_object()) {
    left = value.get("leftAngleDeg");
    right = value.get("rightAngleDeg");
    width = value.get("profileWidth");
    basis = value.get("lengthBasis");
  } else if (const json::Array* items = value.as_array(); items && items->size() == 4) {
    left = &(*items)[0];
    right = &(*items)[1];
    width = &(*items)[2];
    basis = &(*items)[3];
  } else {
    return std::nullopt;
  }
  // In the object form an absent key leaves its pointer null, so a missing member is refused here
  // before anything is dereferenced.
  if (!left || !right || !width || !basis) return std::nullopt;
  if (!left->is_number() || !right->is_number() || !width->is_number() || !basis->is_string()) {
    return std::nullopt;
  }
  return MiterSpec{*left->as_f64(), *right->as_f64(), *width->as_f64(), *basis->as_string()};
}

}  // namespace

// Fixed explanatory text; the planning tests expect restore to append it after the optimizer's own
// warnings.
const std::string_view kMiterWarning =
    "Miter plan: cut separate square blanks first, then finish angled ends on the marked face. "
    "Overall length is the tip-to-tip span along the bar. Each blank reserves its separating "
    "square cut; shared cuts and compound bevels are not included. Kerf loss includes "
    "conservative projected end-cut allowances. Offcuts are square-ended after the separating cut.";

// Reads one number from a row and refuses non-numbers as well as NaN and infinities, with the key
// in the message, so the key "kerf" gives "Invalid miter kerf.".
Result<double> numeric(const json::Value& value, std::string_view key) {
  const json::Value& found = detail::member(value, key);
  if (found.is_number()) {
    double number = *found.as_f64();
    if (std::isfinite(number)) return number;
  }
  return fail("Invalid miter " + std::string(key) + ".");
}

// Checks run in this order: shape, basis, angles, width, then length and face spans; the first
// failure decides the message, and the tests depend on that order.
Result<MiterSpec> MiterSpec::read(const json::Value& cut_row) {
  std::optional<MiterSpec> spec = read_form(detail::member(cut_row, "miter"));
  if (!spec) {
    return fail("Miter cuts require numeric end angles, profile width and overall length basis.");
  }
  // Exact, case-sensitive comparison: "Overall" is refused.
  if (spec->length_basis != "overall") {
    return fail("Unsupported miter length basis; use overall tip-to-tip span.");
  }
  for (double angle : {spec->left_angle_deg, spec->right_angle_deg}) {
    // Written as !(x < 90) so that NaN also fails; -90 and 90 themselves are refused, which keeps
    // tan finite.
    if (!std::isfinite(angle) || !(std::fabs(angle) < 90)) {
      return fail("Miter end angles must lie strictly between -90 and 90 degrees.");
    }
  }
  // Square ends may have width 0; any angled end needs a width above 0. -0.0 compares equal to 0,
  // so it counts as square.
  bool angled = spec->left_angle_deg != 0 || spec->right_angle_deg != 0;
  double width = spec->profile_width;
  if (!std::isfinite(width) || (angled ? !(width > 0) : !(width >= 0))) {
    return fail("Angled ends require a positive profile width in the cutting plane.");
  }
  // The overall length comes from the cut row itself, not from the miter form, and must be a
  // finite number.
  Result<double> length = numeric(cut_row, "length");
  if (!length) return std::unexpected(length.error());

  // A positive left angle shortens the first face at its left end, a negative one
  // the second face; the right end works the other way round.
  double overall = round3(*length);
  // Example: width 40 and a 45° left end give a setback of 40; with length 500 the first face is
  // 500 - 40 = 460 and the second stays 500, but with length 10 the first face is -30 and the spec
  // is refused.
  double left_setback = width * std::tan(spec->left_angle_deg * kDegreesToRadians);
  double right_setback = width * std::tan(spec->right_angle_deg * kDegreesToRadians);
  double first_face = overall - std::max(left_setback, 0.0) - std::max(-right_setback, 0.0);
  double second_face = overall - std::max(-left_setback, 0.0) - std::max(right_setback, 0.0);
  // !(overall > 0) also refuses zero, negative and NaN lengths after rounding.
  if (!(overall > 0) || !(first_face > kMinimumFaceSpan) || !(second_face > kMinimumFaceSpan)) {
    return fail("Miter end cuts intersect; increase overall length or reduce width/angles.");
  }
  // Only the spec as read is returned; the rounded length and the setbacks serve the checks and
  // are not kept.
  return *spec;
}

// Writes the object form with the same keys read_form expects, so the output can be read back;
// each field goes in as a double.
json::Value MiterSpec::to_json() const {
  json::Object object;
  object.set("leftAngleDeg", json::Value(left_angle_deg));
  object.set("rightAngleDeg", json::Value(right_angle_deg));
  object.set("profileWidth", json::Value(profile_width));
  object.set("lengthBasis", json::Value(length_basis));
  return json::Value(std::move(object));
}

}  // namespace trv::material_groups::miter
