// Whether a stock lot can supply one planned bar or sheet of a run.
#include <cmath>

#include "trv/common/number_format.hpp"
#include "trv/common/unicode.hpp"
#include "trv/core/inventory.hpp"
#include "trv/core/material_planning.hpp"
#include "trv/material_groups/lib.hpp"

namespace trv::core {

namespace {

using material_groups::MaterialSpec;

// Largest difference allowed between a lot's dimensions and the planned ones.
constexpr double kLengthTolerance = 0.001;

using json::member;

std::string text_or(const json::Value& value, std::string_view fallback) {
  const std::string* text = value.as_string();
  return text ? *text : std::string(fallback);
}

// A missing or non-numeric value counts as 0.
double number_or_zero(const json::Value& value) { return value.as_f64().value_or(0); }

// The first row of `rows` whose text `id` equals `wanted`.
const json::Value* row_with_id(const json::Value& rows, std::string_view wanted) {
  const json::Array* list = rows.as_array();
  // When rows is not an array, no row is found.
  if (!list) return nullptr;
  for (const auto& row : *list) {
    const std::string* id = member(row, "id").as_string();
    if (id && *id == wanted) return &row;
  }
  return nullptr;
}

// Trimmed and lower-cased, with an empty result read as "unspecified", so " Steel " and "steel"
// fall in one group.
std::string group_part(std::string_view text) {
  std::string folded = unicode::to_lower(unicode::trim(text));
  return folded.empty() ? std::string("unspecified") : folded;
}

// Thickness in the task unit, rounded to six decimals as the page's unit conversion
// does, so that 9.525 mm reads "0.375" in an inch task rather than 0.37499999999999994.
std::string thickness_part(const std::optional<double>& thickness_mm, double unit_factor) {
  if (!thickness_mm) return "unspecified";
  double converted = *thickness_mm / unit_factor;
  double rounded = std::round(converted * 1e6) / 1e6;
  if (std::isfinite(rounded)) converted = rounded;
  return format_double(converted, DoubleForm::PlainDecimal);
}

// The planned material comes from the grouped input's stock row, or else from the task settings,
// where the material defaults to "generic"; the lot is then compared with it.
Result<void> ensure_linear(const Lot& lot, const Task& task, const json::Value& input, const json::Value& piece) {
  MaterialSpec plan;
  if (grouped(input)) {
    const std::string* stock_id = member(piece, "stockDefinitionId").as_string();
    if (!stock_id) return fail("Missing stock definition");
    const json::Value* stock_row = row_with_id(member(input, "stock"), *stock_id);
    if (!stock_row) return fail("Missing source stock");
    auto spec = MaterialSpec::read(stock_row->get("materialSpec"));
    if (!spec) return std::unexpected(spec.error());
    plan = std::move(*spec);
  } else {
    plan = MaterialSpec{text_or(member(task.settings, "material"), "generic"),
                        text_or(member(task.settings, "grade"), ""),
                        text_or(member(task.settings, "profile"), "")};
  }
  // stockLength is in the input's unit, and factor turns it into millimetres: 8 feet times 304.8
  // gives 2438.4, which matches a lot of 2438.4005 but not one of 2438.402.
  double factor = unit_scale(text_or(member(input, "unit"), "mm"));
  auto stock_length = member(piece, "stockLength").as_f64();
  if (!stock_length) return fail("Invalid stock length");
  MaterialSpec stocked{lot.material, lot.grade, lot.profile};
  // The negated form makes a NaN length fail, since every comparison with NaN is false; the
  // material keys must match as well.
  if (!(std::fabs(factor * *stock_length - lot.length) <= kLengthTolerance) || stocked.key() != plan.key()) {
    return fail("Stock length, material, grade and profile must match the approved plan.");
  }
  return {};
}

// Corners (0,0), (w,0), (w,h), (0,h) with no holes, in the outline shape that same_geometry
// compares.
json::Value rectangle(double width, double height) {
  auto point = [](double x, double y) {
    json::Object object;
    object.set("x", json::Value(x));
    object.set("y", json::Value(y));
    return json::Value(std::move(object));
  };
  json::Object outline;
  outline.set("outer", json::Value(json::Array{point(0, 0), point(width, 0), point(width, height), point(0, height)}));
  outline.set("holes", json::Value(json::Array{}));
  return json::Value(std::move(outline));
}

Result<void> ensure_sheet(const Lot& lot, const Task& task, const json::Value& input, const json::Value& piece) {
  const std::string* sheet_id = member(piece, "sheetDefinitionId").as_string();
  if (!sheet_id) return fail("Missing sheet definition");
  const json::Value* sheet = row_with_id(member(input, "sheets"), *sheet_id);
  if (!sheet) return fail("Missing source sheet");

  // Here the unit comes from the task settings, not the input, and it feeds only the thickness
  // part of the group.
  double factor = unit_scale(text_or(member(task.settings, "unit"), "mm"));
  constexpr std::string_view mismatch = "Sheet dimensions, material, grade and thickness must match the plan.";
  // A lot of "Steel", "S235", 9.525 mm in an inch task gives the group "steel::s235::0.375", which
  // the sheet's materialGroup must equal.
  if (text_or(member(*sheet, "materialGroup"), "") != lot_material_group(lot, factor)) {
    return fail(std::string(mismatch));
  }
  double width = number_or_zero(member(*sheet, "width"));
  double height = number_or_zero(member(*sheet, "height"));
  // The lot's length pairs with the sheet's width and its width with the height; a lot without a
  // width counts as 0 wide.
  if (!(std::fabs(lot.length - width) <= kLengthTolerance) ||
      !(std::fabs(lot.width.value_or(0) - height) <= kLengthTolerance)) {
    return fail(std::string(mismatch));
  }
  const json::Value& planned = member(*sheet, "geometry");
  // A lot with recorded geometry must match the planned outline, while a plain lot stands for its
  // rectangle, so the plan must be exactly that rectangle.
  if (lot.geometry) {
    if (!same_geometry(*lot.geometry, planned)) return fail("Irregular stock geometry must match the planned sheet.");
  } else if (!same_geometry(rectangle(width, height), planned)) {
    return fail("Irregular stock geometry must match a recorded inventory shape.");
  }
  return {};
}

}  // namespace

// Millimetres per unit; any other name, "mm" included, gives 1.
double unit_scale(std::string_view unit) {
  if (unit == "cm") return 10;
  if (unit == "inch") return 25.4;
  if (unit == "feet") return 304.8;
  if (unit == "meter") return 1000;
  return 1;
}

std::string lot_material_group(const Lot& lot, double unit_factor) {
  return group_part(lot.material) + "::" + group_part(lot.grade) + "::" + thickness_part(lot.thickness, unit_factor);
}

Result<void> ensure_compatible(const Lot& lot, const Task& task, const json::Value& input,
                               const json::Value& piece) {
  // The kinds must match first; after that, "1d" takes the bar check and any other kind the sheet
  // check.
  if (lot.kind != task.kind) return fail("Stock type does not match the task.");
  if (task.kind == "1d") return ensure_linear(lot, task, input, piece);
  return ensure_sheet(lot, task, input, piece);
}

}  // namespace trv::core
