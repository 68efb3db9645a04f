// The checks of a grouped linear run: every row's material before the run, and
// after it that the result keeps materials apart, keeps source lengths, accounts
// for every part and stays within the stock available.
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "json_access.hpp"
#include "trv/material_groups/lib.hpp"

namespace trv::material_groups {
namespace {

using detail::member;

// Shared by both material comparisons in check_part, so a placed part on the wrong stock and a
// part relabelled away from its source both report the same text.
constexpr std::string_view kMixedMaterials =
    "A result mixes incompatible materials, grades or profiles.";

// Reads the owner's "materialSpec" through MaterialSpec::read and returns its grouping key. A
// missing or malformed spec, or an empty material, is passed on as the reader's error.
Result<std::string> material_key(const json::Value& owner) {
  Result<MaterialSpec> spec = MaterialSpec::read(member(owner, "materialSpec"));
  if (!spec) return std::unexpected(spec.error());
  return spec->key();
}

// Only checks that every row's spec can be read, and discards the keys. A non-array fails, an
// empty array passes, and the first failing row's error is returned.
Result<void> read_row_specs(const json::Value& rows_value) {
  const json::Array* rows = rows_value.as_array();
  if (!rows) return fail("Missing input rows");
  for (const json::Value& row : *rows) {
    if (auto key = material_key(row); !key) return std::unexpected(key.error());
  }
  return {};
}

// Collects counts across calls: check_plan and check_part fill part_counts_ and stock_uses_, so
// check_accounting and check_capacity are only meaningful after every plan and every unplaced part
// has gone through. The two RowIndex members view into the input arrays, which must outlive the
// check.
class ResultCheck {
 public:
  ResultCheck(const json::Array& cuts, const json::Array& stock) : cuts_(cuts), stock_(stock) {}

  // Resolves the plan's stock row by exact id, requires the plan and the stock row to have the
  // same material key and the plan's length to equal the row's length rounded to thousandths,
  // checks each placed part against the stock's key, and then counts one use of that stock row.
  Result<void> check_plan(const json::Value& plan) {
    const std::string* stock_id = member(plan, "stockDefinitionId").as_string();
    if (!stock_id) return fail("Missing stock definition");
    const json::Value* stock_row = stock_.find(*stock_id);
    if (!stock_row) return fail("Unknown stock definition");

    Result<std::string> stock_key = material_key(*stock_row);
    if (!stock_key) return std::unexpected(stock_key.error());
    Result<std::string> plan_key = material_key(plan);
    if (!plan_key) return std::unexpected(plan_key.error());
    if (*stock_key != *plan_key) return fail("Result stock material does not match its source.");

    const json::Value& plan_length = member(plan, "stockLength");
    if (!plan_length.is_number()) return fail("Invalid stock length");
    const json::Value& row_length = member(*stock_row, "length");
    if (!row_length.is_number()) return fail("Invalid source stock length");
    // The source is rounded before it is compared. For example, a row length of 6000.0004 rounds
    // to 6000, so a stockLength of 6000 passes and 6000.001 fails.
    if (std::fabs(*plan_length.as_f64() - round3(*row_length.as_f64())) > kLengthTolerance) {
      return fail("Result stock length does not match its source.");
    }

    const json::Array* parts = member(plan, "cuts").as_array();
    if (!parts) return fail("Missing placed parts");
    for (const json::Value& part : *parts) {
      // The first bad part stops the plan before its stock use is counted, so capacity only ever
      // sees plans whose parts all passed.
      if (auto checked = check_part(part, &*stock_key); !checked) return checked;
    }
    // Counted under the row's own id text, the same key that stock_.ids() yields in
    // check_capacity.
    ++stock_uses_[detail::id_text(*stock_row)];
    return {};
  }

  // `plan_key` is the key of the plan's stock for a placed part, nullptr for an unplaced one.
  Result<void> check_part(const json::Value& part, const std::string* plan_key) {
    // Placed and unplaced parts both go through here. Each one must name a known source cut and
    // carry that cut's material and rounded length.
    const std::string* source_id = member(part, "sourceCutId").as_string();
    if (!source_id) return fail("Missing source part");
    const json::Value* source = cuts_.find(*source_id);
    if (!source) return fail("Unknown source part");

    Result<std::string> source_key = material_key(*source);
    if (!source_key) return std::unexpected(source_key.error());
    // Skipped for unplaced parts, which have no stock to agree with.
    if (plan_key && *plan_key != *source_key) return fail(std::string(kMixedMaterials));
    Result<std::string> part_key = material_key(part);
    if (!part_key) return std::unexpected(part_key.error());
    // The part's own spec must also match its source, so a result cannot relabel a part even when
    // no stock is involved.
    if (*part_key != *source_key) return fail(std::string(kMixedMaterials));

    const json::Value& part_length = member(part, "length");
    if (!part_length.is_number()) return fail("Invalid cut length");
    const json::Value& source_length = member(*source, "length");
    if (!source_length.is_number()) return fail("Invalid source length");
    if (std::fabs(*part_length.as_f64() - round3(*source_length.as_f64())) > kLengthTolerance) {
      return fail("Result part length does not match its source.");
    }
    // Each instance adds one under its source id, whether placed or unplaced. A source that
    // appears in both lists sums across them.
    ++part_counts_[detail::id_text(*source)];
    return {};
  }

  // Every distinct cut id must be counted exactly its quantity times. When ids repeat, the later
  // row's quantity applies. For example, quantity 3 passes with two placed and one unplaced
  // instance, but fails with two in total or with four.
  Result<void> check_accounting() const {
    for (std::string_view id : cuts_.ids()) {
      const json::Value& quantity = member(*cuts_.find(id), "quantity");
      if (!detail::is_non_negative_integer(quantity)) return fail("Invalid part quantity");
      // as_u64 can be dereferenced only because the check above has already passed.
      if (count_of(part_counts_, id) != *quantity.as_u64()) {
        return fail("The result did not account for every instance of each part.");
      }
    }
    return {};
  }

  // A stock row without a non-negative integer quantity is unlimited.
  Result<void> check_capacity() const {
    // Stock rows that were never used are skipped. A used row with quantity 2 fails once a third
    // plan draws from it.
    for (std::string_view id : stock_.ids()) {
      std::uint64_t uses = count_of(stock_uses_, id);
      const json::Value& quantity = member(*stock_.find(id), "quantity");
      // The integer test runs before as_u64 is dereferenced, so a row with a missing or fractional
      // quantity never reaches the comparison.
      if (uses > 0 && detail::is_non_negative_integer(quantity) && uses > *quantity.as_u64()) {
        return fail("The result exceeds available compatible stock.");
      }
    }
    return {};
  }

 private:
  using Counts = std::unordered_map<std::string_view, std::uint64_t>;

  // Ids that were never counted read as zero, without inserting anything into the map.
  static std::uint64_t count_of(const Counts& counts, std::string_view id) {
    auto found = counts.find(id);
    return found == counts.end() ? 0 : found->second;
  }

  detail::RowIndex cuts_;
  detail::RowIndex stock_;
  // Keys are views of id text inside the input document, taken through id_text.
  Counts part_counts_;
  Counts stock_uses_;
};

}  // namespace

// Runs the miter input checks first. A null or absent groupingVersion means ungrouped input and
// passes with no material checks. Any value other than null or the integer 1 is rejected. Under
// version 1, every cut row and every stock row must carry a readable material spec.
Result<void> validate_input(const json::Value& input) {
  if (auto checked = miter::validate_input(input); !checked) return checked;
  const json::Value& version = member(input, "groupingVersion");
  if (!version.is_null() && !detail::is_integer_one(version)) {
    return fail("Unsupported material grouping version.");
  }
  // A null version stops here, and only the integer 1 goes on.
  if (!detail::is_integer_one(version)) return {};
  if (auto checked = read_row_specs(member(input, "cuts")); !checked) return checked;
  return read_row_specs(member(input, "stock"));
}

// The miter result checks always run first. The grouped checks follow only when the input opted
// into grouping version 1. Plans, then unplaced parts, then accounting, then capacity: accounting
// needs the counts from both passes.
Result<void> validate_result(const json::Value& input, const json::Value& result) {
  if (auto checked = miter::validate_result(input, result); !checked) return checked;
  if (!detail::is_integer_one(member(input, "groupingVersion"))) return {};

  const json::Array* cuts = member(input, "cuts").as_array();
  if (!cuts) return fail("Missing cuts");
  const json::Array* stock = member(input, "stock").as_array();
  if (!stock) return fail("Missing stock");
  const json::Array* plans = member(result, "plans").as_array();
  if (!plans) return fail("Missing plans");

  ResultCheck check(*cuts, *stock);
  for (const json::Value& plan : *plans) {
    if (auto checked = check.check_plan(plan); !checked) return checked;
  }
  const json::Array* unplaced = member(result, "unplacedCuts").as_array();
  if (!unplaced) return fail("Missing unplaced parts");
  for (const json::Value& part : *unplaced) {
    // A null plan key lets unplaced parts skip the stock comparison.
    if (auto checked = check.check_part(part, nullptr); !checked) return checked;
  }
  if (auto checked = check.check_accounting(); !checked) return checked;
  return check.check_capacity();
}

}  // namespace trv::material_groups
