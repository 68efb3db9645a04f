/*
 * Checks solver input and manages the lifecycle of optimization runs in the runs table.
 * validate_solver_input reads the parts and stock lists under names that depend on the run kind
 * ("1d" or otherwise). start_run accepts a run only for a draft task at the caller's revision, and
 * only while no run anywhere is running. It then stores the input and the task's settings as
 * draftSettings. fail_run moves a running run to a terminal state, and the readers map rows
 * through run_row using the fixed column list.
 */
#include <limits>
#include <string>
#include <unordered_set>

#include "pass.hpp"
#include "trv/core/db.hpp"
#include "trv/material_groups/lib.hpp"

namespace trv::core {

namespace {

// The column order here is the one run_row reads by index 0 to 8.
constexpr std::string_view kRunColumns =
    "SELECT id,task_id,revision,kind,status,summary,metadata,error,created_at FROM runs";

// Largest integer a double (and so the page's numbers) holds exactly: 2^53 - 1.
constexpr std::uint64_t kMaxSafeInteger = 9007199254740991;

// A member of an object; a missing member, a member of a non-object and a null
// member all count as absent.
const json::Value* member(const json::Value* value, std::string_view key) {
  if (value == nullptr) return nullptr;
  const json::Value* found = value->get(key);
  if (found == nullptr || found->is_null()) return nullptr;
  return found;
}

// A JSON integer without fraction or exponent from 0 to 2^64 - 1.
std::optional<std::uint64_t> whole_number(const json::Value* value) {
  if (value == nullptr || !value->is_integer()) return std::nullopt;
  return value->as_u64();
}

}  // namespace

Result<void> validate_solver_input(std::string_view kind, const json::Value& input) {
  // Nesting member calls lets one check cover a missing options object, a missing timeLimitMs and
  // a null or non-integer value.
  auto time_limit = whole_number(member(member(&input, "options"), "timeLimitMs"));
  if (!time_limit) return fail("Enter a positive optimization time.");
  // Zero fails, and so does 9007199254740992, one above the limit.
  if (*time_limit == 0 || *time_limit > kMaxSafeInteger) return fail("Time is outside the supported numeric range.");

  const bool linear = kind == "1d";
  const json::Value* parts_member = member(&input, linear ? "cuts" : "parts");
  const json::Array* parts = parts_member ? parts_member->as_array() : nullptr;
  if (parts == nullptr) return fail("Missing parts");
  const json::Value* stock_member = member(&input, linear ? "stock" : "sheets");
  const json::Array* stock = stock_member ? stock_member->as_array() : nullptr;
  if (stock == nullptr) return fail("Missing stock");
  if (parts->empty() || stock->empty()) return fail("Add at least one part and one stock row.");

  std::unordered_set<std::string_view> seen;
  std::uint64_t total = 0;
  for (const json::Value& part : *parts) {
    const json::Value* id = member(&part, "id");
    if (id == nullptr || !id->is_string()) return fail("Missing part ID");
    // The set holds views into the input's own strings, which stay alive for the whole loop; a
    // repeated id fails at its second occurrence.
    if (!seen.insert(*id->as_string()).second) return fail("Duplicate part ID.");
    auto quantity = whole_number(member(&part, "quantity"));
    if (!quantity || *quantity < 1) return fail("Part quantities must be positive integers.");
    // Checked before adding so the sum cannot wrap: with a running total of 2^64 - 10, a quantity
    // of 11 is refused.
    if (*quantity > std::numeric_limits<std::uint64_t>::max() - total) {
      return fail("Part quantity exceeds the numeric range.");
    }
    total += *quantity;
  }
  // Each quantity may pass alone, yet the sum must still fit the page's exact integers.
  if (total > kMaxSafeInteger) return fail("Part quantity exceeds the supported numeric range.");

  // The linear optimizer reads stock quantities as signed 64-bit integers; a larger
  // one would make it refuse the whole input after the run has started.
  const std::uint64_t largest_stock_quantity =
      linear ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
             : std::numeric_limits<std::uint64_t>::max();
  // Part and stock ids are checked separately, so a stock row may reuse a part's id.
  seen.clear();
  for (const json::Value& row : *stock) {
    const json::Value* id = member(&row, "id");
    if (id == nullptr || !id->is_string()) return fail("Missing stock ID");
    if (!seen.insert(*id->as_string()).second) return fail("Duplicate stock ID.");
    const json::Value* quantity_member = member(&row, "quantity");
    if (quantity_member == nullptr) continue;  // unlimited stock
    auto quantity = whole_number(quantity_member);
    // For "1d", 2^63 - 1 is the largest allowed stock quantity and 2^63 fails.
    if (!quantity || *quantity < 1 || *quantity > largest_stock_quantity) {
      return fail("Stock quantities must be positive integers or unlimited.");
    }
  }
  return {};
}

Result<Run> run_row(const sql::Statement& row) {
  auto id = row.get_text(0);
  if (!id) return pass(id);
  auto task_id = row.get_text(1);
  if (!task_id) return pass(task_id);
  auto revision = row.get_i64(2);
  if (!revision) return pass(revision);
  auto kind = row.get_text(3);
  if (!kind) return pass(kind);
  auto status = row.get_text(4);
  if (!status) return pass(status);
  auto summary = row.get_text(5);
  if (!summary) return pass(summary);
  auto metadata = row.get_text(6);
  if (!metadata) return pass(metadata);
  auto error = row.get_optional_text(7);
  if (!error) return pass(error);
  auto created_at = row.get_text(8);
  if (!created_at) return pass(created_at);
  return Run{std::move(*id),          std::move(*task_id),    *revision,
             std::move(*kind),        std::move(*status),     json_value(*summary),
             json_value(*metadata),   std::move(*error),      std::move(*created_at)};
}

Result<Run> Database::start_run(std::string_view task_id, std::int64_t revision, json::Value input) {
  auto found = task(task_id);
  if (!found) return pass(found);
  // Both a stale revision and a task that is no longer a draft get the same message.
  if (found->revision != revision || found->status != "draft") {
    return fail("Save your draft before running optimization.");
  }
  if (auto checked = validate_solver_input(found->kind, input); !checked) return pass(checked);
  // Only linear runs get the extra material group checks, after the general ones pass.
  if (found->kind == "1d") {
    if (auto checked = material_groups::validate_input(input); !checked) return pass(checked);
  }
  // No transaction: the caller's database lock keeps this count and the insert together.
  auto running = conn.query_i64("SELECT count(*) FROM runs WHERE status='running'");
  if (!running) return pass(running);
  // The count has no task filter, so one running run blocks new runs for every task.
  if (*running >= 1) return fail("An optimization is already running. Cancel it or wait for it to finish.");

  std::string run_id = id();
  json::Object metadata;
  // The task's settings at start are kept with the run, so later edits to the draft do not change
  // what the run records.
  metadata.set("draftSettings", std::move(found->settings));
  if (auto inserted = conn.execute(
          "INSERT INTO runs(id,task_id,revision,kind,status,input,created_at,metadata) "
          "VALUES(?1,?2,?3,?4,'running',?5,?6,?7)",
          run_id, found->id, revision, found->kind, json::write(input), now(),
          json::write(json::Value(std::move(metadata))));
      !inserted) {
    return pass(inserted);
  }
  // Reading the row back returns the stored defaults for summary and metadata along with the new
  // fields.
  return run(run_id);
}

Result<void> Database::fail_run(std::string_view run_id, std::string_view status, std::string_view error) {
  // Only these three states are accepted; "completed" is set elsewhere.
  if (status != "failed" && status != "interrupted" && status != "cancelled") {
    return fail("Invalid terminal state.");
  }
  auto updated =
      conn.execute("UPDATE runs SET status=?2,error=?3 WHERE id=?1 AND status='running'", run_id, status, error);
  if (!updated) return pass(updated);
  return {};
}

Result<Run> Database::run(std::string_view run_id) {
  return conn.query_row(std::string(kRunColumns).append(" WHERE id=?1"), run_row, run_id);
}

Result<std::vector<Run>> Database::runs(std::string_view task_id) {
  // Runs started within one clock tick share created_at; the later insert still
  // comes first.
  return conn.query_all(std::string(kRunColumns).append(" WHERE task_id=?1 ORDER BY created_at DESC,rowid DESC"),
                        run_row, task_id);
}

Result<json::Value> Database::run_input(std::string_view run_id) {
  // The stored input text is parsed again, and a parse error becomes an application error.
  auto text = conn.query_text("SELECT input FROM runs WHERE id=?1", run_id);
  if (!text) return pass(text);
  auto parsed = json::parse(*text);
  if (!parsed) return fail(json::to_app_error(parsed.error()));
  return std::move(*parsed);
}

}  // namespace trv::core
