/*
 * Reads and edits the parts and stock rows of a task, stored as JSON text in task_rows. Every read
 * selects id, section, position and data in that order, so task_rows_row can turn any of them into
 * a TaskRow. Paged reads and full walks both order by position then id. Edits go through
 * patch_rows, which refuses a stale revision or a non-draft task. It applies upserts, then
 * deletes, then settings, raises the revision and commits, all in one transaction.
 */
#include "pass.hpp"
#include "trv/core/db.hpp"

namespace trv::core {

// Column indexes 0 to 3 must follow the id, section, position, data order of every SELECT in this
// file; the data text goes through json_value rather than failing the row.
Result<TaskRow> task_rows_row(const sql::Statement& row) {
  auto id = row.get_text(0);
  if (!id) return pass(id);
  auto section = row.get_text(1);
  if (!section) return pass(section);
  auto position = row.get_i64(2);
  if (!position) return pass(position);
  auto data = row.get_text(3);
  if (!data) return pass(data);
  return TaskRow{std::move(*id), std::move(*section), *position, json_value(*data)};
}

Result<Page<TaskRow>> Database::rows(std::string_view task_id, std::string_view section, std::string_view query,
                                     std::int64_t offset, std::int64_t limit) {
  // "%%" matches every stored document (data is NOT NULL), so an empty filter
  // leaves the LIKE out: the count and the skipped rows of a deep page then come
  // from the index alone instead of reading every document.
  std::string pattern = "%" + std::string(query) + "%";
  // The count query binds only ?1 and ?2 (plus ?3 when filtering), while the page query always
  // binds the pattern as ?3 so that LIMIT and OFFSET stay at ?4 and ?5 whether or not the LIKE is
  // present.
  std::string filter = "task_id=?1 AND section=?2";
  if (!query.empty()) filter += " AND data LIKE ?3";
  std::string count_sql = "SELECT count(*) FROM task_rows WHERE " + filter;
  auto total = query.empty() ? conn.query_i64(count_sql, task_id, section)
                             : conn.query_i64(count_sql, task_id, section, pattern);
  if (!total) return pass(total);
  // Ordering by id after position keeps rows that share a position in a fixed order, so
  // consecutive pages neither repeat nor skip them; with offset 40 and limit 20 the page holds the
  // 41st to 60th matches.
  auto items = conn.query_all("SELECT id,section,position,data FROM task_rows WHERE " + filter +
                                  " ORDER BY position,id LIMIT ?4 OFFSET ?5",
                              task_rows_row, task_id, section, pattern, page_limit(limit), page_offset(offset));
  if (!items) return pass(items);
  return Page<TaskRow>{std::move(*items), *total};
}

// Ids with no row for this task are skipped, so the result can be shorter than ids; found rows
// keep the order of ids, and a repeated id returns its row twice.
Result<std::vector<TaskRow>> Database::rows_by_ids(std::string_view task_id, const std::vector<std::string>& ids) {
  auto lookup = conn.prepare("SELECT id,section,position,data FROM task_rows WHERE task_id=?1 AND id=?2");
  if (!lookup) return pass(lookup);
  std::vector<TaskRow> found;
  for (const auto& row_id : ids) {
    lookup->reset();
    if (auto bound = lookup->bind_all(task_id, row_id); !bound) return pass(bound);
    auto has_row = lookup->step();
    if (!has_row) return pass(has_row);
    // A step that yields no row means the id is absent, not an error.
    if (!*has_row) continue;
    auto row = task_rows_row(*lookup);
    if (!row) return pass(row);
    found.push_back(std::move(*row));
  }
  return found;
}

// The caller passes the revision it loaded; the call succeeds only if the task still has that
// revision and is a draft, and it returns the new revision.
Result<std::int64_t> Database::patch_rows(std::string_view task_id, std::int64_t revision, const RowPatch& patch) {
  auto transaction = sql::Transaction::begin(conn);
  if (!transaction) return pass(transaction);
  struct State {
    std::int64_t revision;
    std::string status;
  };
  auto state = conn.query_row(
      "SELECT revision,status FROM tasks WHERE id=?1",
      [](const sql::Statement& s) -> Result<State> {
        auto stored = s.get_i64(0);
        if (!stored) return pass(stored);
        auto status = s.get_text(1);
        if (!status) return pass(status);
        return State{*stored, std::move(*status)};
      },
      task_id);
  if (!state) return pass(state);
  // If the caller loaded revision 4 and another save already raised it to 5, this fails before any
  // row is written.
  if (state->revision != revision) return fail("This task changed. Reload it before saving your edits.");
  if (state->status != "draft") return fail("Approved tasks are locked. Revise or replan the remaining work first.");

  // Upserts run before deletes, so an id that appears in both lists ends up deleted.
  if (!patch.upserts.empty()) {
    auto upsert = conn.prepare(
        "INSERT INTO task_rows VALUES(?1,?2,?3,?4,?5) ON CONFLICT(task_id,id) DO UPDATE SET "
        "section=excluded.section,position=excluded.position,data=excluded.data");
    if (!upsert) return pass(upsert);
    for (const auto& row : patch.upserts) {
      // Only the two sections allowed by the table's CHECK and object data are accepted; a bad row
      // stops the call with earlier upserts not yet committed.
      if ((row.section != "parts" && row.section != "stock") || !row.data.is_object()) {
        return fail("Invalid task row.");
      }
      upsert->reset();
      if (auto bound = upsert->bind_all(row.id, task_id, row.section, row.position, json::write(row.data)); !bound) {
        return pass(bound);
      }
      if (auto ran = upsert->run(); !ran) return pass(ran);
    }
  }
  if (!patch.deletes.empty()) {
    auto remove = conn.prepare("DELETE FROM task_rows WHERE task_id=?1 AND id=?2");
    if (!remove) return pass(remove);
    for (const auto& row_id : patch.deletes) {
      remove->reset();
      if (auto bound = remove->bind_all(task_id, row_id); !bound) return pass(bound);
      if (auto ran = remove->run(); !ran) return pass(ran);
    }
  }
  // Absent or null settings leave the stored settings as they are.
  if (patch.settings && !patch.settings->is_null()) {
    if (auto stored = conn.execute("UPDATE tasks SET settings=?2 WHERE id=?1", task_id, json::write(*patch.settings));
        !stored) {
      return pass(stored);
    }
  }
  // The revision rises even for an empty patch, so every successful save makes other holders of
  // the old revision reload; revision 4 comes back as 5.
  if (auto raised = conn.execute("UPDATE tasks SET revision=revision+1 WHERE id=?1", task_id); !raised) {
    return pass(raised);
  }
  if (auto committed = transaction->commit(); !committed) return pass(committed);
  return revision + 1;
}

Result<json::Value> Database::snapshot(std::string_view task_id) {
  auto found = task(task_id);
  if (!found) return pass(found);
  json::Array rows;
  // The callback receives views; each field is copied into owned strings or a value before the row
  // is kept.
  auto read = each_stored_row(task_id, [&](const StoredTaskRow& row) {
    rows.push_back(to_json(TaskRow{std::string(row.id), std::string(row.section), row.position, json_value(row.data)}));
  });
  if (!read) return pass(read);
  json::Object document;
  document.set("task", to_json(*found));
  document.set("rows", json::Value(std::move(rows)));
  return json::Value(std::move(document));
}

// Walks all rows of a task, parts and stock together, handing each to take without building a
// TaskRow; an error from reading any column stops the walk.
Result<void> Database::each_stored_row(std::string_view task_id, const std::function<void(const StoredTaskRow&)>& take) {
  return conn.query_each(
      "SELECT id,section,position,data FROM task_rows WHERE task_id=?1 ORDER BY position,id",
      [&](const sql::Statement& row) -> Result<void> {
        auto id = row.get_text_view(0);
        if (!id) return pass(id);
        auto section = row.get_text_view(1);
        if (!section) return pass(section);
        auto position = row.get_i64(2);
        if (!position) return pass(position);
        auto data = row.get_text_view(3);
        if (!data) return pass(data);
        take(StoredTaskRow{*id, *section, *position, *data});
        return {};
      },
      task_id);
}

}  // namespace trv::core
