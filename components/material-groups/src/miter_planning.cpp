// Square-blank planning: mitred parts go to the optimizer as square blanks and
// come back with their true lengths and end-cut geometry.
#include <string>
#include <unordered_map>

#include "json_access.hpp"
#include "trv/material_groups/miter.hpp"
#include "trv/material_groups/rounding.hpp"

namespace trv::material_groups::miter {
namespace {

using detail::member;

// Holds unrounded sums taken from PlanGeometry. They are rounded only by restore_totals.
struct Totals {
  double cut_length = 0;
  double kerf_loss = 0;
};

// Resolves the part's sourceCutId through the index, with the same error texts as the result check
// uses.
Result<const json::Value*> source_row(const json::Value& part, const detail::RowIndex& rows) {
  const std::string* source_id = member(part, "sourceCutId").as_string();
  if (!source_id) return fail("Missing part identity");
  const json::Value* source = rows.find(*source_id);
  if (!source) return fail("Unknown miter part");
  return source;
}

// The member `key` of `owner` as an object, replacing anything else found there.
json::Object& object_member(json::Object& owner, std::string key) {
  json::Value* found = owner.find(key);
  // set returns the stored value, so found then points into owner. A non-object value such as a
  // number is replaced by an empty object.
  if (!found || !found->is_object()) found = &owner.set(std::move(key), json::Value(json::Object()));
  return *found->as_object();
}

// Replaces the optimizer's blank length with the true length, reattaches the miter object that
// prepare removed, and writes the geometry fields that validate_result compares.
void write_part_geometry(json::Object& part, double length, const MiterSpec& spec,
                         const PartGeometry& geometry) {
  part.set("length", json::Value(length));
  part.set("miter", spec.to_json());
  part.set("blankLength", json::Value(geometry.blank_length));
  part.set("consumedLength", json::Value(geometry.consumed_length));
  part.set("blankStart", json::Value(geometry.blank_start));
  part.set("startPosition", json::Value(geometry.start_position));
  part.set("endPosition", json::Value(geometry.end_position));
  part.set("leftKerf", json::Value(geometry.left_kerf));
  part.set("rightKerf", json::Value(geometry.right_kerf));
  part.set("separationKerf", json::Value(geometry.separation_kerf));
}

// Rebuilds one bar from the original kerf, not the zeroed one, and from the start trim. Parts are
// placed in the plan's array order, and each part's geometry comes from its source row rather than
// from the optimizer's figures.
Result<Totals> restore_plan(json::Value& plan, const detail::RowIndex& rows, double kerf,
                            double trim_start) {
  json::Value* parts_value = plan.get("cuts");
  json::Array* parts = parts_value ? parts_value->as_array() : nullptr;
  if (!parts) return fail("Missing cuts");

  PlanGeometry geometry(kerf, trim_start);
  for (json::Value& part : *parts) {
    Result<const json::Value*> source = source_row(part, rows);
    if (!source) return std::unexpected(source.error());
    Result<MiterSpec> spec = MiterSpec::read(**source);
    if (!spec) return std::unexpected(spec.error());
    Result<double> source_length = numeric(**source, "length");
    if (!source_length) return std::unexpected(source_length.error());
    double length = round3(*source_length);
    // A part that named its source is an object.
    write_part_geometry(*part.as_object(), length, *spec, geometry.place(length, *spec));
  }
  // Writes the per-plan figures that validate_result expects: kerf loss, offcut start, a square
  // offcut end and the version flag.
  json::Object& plan_object = *plan.as_object();
  plan_object.set("kerfLoss", json::Value(geometry.kerf_loss()));
  plan_object.set("offcutStart", json::Value(geometry.offcut_start()));
  plan_object.set("offcutEndAngleDeg", json::Value(0));
  plan_object.set("miterPlanningVersion", json::Value(1));
  return Totals{geometry.sum_length(), geometry.sum_allowance()};
}

// Unplaced parts get their true length and end cuts back, but no bar geometry.
Result<void> restore_unplaced(json::Value& part, const detail::RowIndex& rows) {
  Result<const json::Value*> source = source_row(part, rows);
  if (!source) return std::unexpected(source.error());
  Result<double> source_length = numeric(**source, "length");
  if (!source_length) return std::unexpected(source_length.error());
  part.as_object()->set("length", json::Value(round3(*source_length)));
  Result<MiterSpec> spec = MiterSpec::read(**source);
  if (!spec) return std::unexpected(spec.error());
  part.as_object()->set("miter", spec->to_json());
  return {};
}

}  // namespace

// Validates, then copies the input, removes the version flag, zeroes the kerf and turns each row
// into a square blank whose length already includes both end allowances and the separating cut.
// For example, length 1000, kerf 3 and angles 45° and 0° give 1000 + 4.243 + 0 + 3 = 1007.243. The
// "miter" member is removed from each row.
Result<json::Value> prepare(const json::Value& input) {
  if (auto checked = validate_input(input); !checked) return std::unexpected(checked.error());

  // The input itself is left intact, because restore needs its original kerf, lengths and end
  // cuts.
  json::Value prepared = input;
  json::Object& document = *prepared.as_object();
  document.erase("miterPlanningVersion");
  // Read from the original input before the copy's kerf is set to zero.
  Result<double> kerf = numeric(member(input, "options"), "kerf");
  if (!kerf) return std::unexpected(kerf.error());
  // Every blank carries its own separating cut, so the optimizer places them kerf-free.
  document.find("options")->as_object()->set("kerf", json::Value(0));

  json::Value* cuts_value = document.find("cuts");
  json::Array* cuts = cuts_value ? cuts_value->as_array() : nullptr;
  if (!cuts) return fail("Missing cuts");
  // The same ceil3(kerf) that Allowances::separation_kerf holds, computed once for all rows.
  double separation = ceil3(*kerf);
  for (json::Value& row : *cuts) {
    Result<MiterSpec> spec = MiterSpec::read(row);
    if (!spec) return std::unexpected(spec.error());
    Allowances allowance = spec->allowances(*kerf);
    Result<double> length = numeric(row, "length");
    if (!length) return std::unexpected(length.error());
    json::Object& row_object = *row.as_object();
    row_object.set("length", json::Value(round3(
                                 ((round3(*length) + allowance.left_kerf) + allowance.right_kerf) +
                                 separation)));
    row_object.erase("miter");
  }
  return prepared;
}

// Must be given the original input, not the prepared copy. It rebuilds every plan, sums totals
// overall and per materialGroupId, restores unplaced parts, rewrites the summaries, then marks the
// result and appends the warning. An error part-way leaves the result partly rewritten.
Result<void> restore(const json::Value& input, json::Value& result) {
  const json::Array* cuts = member(input, "cuts").as_array();
  if (!cuts) return fail("Missing cuts");
  detail::RowIndex rows(*cuts);
  const json::Value& options = member(input, "options");
  Result<double> kerf = numeric(options, "kerf");
  if (!kerf) return std::unexpected(kerf.error());
  Result<double> trim_start = numeric(options, "trimStart");
  if (!trim_start) return std::unexpected(trim_start.error());

  json::Value* plans_value = result.get("plans");
  json::Array* plans = plans_value ? plans_value->as_array() : nullptr;
  if (!plans) return fail("Missing plans");

  Totals totals;
  std::unordered_map<std::string, Totals> group_totals;
  for (json::Value& plan : *plans) {
    Result<Totals> plan_totals = restore_plan(plan, rows, *kerf, *trim_start);
    if (!plan_totals) return std::unexpected(plan_totals.error());
    totals.cut_length = totals.cut_length + plan_totals->cut_length;
    totals.kerf_loss = totals.kerf_loss + plan_totals->kerf_loss;
    // Plans without a materialGroupId string are grouped under the empty text, and operator[]
    // starts each new group at zero.
    Totals& group = group_totals[std::string(detail::text_or_empty(plan, "materialGroupId"))];
    group.cut_length = group.cut_length + plan_totals->cut_length;
    group.kerf_loss = group.kerf_loss + plan_totals->kerf_loss;
  }

  json::Value* unplaced_value = result.get("unplacedCuts");
  json::Array* unplaced = unplaced_value ? unplaced_value->as_array() : nullptr;
  if (!unplaced) return fail("Missing unplaced cuts");
  for (json::Value& part : *unplaced) {
    if (auto restored = restore_unplaced(part, rows); !restored) return restored;
  }

  json::Object& document = *result.as_object();
  // A missing or non-object summary is replaced by an empty object before the totals are written.
  restore_totals(object_member(document, "summary"), totals.cut_length, totals.kerf_loss);
  if (json::Value* groups = document.find("materialGroups"); groups && groups->is_array()) {
    for (json::Value& entry : *groups->as_array()) {
      json::Object* entry_object = entry.as_object();
      if (!entry_object) continue;  // never written by the grouped optimization
      auto found = group_totals.find(std::string(detail::text_or_empty(entry, "id")));
      // A group entry with no matching plan gets zero totals.
      Totals group = found == group_totals.end() ? Totals{} : found->second;
      restore_totals(object_member(*entry_object, "summary"), group.cut_length, group.kerf_loss);
    }
  }

  // These two flags are what validate_result requires before it checks anything else.
  document.set("miterPlanningVersion", json::Value(1));
  document.set("miterStrategy", json::Value(kStrategy));
  json::Value* warnings = document.find("warnings");
  if (!warnings || !warnings->is_array()) return fail("Missing warnings");
  warnings->as_array()->push_back(json::Value(kMiterWarning));
  return {};
}

// Writes the rounded totals and a waste percentage taken from totalStockLength, using the
// unrounded cut length. A missing, non-numeric or non-positive stock length gives 0. For example,
// stock 12000 and cut 11000 give 8.333.
void restore_totals(json::Object& summary, double total_cut_length, double total_kerf_loss) {
  summary.set("totalCutLength", json::Value(round3(total_cut_length)));
  summary.set("totalKerfLoss", json::Value(round3(total_kerf_loss)));
  double waste_percent = 0;
  if (const json::Value* stock = summary.find("totalStockLength"); stock && stock->is_number()) {
    double stock_length = *stock->as_f64();
    if (stock_length > 0) {
      waste_percent = round3((stock_length - total_cut_length) / stock_length * 100);
    }
  }
  summary.set("wastePercent", json::Value(waste_percent));
}

}  // namespace trv::material_groups::miter
