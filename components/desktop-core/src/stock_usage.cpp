// Which stock a run's result uses, and how many free units of compatible active
// inventory could supply each kind of it.
#include <limits>
#include <vector>

#include "pass.hpp"
#include "trv/core/db.hpp"

namespace trv::core {

namespace {

// Groups the pieces inside SQLite by a descriptor of their stock, so cut lists and
// outlines are never built as values; a payload that no longer parses is left out.
constexpr std::string_view kUsageGroups =
    "SELECT json_set(stock,'$.quantityUsed',count(*),'$.partsPlaced',sum(parts)),"
    "json_remove(payload,'$.cuts','$.placements','$.geometry') "
    "FROM (SELECT position,payload,"
    "json_object("
    "'sourceId',coalesce(json_extract(payload,'$.stockDefinitionId'),json_extract(payload,'$.sheetDefinitionId')),"
    "'label',coalesce(json_extract(payload,'$.stockLabel'),json_extract(payload,'$.sheetName')),"
    "'length',coalesce(json_extract(payload,'$.stockLength'),json_extract(payload,'$.width')),"
    "'width',json_extract(payload,'$.height'),"
    "'materialSpec',json_extract(payload,'$.materialSpec'),"
    "'materialGroup',json_extract(payload,'$.materialGroup'),"
    "'isRemnant',CASE WHEN json_type(payload,'$.isRemnant')='true' THEN 1 ELSE 0 END) AS stock,"
    "coalesce(json_array_length(payload,'$.cuts'),json_array_length(payload,'$.placements'),0) AS parts "
    "FROM result_pieces WHERE run_id=?1 AND json_valid(payload)) "
    "GROUP BY stock ORDER BY min(position)";

struct UsageGroup {
  json::Value row;
  json::Value sample;
};

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return std::numeric_limits<std::int64_t>::max();
  return sum;
}

}  // namespace

Result<json::Value> Database::result_stock_usage(std::string_view run_id) {
  auto groups = conn.query_all(
      kUsageGroups,
      [](const sql::Statement& s) -> Result<UsageGroup> {
        auto row = s.get_text(0);
        if (!row) return pass(row);
        auto sample = s.get_text(1);
        if (!sample) return pass(sample);
        return UsageGroup{json_value(*row), json_value(*sample)};
      },
      run_id);
  if (!groups) return pass(groups);
  if (groups->empty()) return json::Value(json::Array{});

  auto found = run(run_id);
  if (!found) return pass(found);
  auto owner = task(found->task_id);
  if (!owner) return pass(owner);
  auto input = run_input(run_id);
  if (!input) return pass(input);
  // The settings the run was made with, when it recorded them.
  if (const json::Value* draft = found->metadata.get("draftSettings"); draft && draft->is_object()) {
    owner->settings = *draft;
  }
  // Each lot is weighed as it is read: a workshop inventory is never held as a whole.
  std::vector<std::int64_t> available(groups->size(), 0);
  auto weighed = each_lot("", 0, std::numeric_limits<std::int64_t>::max(), [&](Lot&& lot) {
    if (lot.quantity <= lot.reserved) return;
    for (std::size_t index = 0; index < groups->size(); ++index) {
      if (!ensure_compatible(lot, *owner, *input, (*groups)[index].sample)) continue;
      available[index] = saturating_add(available[index], lot.quantity - lot.reserved);
    }
  });
  if (!weighed) return pass(weighed);

  json::Array rows;
  rows.reserve(groups->size());
  for (std::size_t index = 0; index < groups->size(); ++index) {
    json::Value& row = (*groups)[index].row;
    if (json::Object* members = row.as_object()) members->set("quantityAvailable", json::Value(available[index]));
    rows.push_back(std::move(row));
  }
  return json::Value(std::move(rows));
}

}  // namespace trv::core
