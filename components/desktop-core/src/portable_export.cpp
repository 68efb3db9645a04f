// Export of a project or job, with its tasks, rows, finished runs and attachments,
// as one portable project document.
#include <algorithm>
#include <array>

#include "pass.hpp"
#include "portable_format.hpp"
#include "trv/common/base64.hpp"
#include "trv/core/db.hpp"

namespace trv::core {

namespace {

// Runs without a finished result stay behind: they have nothing to carry.
bool unfinished(std::string_view status) {
  // Runs with one of these four statuses are skipped on export; every other status, for example
  // 'imported', is carried.
  constexpr std::array<std::string_view, 4> statuses = {"failed", "running", "cancelled", "interrupted"};
  return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
}

// A record's data document, read strictly: damaged data must not travel as null.
Result<json::Value> strict_document(std::string_view text) {
  // Parse failures become the returned error instead of a null document.
  auto parsed = json::parse(text);
  if (!parsed) return fail(json::to_app_error(parsed.error()));
  return std::move(*parsed);
}

// Field order follows the columns of the job query, name, data and customer_id, which
// entity_fields reads by index.
struct EntityFields {
  std::string name;
  std::string data;
  std::optional<std::string> customer_id;
};

// Reads columns 0 to 2 in the order of the job query; the first column that fails to read ends the
// call with its error.
Result<EntityFields> entity_fields(const sql::Statement& row) {
  auto name = row.get_text(0);
  if (!name) return pass(name);
  auto data = row.get_text(1);
  if (!data) return pass(data);
  auto customer_id = row.get_optional_text(2);
  if (!customer_id) return pass(customer_id);
  return EntityFields{std::move(*name), std::move(*data), std::move(*customer_id)};
}

Result<json::Value> attachment_entry(const sql::Statement& row) {
  auto name = row.get_text(0);
  if (!name) return pass(name);
  auto content = row.get_blob(1);
  if (!content) return pass(content);
  auto report = row.get_text(2);
  if (!report) return pass(report);
  json::Object entry;
  // The binary content is base64-encoded so it can travel as JSON text. Keys are set in
  // alphabetical order, as in the other objects built here.
  entry.set("content", base64::encode(*content));
  entry.set("name", std::move(*name));
  entry.set("report", json_value(*report));
  return json::Value(std::move(entry));
}

}  // namespace

Result<json::Value> Database::portable_customer(const std::optional<std::string>& customer_id) {
  // A job or project without a customer exports a default-constructed value in place of an object.
  if (!customer_id) return json::Value();
  struct Customer {
    std::string id;
    std::string name;
    std::string data;
  };
  // Only an entity of kind 'customer' matches the id, so an id that names another kind of entity
  // does not export as a customer.
  auto customer = conn.query_row(
      "SELECT id,name,data FROM entities WHERE id=?1 AND kind='customer'",
      [](const sql::Statement& row) -> Result<Customer> {
        auto id = row.get_text(0);
        if (!id) return pass(id);
        auto name = row.get_text(1);
        if (!name) return pass(name);
        auto data = row.get_text(2);
        if (!data) return pass(data);
        return Customer{std::move(*id), std::move(*name), std::move(*data)};
      },
      *customer_id);
  if (!customer) return pass(customer);
  // Unlike strict_document, damaged customer data is replaced by an empty object rather than
  // failing the export.
  auto data = json::parse(customer->data);
  json::Object entry;
  entry.set("data", data ? std::move(*data) : json::Value(json::Object{}));
  entry.set("id", std::move(customer->id));
  entry.set("name", std::move(customer->name));
  return json::Value(std::move(entry));
}

Result<json::Value> Database::export_portable(std::string_view entity_id) {
  struct Record {
    std::string kind;
    EntityFields fields;
  };
  auto record = conn.query_row(
      "SELECT kind,name,customer_id,data FROM entities WHERE id=?1",
      [](const sql::Statement& row) -> Result<Record> {
        auto kind = row.get_text(0);
        if (!kind) return pass(kind);
        auto name = row.get_text(1);
        if (!name) return pass(name);
        auto customer_id = row.get_optional_text(2);
        if (!customer_id) return pass(customer_id);
        auto data = row.get_text(3);
        if (!data) return pass(data);
        return Record{std::move(*kind), {std::move(*name), std::move(*data), std::move(*customer_id)}};
      },
      entity_id);
  if (!record) return pass(record);

  std::vector<std::string> job_ids;
  // A project exports all of its jobs, a job exports only itself, and any other kind is refused.
  if (record->kind == "project") {
    // By rowid, so exporting the same records twice gives the same document.
    auto ids = conn.query_all("SELECT id FROM entities WHERE parent_id=?1 AND kind='job' ORDER BY rowid",
                              [](const sql::Statement& row) { return row.get_text(0); }, entity_id);
    if (!ids) return pass(ids);
    job_ids = std::move(*ids);
  } else if (record->kind == "job") {
    job_ids.emplace_back(entity_id);
  } else {
    return fail("Choose a job or project to export.");
  }

  // The statement is prepared once and reused for every task through reset and bind.
  auto attachments = conn.prepare("SELECT name,content,report FROM attachments WHERE task_id=?1 ORDER BY rowid");
  if (!attachments) return pass(attachments);

  json::Array jobs;
  jobs.reserve(job_ids.size());
  for (const std::string& job_id : job_ids) {
    auto job = conn.query_row("SELECT name,data,customer_id FROM entities WHERE id=?1", entity_fields, job_id);
    if (!job) return pass(job);
    auto job_tasks = tasks(job_id);
    if (!job_tasks) return pass(job_tasks);

    json::Array task_entries;
    task_entries.reserve(job_tasks->size());
    for (const Task& task : *job_tasks) {
      // The task's snapshot becomes its entry; its runs and attachments are added to that object
      // below.
      auto entry = snapshot(task.id);
      if (!entry) return pass(entry);
      auto task_runs = runs(task.id);
      if (!task_runs) return pass(task_runs);
      json::Array run_entries;
      for (const Run& run : *task_runs) {
        if (unfinished(run.status)) continue;
        // Each carried run takes its stored input and its complete result along with its record.
        auto input = run_input(run.id);
        if (!input) return pass(input);
        auto result = complete_result(run.id);
        if (!result) return pass(result);
        json::Object run_entry;
        run_entry.set("input", std::move(*input));
        run_entry.set("result", std::move(*result));
        run_entry.set("run", to_json(run));
        run_entries.emplace_back(std::move(run_entry));
      }

      // The reset must come before the new bind, so the statement starts over for the next task.
      attachments->reset();
      if (auto bound = attachments->bind(1, task.id); !bound) return pass(bound);
      json::Array attachment_entries;
      // Steps until there is no further row; a step error ends the whole export.
      for (;;) {
        auto has_row = attachments->step();
        if (!has_row) return pass(has_row);
        if (!*has_row) break;
        auto attachment = attachment_entry(*attachments);
        if (!attachment) return pass(attachment);
        attachment_entries.push_back(std::move(*attachment));
      }

      json::Object* task_entry = entry->as_object();
      task_entry->set("runs", json::Value(std::move(run_entries)));
      task_entry->set("attachments", json::Value(std::move(attachment_entries)));
      task_entries.push_back(std::move(*entry));
    }

    // The job's data is read strictly, so a damaged document fails the export instead of being
    // dropped.
    auto data = strict_document(job->data);
    if (!data) return pass(data);
    auto customer = portable_customer(job->customer_id);
    if (!customer) return pass(customer);
    json::Object job_entry;
    job_entry.set("customer", std::move(*customer));
    job_entry.set("data", std::move(*data));
    job_entry.set("name", std::move(job->name));
    job_entry.set("tasks", json::Value(std::move(task_entries)));
    jobs.emplace_back(std::move(job_entry));
  }

  // The root data and customer come from the exported record itself: the project for a project, or
  // the single job for a job.
  auto data = strict_document(record->fields.data);
  if (!data) return pass(data);
  auto customer = portable_customer(record->fields.customer_id);
  if (!customer) return pass(customer);
  json::Object root;
  root.set("customer", std::move(*customer));
  root.set("data", std::move(*data));
  // exportedAt records when the export was made, so two exports of the same records differ only in
  // this field.
  root.set("exportedAt", now());
  root.set("format", std::string(portable::kFormat));
  root.set("jobs", json::Value(std::move(jobs)));
  // kind is "project" or "job", the only two kinds that reach this point.
  root.set("kind", std::move(record->kind));
  root.set("name", std::move(record->fields.name));
  root.set("version", json::Value(portable::kVersion));
  return json::Value(std::move(root));
}

}  // namespace trv::core
