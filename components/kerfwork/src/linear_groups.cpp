/*
 * Optimizes a grouped linear input once per material group and merges the answers into one result.
 * form_groups splits the cut rows by material key in the order keys first appear, and gives each
 * group only stock of its own key. The piece total of the whole input is checked against the
 * optimizer's limit before any engine call. Each group's answer is parsed, tagged with the group
 * id and spec, and folded into Combined by add_group. merged_result then rewrites the first
 * group's result with the merged arrays, the summed summary and the combined status, and the merge
 * is validated against the original input.
 */
#include "linear_groups.hpp"

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "optimizer_wasm/optimizer.hpp"
#include "trv/material_groups/lib.hpp"

namespace kerfwork::linear::detail {

namespace {

using trv::json::Array;
using trv::json::Object;
using trv::json::Value;
using trv::material_groups::MaterialSpec;

// id is "linear-N", where N counts groups from 1 in the order their key first appears among the
// cut rows.
struct MaterialGroup {
  MaterialSpec spec;
  std::string id;
  Array cuts;
  Array stock;
};

// What the groups add up to while they are optimized one after another.
struct Combined {
  std::optional<Value> base;  // the first group's annotated result
  Array plans;
  Array unplaced;
  Array warnings;
  Array material_groups;
  Object summary;
  // Holds one status per group, in group order, and is read by combined_status.
  std::vector<std::string> statuses;
  std::uint64_t search_time_ms = 0;
  std::uint64_t explored_states = 0;
};

const Value* row_spec(const Value& row) { return row.is_object() ? row.get("materialSpec") : nullptr; }

trv::Result<std::vector<MaterialGroup>> form_groups(const Value& input) {
  // A "cuts" value that is absent or not an array is refused.
  const Array* cuts = input.get("cuts") ? input.get("cuts")->as_array() : nullptr;
  if (!cuts) return trv::fail("Missing cut rows");
  std::vector<MaterialGroup> groups;
  std::unordered_map<std::string, std::size_t> index_of_key;
  for (const Value& row : *cuts) {
    // A row whose spec cannot be read ends the whole run with that error.
    auto spec = MaterialSpec::read(row_spec(row));
    if (!spec) return std::unexpected(std::move(spec.error()));
    // try_emplace inserts only a new key, tagged with the index the group is about to take. Cut
    // rows with keys A, B, A give linear-1 with two rows and linear-2 with one.
    auto [found, created] = index_of_key.try_emplace(spec->key(), groups.size());
    if (created) {
      groups.push_back(MaterialGroup{*spec, "linear-" + std::to_string(groups.size() + 1), {}, {}});
    }
    groups[found->second].cuts.push_back(row);
  }
  const Array* stock = input.get("stock") ? input.get("stock")->as_array() : nullptr;
  if (!stock) return trv::fail("Missing stock rows");
  // Stock is sorted only after every cut row, so every group key already exists.
  for (const Value& row : *stock) {
    auto spec = MaterialSpec::read(row_spec(row));
    if (!spec) return std::unexpected(std::move(spec.error()));
    // Stock of a material no part needs is offered to no group.
    if (auto found = index_of_key.find(spec->key()); found != index_of_key.end()) {
      groups[found->second].stock.push_back(row);
    }
  }
  // This is reached when the cut array is empty.
  if (groups.empty()) return trv::fail("Add at least one required part.");
  return groups;
}

std::string group_input_text(const Value& input, const MaterialGroup& group) {
  // Every other top-level field of the input is copied unchanged into each group's document.
  Object document = *input.as_object();
  document.erase("cuts");
  document.erase("stock");
  document.set("material", Value(group.spec.material));
  document.set("cuts", Value(group.cuts));
  document.set("stock", Value(group.stock));
  return trv::json::write(Value(std::move(document)));
}

void mark_group(Object& entry, const MaterialGroup& group, const Value& spec_json) {
  entry.set("materialGroupId", Value(group.id));
  entry.set("materialSpec", spec_json);
}

trv::Result<void> annotate_plans(Value& result, const MaterialGroup& group, const Value& spec_json, Array& out) {
  // Each plan is moved into out, so this group's result keeps only moved-from entries. For the
  // first group, which becomes the base, merged_result replaces them.
  Array* plans = result.get("plans") ? result.get("plans")->as_array() : nullptr;
  if (!plans) return trv::fail("The linear engine returned no plans");
  for (Value& plan : *plans) {
    const Value* instance = plan.get("stockInstanceId");
    const std::string* instance_id = instance ? instance->as_string() : nullptr;
    if (!instance_id || instance_id->find('-') == std::string::npos) {
      return trv::fail("Invalid stock instance identifier");
    }
    Object& plan_object = *plan.as_object();
    // stockDefinitionId is the instance id up to its last hyphen, so "bar-6000-2" gives
    // "bar-6000". The check above guarantees there is at least one hyphen.
    plan_object.set("stockDefinitionId", Value(instance_id->substr(0, instance_id->rfind('-'))));
    mark_group(plan_object, group, spec_json);
    Array* cuts = plan.get("cuts") ? plan.get("cuts")->as_array() : nullptr;
    if (!cuts) return trv::fail("Missing cut details");
    for (Value& cut : *cuts) {
      if (!cut.is_object()) return trv::fail("Missing cut details");
      mark_group(*cut.as_object(), group, spec_json);
    }
    out.push_back(std::move(plan));
  }
  return {};
}

trv::Result<void> annotate_unplaced(Value& result, const MaterialGroup& group, const Value& spec_json, Array& out) {
  Array* unplaced = result.get("unplacedCuts") ? result.get("unplacedCuts")->as_array() : nullptr;
  if (!unplaced) return trv::fail("Missing unplaced details");
  const bool has_stock = !group.stock.empty();
  // The reason and message depend only on whether the group was offered any stock. They overwrite
  // whatever the engine wrote on every unplaced entry of the group.
  const std::string reason = has_stock ? "insufficient_compatible_capacity" : "no_compatible_stock";
  const std::string message =
      has_stock ? "Not enough usable stock for " + group.spec.label() + ". Check lengths, quantities, kerf and trim."
                : "No stock matches " + group.spec.label() +
                      ". Add matching stock or correct the row's material, grade or profile.";
  for (Value& entry : *unplaced) {
    if (!entry.is_object()) return trv::fail("Missing unplaced details");
    Object& object = *entry.as_object();
    mark_group(object, group, spec_json);
    object.set("reason", Value(reason));
    object.set("message", Value(message));
    out.push_back(std::move(entry));
  }
  return {};
}

// Every numeric summary field is summed across groups as a double; totalWaste values of 100 and 50
// give 150. wastePercent is skipped because merged_result recomputes it.
trv::Result<void> add_summary(const Value& result, Object& merged) {
  const Object* summary = result.get("summary") ? result.get("summary")->as_object() : nullptr;
  if (!summary) return trv::fail("Missing solver summary");
  for (const auto& [key, value] : *summary) {
    if (key == "wastePercent") continue;
    if (!value.is_number()) return trv::fail("Invalid numeric solver summary");
    Value* total = merged.find(key);
    // Only sums set by this function are ever stored in merged, so the stored value is always
    // numeric.
    const double sum = (total ? *total->as_f64() : 0.0) + *value.as_f64();
    // An infinite or NaN total fails the run instead of being written.
    if (!std::isfinite(sum)) return trv::fail("Combined result exceeds the numeric range.");
    merged.set(key, Value(sum));
  }
  return {};
}

// Absent, negative, fractional and non-numeric values count as 0.
std::uint64_t count_of(const Value& result, std::string_view key) {
  const Value* value = result.get(key);
  return value ? value->as_u64().value_or(0) : 0;
}

// The builtin stores the wrapped sum and reports overflow, so the function returns false exactly
// when the total would exceed 64 bits.
bool add_checked(std::uint64_t& total, std::uint64_t amount) { return !__builtin_add_overflow(total, amount, &total); }

// The steps run in a fixed order. A failure partway leaves Combined half-updated, but the caller
// then abandons the run.
trv::Result<void> add_group(Value result, const MaterialGroup& group, Combined& combined) {
  if (!result.is_object()) return trv::fail("The linear engine returned no plans");
  const Value spec_json = group.spec.to_json();
  if (auto done = annotate_plans(result, group, spec_json, combined.plans); !done) return done;
  if (auto done = annotate_unplaced(result, group, spec_json, combined.unplaced); !done) return done;
  if (auto done = add_summary(result, combined.summary); !done) return done;

  const Value* status = result.get("solverStatus");
  if (!status || !status->is_string()) return trv::fail("Missing solver status");
  combined.statuses.push_back(*status->as_string());

  if (!add_checked(combined.search_time_ms, count_of(result, "searchTimeMs"))) {
    return trv::fail("Search duration overflow");
  }
  if (!add_checked(combined.explored_states, count_of(result, "exploredStates"))) {
    return trv::fail("Search state count overflow");
  }

  const Array* warnings = result.get("warnings") ? result.get("warnings")->as_array() : nullptr;
  if (!warnings) return trv::fail("Missing solver warnings");
  const std::string label = group.spec.label();
  for (const Value& warning : *warnings) {
    const std::string* text = warning.as_string();
    // Each warning is prefixed with the group label, and a warning that is not a string becomes
    // "Solver warning".
    combined.warnings.push_back(Value(label + ": " + (text ? *text : std::string("Solver warning"))));
  }

  Object entry;
  entry.set("id", Value(group.id));
  entry.set("materialSpec", spec_json);
  const Value* search_time = result.get("searchTimeMs");
  // The group's own searchTimeMs is copied as the engine gave it, or as a default Value when
  // absent.
  entry.set("searchTimeMs", search_time ? *search_time : Value());
  entry.set("solverStatus", *status);
  // The summary exists here because add_summary already succeeded on it.
  entry.set("summary", *result.get("summary"));
  combined.material_groups.push_back(Value(std::move(entry)));

  // Only the first group's result is kept. Its other top-level fields survive into the merged
  // output.
  if (!combined.base) combined.base = std::move(result);
  return {};
}

// Statuses of optimal and optimal give "optimal"; optimal and not_attempted give "best_found";
// optimal and heuristic give "heuristic". An empty list would give "optimal", but form_groups
// never yields zero groups.
std::string combined_status(const std::vector<std::string>& statuses) {
  auto all = [&](std::string_view wanted) {
    for (const std::string& status : statuses) {
      if (status != wanted) return false;
    }
    return true;
  };
  auto any = [&](std::string_view wanted) {
    for (const std::string& status : statuses) {
      if (status == wanted) return true;
    }
    return false;
  };
  if (all("optimal")) return "optimal";
  if (all("not_attempted")) return "not_attempted";
  if (any("not_attempted") || any("best_found")) return "best_found";
  return "heuristic";
}

double summary_number(const Object& summary, std::string_view key) {
  const Value* value = summary.find(key);
  return value ? value->as_f64().value_or(0.0) : 0.0;
}

Value merged_result(Combined combined) {
  const double stock_length = summary_number(combined.summary, "totalStockLength");
  // wastePercent is recomputed from the summed totals: a totalWaste of 150 over a totalStockLength
  // of 6000 gives 2.5, and it is 0 when there is no stock length.
  const double waste_percent =
      stock_length > 0 ? summary_number(combined.summary, "totalWaste") / stock_length * 100.0 : 0.0;
  combined.summary.set("wastePercent", Value(waste_percent));

  // base is set because at least one group was added successfully.
  Value result = std::move(*combined.base);
  Object& object = *result.as_object();
  object.set("summary", Value(std::move(combined.summary)));
  object.set("plans", Value(std::move(combined.plans)));
  object.set("unplacedCuts", Value(std::move(combined.unplaced)));
  object.set("warnings", Value(std::move(combined.warnings)));
  object.set("materialGroups", Value(std::move(combined.material_groups)));
  object.set("groupingVersion", Value(1));
  object.set("timeBudgetScope", Value("per_material_group"));
  object.set("solverStatus", Value(combined_status(combined.statuses)));
  object.set("searchTimeMs", Value(combined.search_time_ms));
  object.set("exploredStates", Value(combined.explored_states));
  return result;
}

// The cut pieces the optimizer would make of the whole job: a whole quantity above
// 0 on a row whose length is a number above 0. Counted over every group at once,
// since the groups of one job run one after another in one process.
std::uint64_t expanded_cut_pieces(const Value& input) {
  std::uint64_t pieces = 0;
  // form_groups has already confirmed that "cuts" is an array.
  for (const Value& row : *input.get("cuts")->as_array()) {
    const Value* length = row.get("length");
    const Value* quantity = row.get("quantity");
    // The quantity must be a JSON integer, so 2.0 is skipped rather than counted.
    if (!length || !quantity || quantity->type() != trv::json::Type::Int) continue;
    const double value = length->as_f64().value_or(0.0);
    const std::int64_t count = quantity->as_i64().value_or(0);
    if (!std::isfinite(value) || value <= 0 || count <= 0) continue;
    // On overflow the count saturates at UINT64_MAX, which still exceeds the limit.
    if (__builtin_add_overflow(pieces, static_cast<std::uint64_t>(count), &pieces)) return UINT64_MAX;
  }
  return pieces;
}

}  // namespace

trv::Result<Value> parse_document(std::string_view text) {
  auto value = trv::json::parse(text);
  // A parse error is reduced to its text.
  if (!value) return trv::fail(value.error().text());
  return std::move(*value);
}

trv::Result<std::string> optimize_grouped(const Value& input, const Engine& engine) {
  auto groups = form_groups(input);
  if (!groups) return std::unexpected(std::move(groups.error()));
  // The limit is checked before any engine call, so an oversized job never reaches the optimizer.
  if (expanded_cut_pieces(input) > optimizer_wasm::kMaxCutPieces) {
    return trv::fail(optimizer_wasm::too_many_cut_pieces_warning());
  }
  Combined combined;
  for (const MaterialGroup& group : *groups) {
    // Each group's input text goes to the engine, and an answer that does not parse ends the run.
    auto result = parse_document(engine(group_input_text(input, group)));
    if (!result) return std::unexpected(std::move(result.error()));
    if (auto added = add_group(std::move(*result), group, combined); !added) return std::unexpected(added.error());
  }
  Value result = merged_result(std::move(combined));
  // The merged result is validated against the full input, not against the per-group documents.
  if (auto checked = trv::material_groups::validate_result(input, result); !checked) {
    return std::unexpected(checked.error());
  }
  return trv::json::write(result);
}

}  // namespace kerfwork::linear::detail
