// Taking an approved task out of production: releasing its reserved stock, or
// re-planning the parts it has not produced yet as a new draft task.
#include <charconv>
#include <cmath>
#include <limits>
#include <map>

#include "pass.hpp"
#include "record_statements.hpp"
#include "trv/common/unicode.hpp"
#include "trv/core/db.hpp"

namespace trv::core {

namespace {

// Both release_task and replan_remaining return this message when the task is completed or
// superseded.
constexpr std::string_view kAlreadyEnded = "This task has already been completed or replanned.";

// Releases the task's reserved pieces and supersedes its runs in production.
Result<void> end_planned_work(sql::Connection& conn, std::string_view task_id) {
  // Both statements bind the task id as ?1. Reservations are matched through every run of the
  // task, whatever its status, but only rows still 'reserved' become 'released', so 'cut' rows
  // keep their record. Only approved and in-production runs become superseded. Both callers run
  // this inside their own transaction and return before commit if it fails.
  constexpr std::string_view statements[] = {
      "UPDATE reservations SET status='released' WHERE status='reserved' AND "
      "run_id IN (SELECT id FROM runs WHERE task_id=?1)",
      "UPDATE runs SET status='superseded' WHERE task_id=?1 AND status IN ('approved','in_production')",
  };
  return execute_each(conn, statements, task_id);
}

// Truncates toward zero and maps NaN, zero and negatives to 0. For example, 3.9 gives 3 and -2
// gives 0.
std::uint64_t whole_quantity(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  // 18446744073709551616.0 is 2^64, so values at or above it saturate instead of reaching a cast
  // that would be undefined.
  if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

// A part row's requested quantity as a whole number: numbers truncated, texts read
// as decimal numbers (trimmed, as the solver-input builder reads them), else 0.
std::uint64_t row_quantity(const json::Value& data) {
  const json::Value* quantity = data.get("quantity");
  if (!quantity) return 0;
  // Any JSON number takes this path, integer or not. The text branch below is reached only for
  // non-numbers.
  if (auto number = quantity->as_f64()) return whole_quantity(*number);
  const std::string* text = quantity->as_string();
  if (!text) return 0;
  std::string_view digits = unicode::trim(*text);
  // std::from_chars does not accept a leading '+', so one is dropped after trimming. For example,
  // " +12.5 " becomes "12.5", which parses to 12.5 and truncates to 12.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  double parsed = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
  // The whole trimmed text must be consumed, so "12x" gives 0. "-3" parses but whole_quantity
  // turns it into 0.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return 0;
  return whole_quantity(parsed);
}

// How many parts of each row the task's recorded cuts produced, by row id.
Result<std::map<std::string, std::uint64_t>> produced_parts(sql::Connection& conn, const Task& task) {
  // Each production row holds a JSON array of produced parts. Rows from every run of the task are
  // read, including superseded ones, so earlier runs' output still counts.
  auto lists = conn.query_all(
      "SELECT p.produced FROM production p JOIN runs r ON r.id=p.run_id WHERE r.task_id=?1",
      [](const sql::Statement& s) { return s.get_text(0); }, task.id);
  if (!lists) return pass(lists);
  // A produced part is tied to its task row by sourceCutId for linear tasks and by
  // partDefinitionId otherwise.
  std::string_view key = task.kind == "1d" ? "sourceCutId" : "partDefinitionId";
  std::map<std::string, std::uint64_t> produced;
  for (const auto& text : *lists) {
    auto parts = json::from_text<std::vector<json::Value>>(text);
    // One unreadable production list fails the whole count instead of being skipped.
    if (!parts) return fail(json::to_app_error(parts.error()));
    for (const auto& part : *parts) {
      const json::Value* row_id = part.is_object() ? part.get(key) : nullptr;
      // Each array element counts as one part. Non-objects and entries without a string id are
      // ignored, and a repeated id counts once per entry.
      if (row_id && row_id->is_string()) ++produced[*row_id->as_string()];
    }
  }
  return produced;
}

}  // namespace

// Either cancels the task or returns it to draft. In both cases its reservations are released and
// its active runs superseded, all in one transaction.
Result<void> Database::release_task(std::string_view task_id, bool cancel) {
  auto transaction = sql::Transaction::begin(conn);
  // The transaction opens before the status and cut checks. Every later failure returns before
  // commit is reached.
  if (!transaction) return pass(transaction);
  // A superseded task lives on in its remaining-work copy and a completed one has
  // nothing left to release: reopening or cancelling either would duplicate parts or
  // leave its job unfinishable.
  auto status = conn.query_optional(
      "SELECT status FROM tasks WHERE id=?1", [](const sql::Statement& s) { return s.get_text(0); }, task_id);
  if (!status) return pass(status);
  // A task id with no row gets past this check, because the optional status is empty. The updates
  // below then match nothing.
  if (*status && (**status == "completed" || **status == "superseded")) return fail(std::string(kAlreadyEnded));
  auto cut = conn.query_i64(
      "SELECT count(*) FROM production p JOIN runs r ON r.id=p.run_id WHERE r.task_id=?1", task_id);
  if (!cut) return pass(cut);
  // Only the return to draft is blocked by recorded cuts. With three production rows, cancel=true
  // proceeds and cancel=false fails.
  if (!cancel && *cut > 0) {
    return fail("Cutting has already started. Replan remaining work to preserve production records.");
  }
  if (auto ended = end_planned_work(conn, task_id); !ended) return ended;
  // ?2 is 'cancelled' when cancelling and 'draft' otherwise.
  if (auto updated = conn.execute("UPDATE tasks SET status=?2 WHERE id=?1", task_id, cancel ? "cancelled" : "draft");
      !updated) {
    return pass(updated);
  }
  return transaction->commit();
}

// Copies the task's rows into a new draft task, lowering part quantities by what has already been
// produced. It then releases the old task's stock and marks it superseded. All reads happen before
// the transaction; the new task, its rows and the supersede commit together.
Result<Task> Database::replan_remaining(std::string_view task_id) {
  auto old_task = task(task_id);
  if (!old_task) return old_task;
  if (old_task->status == "completed" || old_task->status == "superseded") return fail(std::string(kAlreadyEnded));
  auto snapshot_document = snapshot(task_id);
  if (!snapshot_document) return pass(snapshot_document);
  auto produced = produced_parts(conn, *old_task);
  if (!produced) return pass(produced);

  // Holds every row to copy. Part rows with nothing left are left out.
  std::vector<TaskRow> remaining;
  bool has_parts = false;
  const json::Array* rows = snapshot_document->get("rows")->as_array();
  for (const auto& row_value : *rows) {
    auto row = json::from_value<TaskRow>(row_value);
    if (!row) return fail(json::to_app_error(row.error()));
    // Only rows in the "parts" section are reduced. Rows of any other section are copied
    // unchanged.
    if (row->section == "parts") {
      std::uint64_t requested = row_quantity(row->data);
      auto made = produced->find(row->id);
      std::uint64_t done = made == produced->end() ? 0 : made->second;
      // If 10 were requested and 4 produced, 6 are left and the quantity is rewritten to 6. If 12
      // of 10 were produced, left is 0 and the row is dropped.
      std::uint64_t left = requested > done ? requested - done : 0;
      if (left == 0) continue;
      if (json::Object* data = row->data.as_object()) {
        // Linear tasks store the quantity as text and others as a number. If data is not an
        // object, the row is kept with its old quantity.
        data->set("quantity", old_task->kind == "1d" ? json::Value(std::to_string(left)) : json::Value(left));
      }
      has_parts = true;
    }
    remaining.push_back(std::move(*row));
  }
  // A task with only non-part rows, or with every part done, fails here before anything is
  // written.
  if (!has_parts) return fail("All requested parts have already been produced.");

  // A copy, so the old task's settings are not changed.
  json::Value settings = old_task->settings;
  // Locked placements belong to the old plan's sheets and no longer apply.
  if (json::Object* object = settings.as_object()) object->erase("lockedPlacements");

  std::string new_id = id();
  auto transaction = sql::Transaction::begin(conn);
  if (!transaction) return pass(transaction);
  // source_task_id links the copy to the task it replaces. Its name gets an em dash and
  // "remaining" appended.
  if (auto inserted = conn.execute("INSERT INTO tasks(id,job_id,name,kind,settings,source_task_id) "
                                   "VALUES(?1,?2,?3,?4,?5,?6)",
                                   new_id, old_task->job_id, old_task->name + " \u2014 remaining", old_task->kind,
                                   json::write(settings), old_task->id);
      !inserted) {
    return pass(inserted);
  }
  // One prepared statement is reused for every row, so it is reset before each bind. Row ids are
  // taken over from the old rows.
  auto insert_row = conn.prepare("INSERT INTO task_rows VALUES(?1,?2,?3,?4,?5)");
  if (!insert_row) return pass(insert_row);
  for (const auto& row : remaining) {
    insert_row->reset();
    if (auto bound = insert_row->bind_all(row.id, new_id, row.section, row.position, json::write(row.data)); !bound) {
      return pass(bound);
    }
    if (auto ran = insert_row->run(); !ran) return pass(ran);
  }
  // Runs after the new rows are inserted, so the old task's reserved stock is freed within the
  // same commit.
  if (auto ended = end_planned_work(conn, task_id); !ended) return pass(ended);
  if (auto superseded = conn.execute("UPDATE tasks SET status='superseded' WHERE id=?1", task_id); !superseded) {
    return pass(superseded);
  }
  if (auto committed = transaction->commit(); !committed) return pass(committed);
  // The new task is read back after commit, so the caller gets it as stored.
  return task(new_id);
}

}  // namespace trv::core
