/*
 * Keeps the customer, project and job records, which share one entities table and differ by kind:
 * rows are read into Entity values by entity_row, listed a page at a time, saved after checks on
 * their kind and on the records they refer to, deleted, and job records marked finished. Each
 * write that touches more than one row runs in a transaction that is begun before its checks. A
 * failed step hands its error on through pass and stops the method, so nothing is committed.
 * dashboard sums the counts shown on the start page.
 */
#include "pass.hpp"
#include "record_statements.hpp"
#include "trv/common/unicode.hpp"
#include "trv/core/db.hpp"

namespace trv::core {

namespace {

// The column order here is the order entity_row reads by index (0 to 6), so the two must change
// together.
constexpr std::string_view kEntityColumns =
    "SELECT id,kind,name,parent_id,customer_id,data,updated_at FROM entities";

// Answers an empty optional when no row has the id, and an error only when the query itself fails.
Result<std::optional<std::string>> stored_kind(sql::Connection& conn, std::string_view id) {
  return conn.query_optional(
      "SELECT kind FROM entities WHERE id=?1", [](const sql::Statement& s) { return s.get_text(0); }, id);
}

}  // namespace

// Reads the columns in kEntityColumns order; parent and customer may be NULL, and the data text is
// parsed into a JSON value.
Result<Entity> entity_row(const sql::Statement& row) {
  Entity entity;
  auto id = row.get_text(0);
  if (!id) return pass(id);
  auto kind = row.get_text(1);
  if (!kind) return pass(kind);
  auto name = row.get_text(2);
  if (!name) return pass(name);
  auto parent = row.get_optional_text(3);
  if (!parent) return pass(parent);
  auto customer = row.get_optional_text(4);
  if (!customer) return pass(customer);
  auto data = row.get_text(5);
  if (!data) return pass(data);
  auto updated = row.get_text(6);
  if (!updated) return pass(updated);
  return Entity{std::move(*id),       std::move(*kind),     std::move(*name),   std::move(*parent),
                std::move(*customer), json_value(*data), std::move(*updated)};
}

// The count and the page use the same filter and arguments, so total counts every matching row,
// not only the ones on this page.
Result<Page<Entity>> Database::entities_filtered(std::string_view kind, std::string_view query,
                                                 std::int64_t offset, std::int64_t limit,
                                                 const std::optional<std::string>& parent) {
  std::string pattern = "%" + std::string(query) + "%";
  // A NULL parent makes ?3 IS NULL true, so it matches any parent or none; the query is wrapped in
  // % signs, so "oak" matches any name that contains it.
  constexpr std::string_view filter = " WHERE kind=?1 AND name LIKE ?2 AND (?3 IS NULL OR parent_id=?3)";
  auto total = conn.query_i64(std::string("SELECT count(*) FROM entities").append(filter), kind, pattern, parent);
  if (!total) return pass(total);
  // Sorting ties on updated_at by id keeps the order fixed from one page to the next.
  auto items = conn.query_all(
      std::string(kEntityColumns).append(filter).append(" ORDER BY updated_at DESC,id LIMIT ?4 OFFSET ?5"),
      entity_row, kind, pattern, parent, page_limit(limit), page_offset(offset));
  if (!items) return pass(items);
  return Page<Entity>{std::move(*items), *total};
}

Result<Entity> Database::entity(std::string_view id) {
  return conn.query_row(std::string(kEntityColumns).append(" WHERE id=?1"), entity_row, id);
}

// Checks run in order: the trimmed name is not empty, the kind is one of three, the parent and the
// customer exist with the right kind, and an existing record keeps its kind. A referenced id with
// no row answers the no-rows error.
Result<Entity> Database::save_entity(Entity entity) {
  if (unicode::trim(entity.name).empty()) return fail("Enter a name.");
  if (entity.kind != "customer" && entity.kind != "project" && entity.kind != "job") {
    return fail("Unknown record type.");
  }
  if (entity.parent_id) {
    auto kind = stored_kind(conn, *entity.parent_id);
    if (!kind) return pass(kind);
    if (!*kind) return std::unexpected(sql::no_rows_error());
    // Any parent on a customer or project is refused, and a job's parent must be a project.
    if (entity.kind != "job" || **kind != "project") return fail("Only jobs can belong to projects.");
  }
  if (entity.customer_id) {
    auto kind = stored_kind(conn, *entity.customer_id);
    if (!kind) return pass(kind);
    if (!*kind) return std::unexpected(sql::no_rows_error());
    if (**kind != "customer") return fail("Select a customer record.");
  }
  // A new id has no row, so the check below finds nothing and the save becomes an insert.
  if (entity.id.empty()) entity.id = id();
  auto existing = stored_kind(conn, entity.id);
  if (!existing) return pass(existing);
  if (*existing && **existing != entity.kind) return fail("A record's type cannot be changed.");

  entity.updated_at = now();
  // On conflict the update leaves kind alone; with the check above, a record's type never changes.
  // The entity that is answered carries the id and updated_at that were written.
  auto saved = conn.execute(
      "INSERT INTO entities VALUES(?1,?2,?3,?4,?5,?6,?7) ON CONFLICT(id) DO UPDATE SET "
      "name=excluded.name,parent_id=excluded.parent_id,customer_id=excluded.customer_id,"
      "data=excluded.data,updated_at=excluded.updated_at",
      entity.id, entity.kind, entity.name, entity.parent_id, entity.customer_id, json::write(entity.data),
      entity.updated_at);
  if (!saved) return pass(saved);
  return entity;
}

// The record is read before the transaction; an unknown id fails there with that read's error.
Result<void> Database::delete_customer(std::string_view id) {
  auto record = entity(id);
  if (!record) return pass(record);
  if (record->kind != "customer") return fail("Only customer records can be deleted here.");
  auto transaction = sql::Transaction::begin(conn);
  if (!transaction) return pass(transaction);
  // Records that named this customer lose the link and get a new updated_at before the customer
  // row goes.
  if (auto detached = conn.execute("UPDATE entities SET customer_id=NULL,updated_at=?2 WHERE customer_id=?1", id,
                                   now());
      !detached) {
    return pass(detached);
  }
  if (auto deleted = conn.execute("DELETE FROM entities WHERE id=?1 AND kind='customer'", id); !deleted) {
    return pass(deleted);
  }
  return transaction->commit();
}

// The kind is checked inside the transaction, so the check and the delete see the same rows; jobs
// under the project are kept, with no parent.
Result<void> Database::delete_project(std::string_view id) {
  auto transaction = sql::Transaction::begin(conn);
  if (!transaction) return pass(transaction);
  auto kind = stored_kind(conn, id);
  if (!kind) return pass(kind);
  if (!*kind) return fail("This project no longer exists. Reload the projects list.");
  if (**kind != "project") return fail("Only project records can be deleted here.");
  if (auto detached = conn.execute("UPDATE entities SET parent_id=NULL,updated_at=?2 WHERE parent_id=?1", id, now());
      !detached) {
    return pass(detached);
  }
  if (auto deleted = conn.execute("DELETE FROM entities WHERE id=?1", id); !deleted) return pass(deleted);
  return transaction->commit();
}

Result<void> Database::delete_job(std::string_view id) {
  auto transaction = sql::Transaction::begin(conn);
  if (!transaction) return pass(transaction);
  auto kind = stored_kind(conn, id);
  if (!kind) return pass(kind);
  if (!*kind) return fail("This job no longer exists. Reload the jobs list.");
  if (**kind != "job") return fail("Only job records can be deleted here.");

  // Each entry pairs an EXISTS query on the job id with the message used to refuse: a running run,
  // recorded production or movements, or a task that is the source of another job's task.
  constexpr Refusal refusals[] = {
      {"SELECT EXISTS(SELECT 1 FROM runs r JOIN tasks t ON t.id=r.task_id WHERE t.job_id=?1 AND "
       "r.status='running')",
       "Stop the optimization before deleting this job."},
      {"SELECT EXISTS(SELECT 1 FROM production p JOIN runs r ON r.id=p.run_id JOIN tasks t ON t.id=r.task_id "
       "WHERE t.job_id=?1) OR EXISTS(SELECT 1 FROM movements m JOIN runs r ON r.id=m.run_id JOIN tasks t ON "
       "t.id=r.task_id WHERE t.job_id=?1)",
       "Jobs with recorded production cannot be deleted. Cancel the remaining work instead."},
      {"SELECT EXISTS(SELECT 1 FROM tasks follow_on JOIN tasks source ON source.id=follow_on.source_task_id "
       "WHERE source.job_id=?1 AND follow_on.job_id<>?1)",
       "This job has a task used as the source of remaining work in another job and must be kept."},
  };
  if (auto allowed = check_refusals(conn, refusals, id); !allowed) return allowed;

  // Rows that refer to others go first, reservations before their runs. source_task_id is cleared
  // so that tasks of this job that come from each other can be deleted; the refusals above have
  // already ruled out such links from other jobs, and any recorded production.
  constexpr std::string_view deletes[] = {
      "DELETE FROM reservations WHERE run_id IN (SELECT r.id FROM runs r JOIN tasks t ON t.id=r.task_id WHERE "
      "t.job_id=?1)",
      "DELETE FROM material_plans WHERE job_id=?1 OR task_id IN (SELECT id FROM tasks WHERE job_id=?1)",
      "DELETE FROM attachments WHERE task_id IN (SELECT id FROM tasks WHERE job_id=?1)",
      "DELETE FROM runs WHERE task_id IN (SELECT id FROM tasks WHERE job_id=?1)",
      "UPDATE tasks SET source_task_id=NULL WHERE job_id=?1",
      "DELETE FROM tasks WHERE job_id=?1",
      "DELETE FROM entities WHERE id=?1",
  };
  if (auto deleted = execute_each(conn, deletes, id); !deleted) return deleted;
  return transaction->commit();
}

Result<void> Database::finish_job(std::string_view id) {
  auto transaction = sql::Transaction::begin(conn);
  if (!transaction) return pass(transaction);
  struct Counts {
    std::int64_t tasks;
    std::int64_t open;
  };
  // coalesce turns the NULL sum of no rows into 0. For example, tasks that are completed,
  // superseded and running give 3 tasks with 1 open, so the finish is refused.
  auto counts = conn.query_row(
      "SELECT count(*),coalesce(sum(CASE WHEN status IN ('completed','superseded') THEN 0 ELSE 1 END),0) "
      "FROM tasks WHERE job_id=?1",
      [](const sql::Statement& s) -> Result<Counts> {
        auto tasks = s.get_i64(0);
        if (!tasks) return pass(tasks);
        auto open = s.get_i64(1);
        if (!open) return pass(open);
        return Counts{*tasks, *open};
      },
      id);
  if (!counts) return pass(counts);
  constexpr std::string_view kUnfinished = "Complete every task's required production before finishing the job.";
  if (counts->tasks == 0 || counts->open > 0) return fail(std::string(kUnfinished));

  // The mark lives inside the job's data document; a document that is not an
  // object cannot hold it, and reporting success without it would lose the finish.
  auto data = conn.query_optional(
      "SELECT data FROM entities WHERE id=?1 AND kind='job'", [](const sql::Statement& s) { return s.get_text(0); },
      id);
  if (!data) return pass(data);
  // A missing job row gets the same refusal as unfinished work.
  if (!*data) return fail(std::string(kUnfinished));
  if (!json_value(**data).is_object()) {
    return fail("This job's data is damaged, so it cannot be marked as finished.");
  }
  // json_set writes the mark into the stored document in SQL, so the rest of the document is kept
  // as it is.
  if (auto marked = conn.execute(
          "UPDATE entities SET data=json_set(data,'$.productionStatus','completed'),updated_at=?2 "
          "WHERE id=?1 AND kind='job'",
          id, now());
      !marked) {
    return pass(marked);
  }
  return transaction->commit();
}

// available is the units in lots that are not archived minus the number of reserved reservation
// rows: 40 units and 3 reservations give 37. The four counts are read one after another, without a
// transaction.
Result<json::Value> Database::dashboard() {
  auto projects = conn.query_i64("SELECT count(*) FROM entities WHERE kind='project'");
  if (!projects) return pass(projects);
  auto jobs = conn.query_i64("SELECT count(*) FROM entities WHERE kind='job'");
  if (!jobs) return pass(jobs);
  auto units = conn.query_i64("SELECT coalesce(sum(quantity),0) FROM stock_lots WHERE archived=0");
  if (!units) return pass(units);
  auto reserved = conn.query_i64("SELECT count(*) FROM reservations WHERE status='reserved'");
  if (!reserved) return pass(reserved);
  json::Object reply;
  reply.set("available", json::Value(*units - *reserved));
  reply.set("jobs", json::Value(*jobs));
  reply.set("projects", json::Value(*projects));
  reply.set("reserved", json::Value(*reserved));
  return json::Value(std::move(reply));
}

}  // namespace trv::core
