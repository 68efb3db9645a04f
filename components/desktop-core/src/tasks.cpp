/*
 * Creates, reads and deletes the tasks of a job. Every read shares one column list and task_row,
 * which builds a Task with its settings parsed from JSON and a NULL source_task_id as an empty
 * optional. create_task and delete_task change the task and its job's entity row inside one
 * Transaction, so an error return, which destroys the uncommitted transaction, undoes every
 * statement already run.
 */
#include "pass.hpp"
#include "record_statements.hpp"
#include "trv/common/unicode.hpp"
#include "trv/core/db.hpp"

namespace trv::core {

namespace {
// The column order fixes the indices task_row reads, 0 to 7; changing one means changing the
// other.
constexpr std::string_view kTaskColumns =
    "SELECT id,job_id,name,kind,revision,settings,status,source_task_id FROM tasks";
}

// Every column but source_task_id is read strictly, so a NULL in any of them fails the whole row.
Result<Task> task_row(const sql::Statement& row) {
  auto id = row.get_text(0);
  if (!id) return pass(id);
  auto job_id = row.get_text(1);
  if (!job_id) return pass(job_id);
  auto name = row.get_text(2);
  if (!name) return pass(name);
  auto kind = row.get_text(3);
  if (!kind) return pass(kind);
  auto revision = row.get_i64(4);
  if (!revision) return pass(revision);
  auto settings = row.get_text(5);
  if (!settings) return pass(settings);
  auto status = row.get_text(6);
  if (!status) return pass(status);
  auto source = row.get_optional_text(7);
  if (!source) return pass(source);
  return Task{std::move(*id),   std::move(*job_id),       std::move(*name),   std::move(*kind),
              *revision,        json_value(*settings), std::move(*status), std::move(*source)};
}

Result<Task> Database::create_task(std::string_view job_id, std::string_view name, std::string_view kind,
                                   const json::Value& settings) {
  // The name is checked after trimming, so a name of only spaces is refused; the stored name is
  // the untrimmed one.
  if ((kind != "1d" && kind != "2d") || unicode::trim(name).empty()) {
    return fail("Choose a task name and 1D or 2D.");
  }
  auto job_kind = conn.query_text("SELECT kind FROM entities WHERE id=?1", job_id);
  if (!job_kind) return pass(job_kind);
  // Only an entity whose kind is job may own tasks.
  if (*job_kind != "job") return fail("Tasks must belong to a job.");

  std::string task_id = id();
  // The task and the reopening of its job stand or fall together: a task must
  // never be left behind by a failed update of its job.
  auto transaction = sql::Transaction::begin(conn);
  if (!transaction) return pass(transaction);
  if (auto inserted = conn.execute("INSERT INTO tasks(id,job_id,name,kind,settings) VALUES(?1,?2,?3,?4,?5)",
                                   task_id, job_id, name, kind, json::write(settings));
      !inserted) {
    return pass(inserted);
  }
  // Drops productionStatus from the job's JSON data and stamps the job's update time.
  if (auto reopened = conn.execute(
          "UPDATE entities SET data=json_remove(data,'$.productionStatus'),updated_at=?2 WHERE id=?1", job_id,
          now());
      !reopened) {
    return pass(reopened);
  }
  if (auto committed = transaction->commit(); !committed) return pass(committed);
  // Read back so the caller also gets the columns the insert left to the table, such as revision
  // and status.
  return task(task_id);
}

Result<Task> Database::task(std::string_view id) {
  return conn.query_row(std::string(kTaskColumns).append(" WHERE id=?1"), task_row, id);
}

Result<std::vector<Task>> Database::tasks(std::string_view job_id) {
  return conn.query_all(std::string(kTaskColumns).append(" WHERE job_id=?1 ORDER BY rowid"), task_row, job_id);
}

Result<void> Database::delete_task(std::string_view id) {
  // The existence check, the refusals and the deletes share one transaction, so the deletes are
  // judged on the state the checks read and apply together or not at all.
  auto transaction = sql::Transaction::begin(conn);
  if (!transaction) return pass(transaction);
  auto job_id = conn.query_optional(
      "SELECT job_id FROM tasks WHERE id=?1", [](const sql::Statement& s) { return s.get_text(0); }, id);
  if (!job_id) return pass(job_id);
  // No row means the task is already gone; returning here rolls the transaction back.
  if (!*job_id) return fail("This task no longer exists. Reload the job.");

  // Deleting is refused while a run of the task is running, once production or movements are
  // recorded against its runs, or while another task names it as source_task_id.
  constexpr Refusal refusals[] = {
      {"SELECT EXISTS(SELECT 1 FROM runs WHERE task_id=?1 AND status='running')",
       "Stop the optimization before deleting this task."},
      {"SELECT EXISTS(SELECT 1 FROM production p JOIN runs r ON r.id=p.run_id WHERE r.task_id=?1) OR "
       "EXISTS(SELECT 1 FROM movements m JOIN runs r ON r.id=m.run_id WHERE r.task_id=?1)",
       "Tasks with recorded production cannot be deleted. Cancel the remaining work instead."},
      {"SELECT EXISTS(SELECT 1 FROM tasks WHERE source_task_id=?1)",
       "This task has a remaining-work task and must be kept as its source."},
  };
  if (auto allowed = check_refusals(conn, refusals, id); !allowed) return allowed;

  // Rows that refer to the task or its runs are deleted first and the task itself last:
  // reservations through the task's runs, then plans, attachments, runs and the task.
  constexpr std::string_view deletes[] = {
      "DELETE FROM reservations WHERE run_id IN (SELECT id FROM runs WHERE task_id=?1)",
      "DELETE FROM material_plans WHERE task_id=?1",
      "DELETE FROM attachments WHERE task_id=?1",
      "DELETE FROM runs WHERE task_id=?1",
      "DELETE FROM tasks WHERE id=?1",
  };
  if (auto deleted = execute_each(conn, deletes, id); !deleted) return deleted;
  // Stamps the owning job's update time, using the job id read at the start.
  if (auto touched = conn.execute("UPDATE entities SET updated_at=?2 WHERE id=?1", **job_id, now()); !touched) {
    return pass(touched);
  }
  // A failed commit rolls back inside commit, so then nothing is deleted.
  return transaction->commit();
}

}  // namespace trv::core
