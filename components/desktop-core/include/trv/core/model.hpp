#pragma once
// Records of the desktop core, their JSON forms and readers, and the helpers every
// record operation uses.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "trv/common/clock.hpp"
#include "trv/common/error.hpp"
#include "trv/common/ids.hpp"
#include "trv/common/json.hpp"
#include "trv/common/record.hpp"
#include "trv/common/records.hpp"

namespace trv::core {

using trv::AppError;
using trv::Result;
// A fresh record id: random version-4 UUID, 36 lower-case characters.
using trv::id;
// The current UTC time as RFC 3339 text with the offset +00:00.
using trv::now;

// The stock and planning records the page exchanges; declared with their JSON forms
// in components/common.
using trv::Allocation;
using trv::Lot;
using trv::ProductionPiece;
using trv::Remnant;

// Any declared record (RecordInfo) in its JSON form: every key, absent values as null.
template <class T>
  requires(!requires { typename json::RecordInfo<T>::not_specialized; })
json::Value to_json(const T& record) {
  return json::to_value(record);
}

// A customer, project or job.
struct Entity {
  std::string id;
  std::string kind;
  std::string name;
  std::optional<std::string> parent_id;
  std::optional<std::string> customer_id;
  json::Value data;
  std::string updated_at;
};

// A cutting task of a job.
struct Task {
  std::string id;
  std::string job_id;
  std::string name;
  std::string kind;
  std::int64_t revision = 0;
  json::Value settings;
  std::string status;
  std::optional<std::string> source_task_id;
};

// One row of a task's part or stock list.
struct TaskRow {
  std::string id;
  std::string section;
  std::int64_t position = 0;
  json::Value data;
};

// A task row as the table holds it, its document still the stored JSON text; the
// texts are valid only while the row is handed over.
struct StoredTaskRow {
  std::string_view id;
  std::string_view section;
  std::int64_t position = 0;
  std::string_view data;
};

// One batch of row edits; settings absent (or null) leaves the task's settings alone.
struct RowPatch {
  std::vector<TaskRow> upserts;
  std::vector<std::string> deletes;
  std::optional<json::Value> settings;
};

// One optimization of one task. The solver input is kept beside it in the runs
// table and read only through Database::run_input.
struct Run {
  std::string id;
  std::string task_id;
  std::int64_t revision = 0;
  std::string kind;
  std::string status;
  json::Value summary;
  json::Value metadata;
  std::optional<std::string> error;
  std::string created_at;
};

// One page of a paged query: the page's records and the count of all matches.
template <class T>
struct Page {
  std::vector<T> items;
  std::int64_t total = 0;
};

// JSON forms of replies (every key written; absent optional values as null).
json::Value to_json(const Entity& entity);
json::Value to_json(const Task& task);
json::Value to_json(const TaskRow& row);
json::Value to_json(const Run& run);
json::Value to_json(const json::Value& value);

template <class T>
json::Value to_json(const std::vector<T>& records) {
  json::Array items;
  items.reserve(records.size());
  for (const auto& record : records) items.push_back(to_json(record));
  return json::Value(std::move(items));
}

template <class T>
json::Value to_json(const Page<T>& page) {
  json::Object object;
  object.set("items", to_json(page.items));
  object.set("total", json::Value(page.total));
  return json::Value(std::move(object));
}

// Readers of the rows a request or a portable file carries.
Result<std::vector<TaskRow>> read_rows(const json::Value& value);
Result<Task> read_task(const json::Value& value);

}  // namespace trv::core

template <>
struct trv::json::RecordInfo<trv::core::Entity> {
  using E = trv::core::Entity;
  static constexpr std::string_view name = "Entity";
  static constexpr auto fields = std::make_tuple(
      field("id", &E::id), field("kind", &E::kind), field("name", &E::name), field("parentId", &E::parent_id),
      field("customerId", &E::customer_id), field("data", &E::data), field("updatedAt", &E::updated_at));
};

template <>
struct trv::json::RecordInfo<trv::core::Task> {
  using T = trv::core::Task;
  static constexpr std::string_view name = "Task";
  static constexpr auto fields = std::make_tuple(
      field("id", &T::id), field("jobId", &T::job_id), field("name", &T::name), field("kind", &T::kind),
      field("revision", &T::revision), field("settings", &T::settings), field("status", &T::status),
      field("sourceTaskId", &T::source_task_id));
};

template <>
struct trv::json::RecordInfo<trv::core::TaskRow> {
  using R = trv::core::TaskRow;
  static constexpr std::string_view name = "TaskRow";
  static constexpr auto fields = std::make_tuple(field("id", &R::id), field("section", &R::section),
                                                 field("position", &R::position), field("data", &R::data));
};

template <>
struct trv::json::RecordInfo<trv::core::RowPatch> {
  using P = trv::core::RowPatch;
  static constexpr std::string_view name = "RowPatch";
  static constexpr auto fields = std::make_tuple(field("upserts", &P::upserts), field("deletes", &P::deletes),
                                                 field("settings", &P::settings));
};
