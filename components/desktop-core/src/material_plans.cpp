// Saved material plans: named snapshots of a job's material requirements, and the
// check that tells whether the cutting results they came from have changed since.
#include <algorithm>

#include "pass.hpp"
#include "trv/common/unicode.hpp"
#include "trv/core/db.hpp"

namespace trv::core {

namespace {

// An upper bound on one listing page, applied after page_limit whatever limit was asked for.
constexpr std::int64_t kMostPlansPerPage = 100;

Result<MaterialRequirements> read_payload(std::string_view text) {
  auto document = json::from_text<MaterialRequirements>(text);
  if (!document) return fail(json::to_app_error(document.error()));
  return std::move(*document);
}

// Superseded and cancelled tasks are left out of plans and of their staleness checks.
bool excluded(const Task& task) { return task.status == "superseded" || task.status == "cancelled"; }

}  // namespace

// Recomputes the requirements and saves them only when their runs are exactly the runs the caller
// expected.
Result<json::Value> Database::save_material_plan(std::string_view job_id, const std::optional<std::string>& run_id,
                                                 std::string_view name,
                                                 const std::vector<std::string>& expected_run_ids) {
  std::string_view trimmed = unicode::trim(name);
  if (trimmed.empty()) return fail("Enter a material plan name.");
  auto requirements = material_requirements(job_id, run_id);
  if (!requirements) return pass(requirements);

  std::vector<std::string> computed;
  computed.reserve(requirements->tasks.size());
  for (const PlanningTask& planning : requirements->tasks) computed.push_back(planning.run_id);
  // Copied so that sorting leaves the caller's vector alone. Sorted comparison ignores order but
  // not duplicates: expected {b,a} matches computed {a,b}.
  std::vector<std::string> expected = expected_run_ids;
  std::sort(computed.begin(), computed.end());
  std::sort(expected.begin(), expected.end());
  // A result with no contributing runs is never saved, even if the caller expected none.
  if (computed.empty() || computed != expected) {
    return fail("The cutting results have changed. Refresh material requirements before saving.");
  }

  std::string plan_id = id();
  std::optional<std::string> task_id;
  // A run-scoped result has exactly that run's task as its one entry, and computed is known not to
  // be empty here. Job-wide plans keep task_id NULL.
  if (run_id) task_id = requirements->tasks.front().task_id;
  // Keys are written in insertion order.
  std::string payload = json::write(json::to_value(*requirements), json::KeyOrder::Inserted);
  // The plan's created_at is when the requirements were generated, not when the row is written.
  if (auto inserted = conn.execute(
          "INSERT INTO material_plans(id,job_id,task_id,name,created_at,payload) VALUES(?1,?2,?3,?4,?5,?6)", plan_id,
          job_id, task_id, trimmed, requirements->generated_at, payload);
      !inserted) {
    return pass(inserted);
  }
  // Read back so the answer carries the inputsChanged flag.
  return material_plan(plan_id);
}

Result<Page<json::Value>> Database::material_plans(std::string_view job_id, const std::optional<std::string>& task_id,
                                                   std::int64_t offset, std::int64_t limit) {
  // When task_id is empty, ?2 IS NULL matches every plan of the job; otherwise only plans scoped
  // to that task match. total counts all matches, not just one page.
  auto total = conn.query_i64("SELECT count(*) FROM material_plans WHERE job_id=?1 AND (?2 IS NULL OR task_id=?2)",
                              job_id, task_id);
  if (!total) return pass(total);
  struct Row {
    std::string id;
    std::string name;
    std::string created_at;
    std::string payload;
  };
  // Newest first, with id breaking ties so paging stays stable.
  auto rows = conn.query_all(
      "SELECT id,name,created_at,payload FROM material_plans WHERE job_id=?1 AND (?2 IS NULL OR task_id=?2) "
      "ORDER BY created_at DESC,id LIMIT ?3 OFFSET ?4",
      [](const sql::Statement& row) -> Result<Row> {
        Row read;
        // Fills the four fields in the select's column order.
        std::string* fields[] = {&read.id, &read.name, &read.created_at, &read.payload};
        for (int index = 0; index < 4; ++index) {
          auto text = row.get_text(index);
          if (!text) return pass(text);
          *fields[index] = std::move(*text);
        }
        return read;
      },
      job_id, task_id, std::min(page_limit(limit), kMostPlansPerPage), page_offset(offset));
  if (!rows) return pass(rows);

  Page<json::Value> page;
  page.total = *total;
  for (Row& row : *rows) {
    auto saved = read_payload(row.payload);
    if (!saved) return pass(saved);
    // Each listed plan is checked for staleness again, which queries its tasks and runs.
    auto changed = material_plan_inputs_changed(*saved);
    if (!changed) return pass(changed);
    json::Object item;
    item.set("id", std::move(row.id));
    item.set("name", std::move(row.name));
    item.set("createdAt", std::move(row.created_at));
    item.set("complete", saved->complete);
    item.set("inputsChanged", *changed);
    page.items.emplace_back(std::move(item));
  }
  return page;
}

Result<json::Value> Database::material_plan(std::string_view plan_id) {
  struct Row {
    std::string name;
    std::string payload;
  };
  // Reads the stored name and payload; a failed lookup is passed on.
  auto row = conn.query_row(
      "SELECT name,payload FROM material_plans WHERE id=?1",
      [](const sql::Statement& statement) -> Result<Row> {
        auto name = statement.get_text(0);
        if (!name) return pass(name);
        auto payload = statement.get_text(1);
        if (!payload) return pass(payload);
        return Row{std::move(*name), std::move(*payload)};
      },
      plan_id);
  if (!row) return pass(row);
  auto saved = read_payload(row->payload);
  if (!saved) return pass(saved);
  auto changed = material_plan_inputs_changed(*saved);
  if (!changed) return pass(changed);
  json::Object plan;
  plan.set("id", std::string(plan_id));
  plan.set("name", std::move(row->name));
  plan.set("requirements", json::to_value(*saved));
  plan.set("inputsChanged", *changed);
  return json::Value(std::move(plan));
}

// Runs three checks and returns true at the first difference: the job's live tasks, tasks that had
// no usable run at save time, and the tasks that contributed.
Result<bool> Database::material_plan_inputs_changed(const MaterialRequirements& saved) {
  // A job-wide plan goes stale when a task is added, deleted, edited, cancelled or superseded.
  if (!saved.scope_task_id) {
    // Only job-wide plans track the set of live tasks.
    auto current = tasks(saved.job_id);
    if (!current) return pass(current);
    // If revisions were saved for A and B and the job now has live A, B and C, C is not found and
    // the plan is stale. If B was deleted, 1 live against 2 saved is stale.
    std::size_t live = 0;
    for (const Task& task : *current) {
      if (excluded(task)) continue;
      ++live;
      auto known = saved.task_revisions.find(task.id);
      if (known == saved.task_revisions.end() || known->second != task.revision) return true;
    }
    // Catches tasks that were deleted or excluded after the save.
    if (live != saved.task_revisions.size()) return true;
  }

  // A task that had no usable run when the plan was saved and has one now.
  for (const auto& [task_id, revision] : saved.task_revisions) {
    // Revisions cover every live task, but only tasks with a counting run appear in saved.tasks.
    bool contributed = std::any_of(saved.tasks.begin(), saved.tasks.end(),
                                   [&](const PlanningTask& planning) { return planning.task_id == task_id; });
    if (contributed) continue;
    // this-> is needed because the local named task is already in scope inside its own
    // initializer.
    auto task = this->task(task_id);
    if (!task) return pass(task);
    auto task_runs = runs(task_id);
    if (!task_runs) return pass(task_runs);
    if (std::any_of(task_runs->begin(), task_runs->end(), [&](const Run& run) { return usable(*task, run); })) {
      return true;
    }
  }

  // A contributing task edited, ended, or now counted from another run.
  for (const PlanningTask& planning : saved.tasks) {
    auto task = this->task(planning.task_id);
    if (!task) return pass(task);
    // An edit changes the revision, and cancelling or superseding excludes the task.
    if (task->revision != planning.revision || excluded(*task)) return true;
    auto task_runs = runs(planning.task_id);
    if (!task_runs) return pass(task_runs);
    // Uses the same choice of run as material_requirements, so a different or missing run means
    // the plan no longer matches.
    auto counted = counting_run(conn, *task, *task_runs);
    if (!counted) return pass(counted);
    if (!*counted || (*counted)->id != planning.run_id) return true;
  }
  return false;
}

}  // namespace trv::core
