/*
 * Converts the core records (entities, tasks, task rows and runs) into JSON objects with camelCase
 * keys, and reads task rows and tasks back from JSON. Optional ids and error texts are written as
 * a default-constructed json::Value when absent. The readers wrap json::from_value and turn any
 * conversion error into a failed Result that carries the error's text, so callers see one error
 * type.
 */
#include "trv/core/model.hpp"

namespace trv::core {

namespace {
// An absent optional becomes a default-constructed json::Value rather than an empty string, so "no
// id" and "empty id" stay distinct.
json::Value optional_text(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value();
}
}  // namespace

json::Value to_json(const Entity& entity) {
  json::Object object;
  object.set("id", entity.id);
  object.set("kind", entity.kind);
  object.set("name", entity.name);
  object.set("parentId", optional_text(entity.parent_id));
  object.set("customerId", optional_text(entity.customer_id));
  object.set("data", entity.data);
  object.set("updatedAt", entity.updated_at);
  return json::Value(std::move(object));
}

json::Value to_json(const Task& task) {
  json::Object object;
  object.set("id", task.id);
  object.set("jobId", task.job_id);
  object.set("name", task.name);
  object.set("kind", task.kind);
  object.set("revision", json::Value(task.revision));
  object.set("settings", task.settings);
  object.set("status", task.status);
  object.set("sourceTaskId", optional_text(task.source_task_id));
  return json::Value(std::move(object));
}

json::Value to_json(const TaskRow& row) {
  json::Object object;
  object.set("id", row.id);
  object.set("section", row.section);
  object.set("position", json::Value(row.position));
  object.set("data", row.data);
  return json::Value(std::move(object));
}

json::Value to_json(const Run& run) {
  json::Object object;
  object.set("id", run.id);
  object.set("taskId", run.task_id);
  object.set("revision", json::Value(run.revision));
  object.set("kind", run.kind);
  object.set("status", run.status);
  object.set("summary", run.summary);
  object.set("metadata", run.metadata);
  object.set("error", optional_text(run.error));
  object.set("createdAt", run.created_at);
  return json::Value(std::move(object));
}

// Passes an already-built JSON value through unchanged, so to_json can be called on it like on the
// record types.
json::Value to_json(const json::Value& value) { return value; }

Result<std::vector<TaskRow>> read_rows(const json::Value& value) {
  // Fails as a whole if any element does not convert; the conversion error's text becomes the
  // failure.
  auto rows = json::from_value<std::vector<TaskRow>>(value);
  if (!rows) return fail(rows.error().text());
  return std::move(*rows);
}

Result<Task> read_task(const json::Value& value) {
  auto task = json::from_value<Task>(value);
  if (!task) return fail(task.error().text());
  return std::move(*task);
}

}  // namespace trv::core
