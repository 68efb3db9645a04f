#pragma once
// The desktop program's database: one SQLite connection to trevamorix.sqlite and
// every operation on its records. No method locks anything: the application keeps
// the Database behind one mutex and callers hold it for a whole operation.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "trv/common/error.hpp"
#include "trv/common/json.hpp"
#include "trv/core/inventory.hpp"
#include "trv/core/material_planning.hpp"
#include "trv/core/model.hpp"
#include "trv/core/sqlite.hpp"

namespace trv::core {

// The JSON text of a column back to a value; text that does not parse reads as null.
using json::json_value;

// Busy timeout of every connection the desktop program opens.
inline constexpr int kBusyTimeoutMs = 5000;

inline constexpr std::string_view kInterruptedRunError = "The app closed before this run finished.";

class Database {
 public:
  // Opens or creates the file, checks it is ours, migrates an older schema after a
  // safety copy, switches to the write-ahead journal and marks runs left running
  // by an earlier session as interrupted.
  static Result<Database> open(const std::filesystem::path& path);

  sql::Connection conn;
  std::filesystem::path path;

  // ---- settings and attachments ----
  Result<json::Value> settings();
  Result<void> set_setting(std::string_view key, const json::Value& value);
  Result<std::string> add_attachment(std::string_view task_id, std::string_view name,
                                     std::span<const std::uint8_t> content, const json::Value& report);

  // ---- backups and restore ----
  // Whether a path names the live database file or a file SQLite keeps beside it
  // (-wal, -shm, -journal), also through symbolic links and "..": a file written there would
  // replace or corrupt the data the program runs on.
  Result<bool> is_live_file(const std::filesystem::path& candidate) const;
  Result<void> backup(const std::filesystem::path& destination);
  // The copy of `backup` into the file `name` of the folder held by `folder` (any
  // handle of it, O_PATH will do), which the caller has checked: the temporary file
  // is made, renamed and removed through the handle alone, so a change of the
  // folder's path meanwhile (renamed, swapped for a link) cannot move the copy
  // elsewhere. No folder is made and the destination is not looked at.
  Result<void> backup_into(int folder, std::string_view name);
  // Where notes of the temporary files written beside the user's files are kept
  // (temporary_notes.hpp): in the data directory, beside this database.
  std::filesystem::path temporary_notes() const;
  Result<void> daily_backup();
  Result<void> restore(const std::filesystem::path& backup_file);

  // ---- inventory: stock lots ----
  // The active lot with this id ("Query returned no rows" for none or an archived one).
  Result<Lot> lot(std::string_view id);
  // Active lots whose name, material or location is LIKE %query%, by name, then id.
  Result<Page<Lot>> lots(std::string_view query, std::int64_t offset, std::int64_t limit);
  // Its two parts: the count of every match (`total`), and the page's lots handed to
  // `take` one at a time instead of kept in a list (a reply is written as they come).
  Result<std::int64_t> lot_count(std::string_view query);
  Result<void> each_lot(std::string_view query, std::int64_t offset, std::int64_t limit,
                        const std::function<void(Lot&&)>& take);
  // {locations, materials, grades, profiles}: trimmed values in use, blanks left out.
  Result<json::Value> inventory_options();
  // Stores the lot under a new id with its receipt movement; answers it as stored.
  Result<Lot> receive_stock(Lot lot, std::string_view reason);
  // Checks every lot first, then stores all of them in one transaction.
  Result<std::int64_t> import_stock(std::vector<Lot> lots, std::string_view reason);
  // Edits the lot named by lot.id; answers it read back.
  Result<Lot> update_stock(const Lot& lot, std::string_view reason);
  Result<void> adjust_stock(std::string_view lot_id, std::int64_t delta, std::string_view reason);
  Result<void> delete_stock(std::string_view lot_id);
  // Newest first.
  Result<std::vector<Movement>> movements(std::string_view lot_id);

  // ---- inventory: production ----
  // Reserves one unit of the allocated lot for every stored piece of a completed run
  // of a draft task at its revision; run and task become "approved".
  Result<void> approve_run(std::string_view run_id, const std::vector<Allocation>& allocations);
  // Consumes the reserved unit of one piece and stores its remnants as new lots; a
  // repeat with the same operation id changes nothing.
  Result<void> record_cut(std::string_view run_id, std::string_view piece_id, std::string_view operation_id,
                          const std::vector<Remnant>& remnants);
  // Adds remnants measured later to a piece already cut; idempotent like record_cut.
  Result<void> confirm_remnants(std::string_view run_id, std::string_view piece_id, std::string_view operation_id,
                                const std::vector<Remnant>& remnants);
  // Releases the task's reserved pieces, supersedes its runs in production and makes
  // it a draft again (refused once cutting started) or, with `cancel`, cancelled.
  Result<void> release_task(std::string_view task_id, bool cancel);
  // A new draft task "<name> — remaining" with the parts not produced yet; the old
  // task is superseded. Answers the new task.
  Result<Task> replan_remaining(std::string_view task_id);
  // Reserved and cut pieces, newest approval first; filters left out when absent.
  Result<Page<ProductionPiece>> production_filtered(std::int64_t offset, std::int64_t limit,
                                                    const std::optional<std::string>& customer_id,
                                                    const std::optional<std::string>& project_id,
                                                    const std::optional<std::string>& job_id);
  // The remnant lots kept from one cut piece, by name, then id (archived ones too).
  Result<std::vector<Lot>> production_remnants(std::string_view run_id, std::string_view piece_id);

  // ---- customers, projects and jobs ----
  Result<Page<Entity>> entities_filtered(std::string_view kind, std::string_view query, std::int64_t offset,
                                         std::int64_t limit, const std::optional<std::string>& parent);
  Result<Entity> entity(std::string_view id);
  Result<Entity> save_entity(Entity entity);
  Result<void> delete_customer(std::string_view id);
  Result<void> delete_project(std::string_view id);
  Result<void> delete_job(std::string_view id);
  Result<void> finish_job(std::string_view id);
  // {available, jobs, projects, reserved}
  Result<json::Value> dashboard();

  // ---- tasks ----
  Result<Task> create_task(std::string_view job_id, std::string_view name, std::string_view kind,
                           const json::Value& settings);
  Result<Task> task(std::string_view id);
  Result<std::vector<Task>> tasks(std::string_view job_id);
  Result<void> delete_task(std::string_view id);

  // ---- task rows ----
  Result<Page<TaskRow>> rows(std::string_view task_id, std::string_view section, std::string_view query,
                             std::int64_t offset, std::int64_t limit);
  Result<std::vector<TaskRow>> rows_by_ids(std::string_view task_id, const std::vector<std::string>& ids);
  // Answers the new revision.
  Result<std::int64_t> patch_rows(std::string_view task_id, std::int64_t revision, const RowPatch& patch);
  // {task, rows}: the task and all its rows, ordered by position, then id.
  Result<json::Value> snapshot(std::string_view task_id);
  // The rows of the snapshot as stored, handed to `take` one at a time in its order;
  // a reply copies their documents' text instead of parsing it. Checks no task.
  Result<void> each_stored_row(std::string_view task_id, const std::function<void(const StoredTaskRow&)>& take);

  // ---- runs ----
  // Records a running run of a draft task at its current revision after checking
  // the input; refuses while any run of the database is running.
  Result<Run> start_run(std::string_view task_id, std::int64_t revision, json::Value input);
  // Ends a run that is still running with "failed", "interrupted" or "cancelled";
  // any other run is left as it is, without an error.
  Result<void> fail_run(std::string_view run_id, std::string_view status, std::string_view error);
  Result<Run> run(std::string_view run_id);
  // Newest first.
  Result<std::vector<Run>> runs(std::string_view task_id);
  // Exactly the input the run was started with.
  Result<json::Value> run_input(std::string_view run_id);

  // ---- stored results ----
  // Checks a running run's result against its input, then stores one row per
  // planned bar or sheet and per unplaced part and completes the run, all in one
  // transaction. A refusal stores nothing and leaves the run running.
  Result<void> finish_run(std::string_view run_id, json::Value result);
  // The run's pieces (or unplaced entries) whose stored text matches the query,
  // in result order.
  Result<Page<json::Value>> result_page(std::string_view run_id, bool unplaced, std::string_view query,
                                        std::int64_t offset, std::int64_t limit);
  // Pieces without cuts, placements and geometry, with partCount added.
  Result<Page<json::Value>> result_summaries(std::string_view run_id, std::string_view query, std::int64_t offset,
                                             std::int64_t limit);
  Result<json::Value> result_piece(std::string_view run_id, std::string_view piece_id);
  // The run's metadata with summary, pieces and unplaced entries put back.
  Result<json::Value> complete_result(std::string_view run_id);
  // One row per distinct stock description the run's pieces use, in order of first
  // use, with the free units of compatible active lots (quantityAvailable).
  Result<json::Value> result_stock_usage(std::string_view run_id);

  // ---- material planning ----
  // What a job (or, with a run id, that run's task) needs of stock: planned pieces
  // per stock line, those already reserved or cut, free compatible inventory and
  // what remains to purchase. Reads only.
  Result<MaterialRequirements> material_requirements(std::string_view job_id,
                                                     const std::optional<std::string>& run_id);
  // Recomputes the requirements and stores them under the trimmed name, when they
  // come from exactly the expected runs; answers the plan as material_plan does.
  Result<json::Value> save_material_plan(std::string_view job_id, const std::optional<std::string>& run_id,
                                         std::string_view name, const std::vector<std::string>& expected_run_ids);
  // The job's plans (only those of the task when given), newest first, at most 100
  // a page: {complete, createdAt, id, inputsChanged, name}.
  Result<Page<json::Value>> material_plans(std::string_view job_id, const std::optional<std::string>& task_id,
                                           std::int64_t offset, std::int64_t limit);
  // {id, inputsChanged, name, requirements}
  Result<json::Value> material_plan(std::string_view plan_id);
  // Whether the tasks and runs a saved plan was computed from have changed since.
  Result<bool> material_plan_inputs_changed(const MaterialRequirements& saved);

  // ---- portable project files ----
  // The portable document of a project (with all its jobs) or of one job. Reads only.
  Result<json::Value> export_portable(std::string_view entity_id);
  // The customer entry {data, id, name} of a portable document; null for none.
  Result<json::Value> portable_customer(const std::optional<std::string>& customer_id);
  // Adds the file's records as new ones in one transaction; answers the new
  // project's id, or the first new job's for a job file.
  Result<std::string> import_portable(json::Value file);
};

// Checks a solver input before a run of a task of `kind` may start; the error is
// the first failing check's message.
Result<void> validate_solver_input(std::string_view kind, const json::Value& input);

// Result-row mappers shared by every query that selects these columns in order.
// entities: id,kind,name,parent_id,customer_id,data,updated_at
Result<Entity> entity_row(const sql::Statement& row);
// tasks: id,job_id,name,kind,revision,settings,status,source_task_id
Result<Task> task_row(const sql::Statement& row);
// task_rows: id,section,position,data
Result<TaskRow> task_rows_row(const sql::Statement& row);
// runs: id,task_id,revision,kind,status,summary,metadata,error,created_at
Result<Run> run_row(const sql::Statement& row);

// SQL bounds of a page: a limit below 1 counts as 1, an offset below 0 as 0.
inline std::int64_t page_limit(std::int64_t limit) { return limit < 1 ? 1 : limit; }
inline std::int64_t page_offset(std::int64_t offset) { return offset < 0 ? 0 : offset; }

}  // namespace trv::core
