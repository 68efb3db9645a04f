// Checks of mitred inputs and of the geometry a mitred result must carry.
#include <cmath>
#include <string>
#include <unordered_set>

#include "json_access.hpp"
#include "trv/material_groups/miter.hpp"
#include "trv/material_groups/rounding.hpp"

namespace trv::material_groups::miter {
namespace {

using detail::is_integer_one;
using detail::member;

// Blank lengths become fixed-point thousandths in a signed 64-bit integer.
constexpr double kFixedPointLimit = 9223372036854775808.0;
// The length accounting of a plan adds four rounded figures.
constexpr double kAccountingTolerance = 0.000002;

// Reads the member through numeric and passes its error on unchanged. The member fails with a
// message naming the key when it lies more than kLengthTolerance from the recomputed value.
Result<void> expect(const json::Value& object, std::string_view key, double expected) {
  Result<double> value = numeric(object, key);
  if (!value) return std::unexpected(value.error());
  if (std::fabs(*value - expected) > kLengthTolerance) {
    return fail("Miter " + std::string(key) + " does not match its source geometry.");
  }
  return {};
}

// Compares the eight fields that PlanGeometry::place recomputes, in the listed order, and reports
// only the first mismatch.
Result<void> expect_part(const json::Value& part, const PartGeometry& geometry) {
  const std::pair<std::string_view, double> fields[] = {
      {"blankStart", geometry.blank_start},         {"startPosition", geometry.start_position},
      {"endPosition", geometry.end_position},       {"leftKerf", geometry.left_kerf},
      {"rightKerf", geometry.right_kerf},           {"separationKerf", geometry.separation_kerf},
      {"blankLength", geometry.blank_length},       {"consumedLength", geometry.consumed_length},
  };
  for (const auto& [key, expected] : fields) {
    if (auto checked = expect(part, key, expected); !checked) return checked;
  }
  return {};
}

// Holds the rounded source length and the source's spec, which the caller feeds into
// PlanGeometry::place.
struct CheckedPart {
  double length;
  MiterSpec spec;
};

// A placed or unplaced part must name its source row, repeat that row's end cuts
// exactly and carry the row's rounded overall length.
Result<CheckedPart> check_part(const json::Value& part, const detail::RowIndex& rows) {
  const std::string* source_id = member(part, "sourceCutId").as_string();
  if (!source_id) return fail("Missing part identity");
  const json::Value* source = rows.find(*source_id);
  if (!source) return fail("Unknown miter part");
  Result<MiterSpec> source_spec = MiterSpec::read(*source);
  if (!source_spec) return std::unexpected(source_spec.error());
  Result<MiterSpec> part_spec = MiterSpec::read(part);
  if (!part_spec) return std::unexpected(part_spec.error());
  if (!(*source_spec == *part_spec)) {
    return fail("Result miter geometry does not match its source.");
  }
  Result<double> source_length = numeric(*source, "length");
  if (!source_length) return std::unexpected(source_length.error());
  // The returned length is the one recomputed from the source, not the part's own figure, so the
  // bar geometry is always derived from the input row.
  double length = round3(*source_length);
  if (auto checked = expect(part, "length", length); !checked) return std::unexpected(checked.error());
  return CheckedPart{length, *source_spec};
}

// Mitred rows demand grouping version 1 and a non-negative kerf. Each id must be non-empty and
// unique, stricter than RowIndex, which silently keeps the later row. Each row's square blank must
// fit the fixed-point range.
Result<void> validate_mitred_rows(const json::Value& input, const json::Array& cuts) {
  if (!is_integer_one(member(input, "groupingVersion"))) {
    return fail("Miter planning requires material grouping version 1.");
  }
  Result<double> kerf = numeric(member(input, "options"), "kerf");
  if (!kerf) return std::unexpected(kerf.error());
  if (*kerf < 0) return fail("Saw kerf cannot be negative.");

  std::unordered_set<std::string_view> seen_ids;
  seen_ids.reserve(cuts.size());
  for (const json::Value& row : cuts) {
    const std::string* id = member(row, "id").as_string();
    if (!id || id->empty()) return fail("Missing miter part identity");
    // A repeated id fails on insert. The views point into the input document, which outlives the
    // set.
    if (!seen_ids.insert(*id).second) return fail("Duplicate miter part identity.");
    Result<MiterSpec> spec = MiterSpec::read(row);
    if (!spec) return std::unexpected(spec.error());
    Result<double> length = numeric(row, "length");
    if (!length) return std::unexpected(length.error());
    Allowances allowance = spec->allowances(*kerf);
    // The same additions in the same order as prepare uses when it writes the blank length, so
    // both arrive at the same bits.
    double blank = ((round3(*length) + allowance.left_kerf) + allowance.right_kerf) +
                   allowance.separation_kerf;
    // The negated comparison also rejects NaN. For example, a blank of 1e16 becomes 1e19
    // thousandths, which is above the limit of about 9.22e18 and fails.
    if (!std::isfinite(blank) || !(blank * 1000 < kFixedPointLimit)) {
      return fail("Miter blank exceeds the supported length range.");
    }
  }
  return {};
}

}  // namespace

// A non-object or empty document fails. miterPlanningVersion null means mitring is off, the
// integer 1 turns it on, and anything else is rejected. With mitring off, no object row may carry
// a non-null "miter" member.
Result<void> validate_input(const json::Value& input) {
  const json::Object* document = input.as_object();
  if (!document || document->empty()) return fail("Missing cut rows");
  const json::Value& version = member(input, "miterPlanningVersion");
  if (!version.is_null() && !is_integer_one(version)) {
    return fail("Unsupported miter planning version.");
  }
  const json::Array* cuts = member(input, "cuts").as_array();
  if (!cuts) return fail("Missing cut rows");
  if (is_integer_one(version)) return validate_mitred_rows(input, *cuts);

  for (const json::Value& row : *cuts) {
    // Non-object rows are not examined by this loop.
    if (row.is_object() && !member(row, "miter").is_null()) {
      return fail("Miter metadata requires miter planning to be enabled.");
    }
  }
  return {};
}

// For input that is not mitred, it only requires that the result does not claim mitring. Otherwise
// it rechecks the input, requires the version flag and strategy, recomputes each plan's bar
// geometry from kerf and trimStart, compares parts, plan totals and the length accounting, then
// checks unplaced parts and the summary totals.
Result<void> validate_result(const json::Value& input, const json::Value& result) {
  if (!is_integer_one(member(input, "miterPlanningVersion"))) {
    if (is_integer_one(member(result, "miterPlanningVersion"))) {
      return fail("Unexpected miter result.");
    }
    return {};
  }
  if (auto checked = validate_input(input); !checked) return checked;

  const std::string* strategy = member(result, "miterStrategy").as_string();
  if (!is_integer_one(member(result, "miterPlanningVersion")) || !strategy ||
      *strategy != kStrategy) {
    return fail("Missing miter planning details.");
  }
  const json::Array* cuts = member(input, "cuts").as_array();
  if (!cuts) return fail("Missing cuts");
  const json::Value& options = member(input, "options");
  Result<double> kerf = numeric(options, "kerf");
  if (!kerf) return std::unexpected(kerf.error());
  const json::Array* plans = member(result, "plans").as_array();
  if (!plans) return fail("Missing plans");

  detail::RowIndex rows(*cuts);
  double total_length = 0;
  double total_allowance = 0;
  for (const json::Value& plan : *plans) {
    // Read inside the loop, so with an empty plans array neither trimStart nor trimEnd is ever
    // read.
    Result<double> trim_start = numeric(options, "trimStart");
    if (!trim_start) return std::unexpected(trim_start.error());
    const json::Array* parts = member(plan, "cuts").as_array();
    if (!parts) return fail("Missing cuts");

    // A fresh geometry per plan restarts the cursor at the trim on every bar, just as restore_plan
    // does.
    PlanGeometry geometry(*kerf, *trim_start);
    for (const json::Value& part : *parts) {
      Result<CheckedPart> checked = check_part(part, rows);
      if (!checked) return std::unexpected(checked.error());
      if (auto matches = expect_part(part, geometry.place(checked->length, checked->spec)); !matches) {
        return matches;
      }
    }
    if (auto checked = expect(plan, "kerfLoss", geometry.kerf_loss()); !checked) return checked;
    if (auto checked = expect(plan, "offcutStart", geometry.offcut_start()); !checked) return checked;
    // The offcut end is always expected to be square.
    if (auto checked = expect(plan, "offcutEndAngleDeg", 0); !checked) return checked;

    Result<double> stock_length = numeric(plan, "stockLength");
    if (!stock_length) return std::unexpected(stock_length.error());
    Result<double> trim_end = numeric(options, "trimEnd");
    if (!trim_end) return std::unexpected(trim_end.error());
    // Negative trims count as zero here, as they do in the geometry.
    double trim_loss = expected_trim_loss(*trim_start, *trim_end);
    if (auto checked = expect(plan, "trimLoss", trim_loss); !checked) return checked;

    Result<double> waste = numeric(plan, "waste");
    if (!waste) return std::unexpected(waste.error());
    // Allowances, part lengths, trim and waste must add up to the stock length within two
    // millionths. For example, stock 6000, two 2500 parts with square ends and kerf 3 (allowance
    // 6), trims 5 and 5 and waste 984 give 6 + 5000 + 10 + 984 - 6000 = 0.
    double accounted =
        geometry.sum_allowance() + geometry.sum_length() + trim_loss + *waste - *stock_length;
    // Negative waste fails even when the sum balances.
    if (*waste < 0 || std::fabs(accounted) > kAccountingTolerance) {
      return fail("Miter blank allowances exceed stock or break length accounting.");
    }
    // Sums stay unrounded across plans and are rounded once for the summary, matching
    // restore_totals.
    total_length = total_length + geometry.sum_length();
    total_allowance = total_allowance + geometry.sum_allowance();
  }

  const json::Array* unplaced = member(result, "unplacedCuts").as_array();
  if (!unplaced) return fail("Missing unplaced cuts");
  // Unplaced parts are checked for identity, end cuts and length only, since they have no bar
  // geometry.
  for (const json::Value& part : *unplaced) {
    if (Result<CheckedPart> checked = check_part(part, rows); !checked) {
      return std::unexpected(checked.error());
    }
  }

  const json::Value& summary = member(result, "summary");
  // Compared against the same rounded totals that restore_totals writes.
  if (auto checked = expect(summary, "totalCutLength", round3(total_length)); !checked) return checked;
  return expect(summary, "totalKerfLoss", round3(total_allowance));
}

}  // namespace trv::material_groups::miter
