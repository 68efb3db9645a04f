// Import of a portable project file as new records, all in one transaction: the file
// is taken whole or not at all, and nothing already in the database is touched.
#include <unordered_map>

#include "pass.hpp"
#include "portable_format.hpp"
#include "trv/common/base64.hpp"
#include "trv/core/db.hpp"

namespace trv::core {

namespace {

using json::member;

constexpr std::string_view kUnsupportedFile = "Unsupported Trevamorix project file.";

// A document stored for a key the file may leave out: {} when it does.
std::string document_or_empty(const json::Value& owner, std::string_view key) {
  const json::Value* found = owner.get(key);
  return found ? json::write(*found) : std::string("{}");
}

// The document without `key`, where it is an object.
json::Value without(json::Value document, std::string_view key) {
  if (json::Object* object = document.as_object()) object->erase(key);
  return document;
}

using IdMap = std::unordered_map<std::string, std::string>;

struct Statements {
  sql::Statement row;
  sql::Statement attachment;
  sql::Statement run;
  sql::Statement piece;
  sql::Statement unplaced;
};

Result<Statements> prepare_statements(sql::Connection& conn) {
  Statements statements;
  struct Target {
    sql::Statement* statement;
    std::string_view sql;
  };
  const Target targets[] = {
      {&statements.row, "INSERT INTO task_rows VALUES(?1,?2,?3,?4,?5)"},
      {&statements.attachment, "INSERT INTO attachments VALUES(?1,?2,?3,?4,?5)"},
      {&statements.run,
       "INSERT INTO runs(id,task_id,revision,kind,status,input,summary,metadata,created_at) "
       "VALUES(?1,?2,-1,?3,'imported',?4,?5,?6,?7)"},
      {&statements.piece, "INSERT INTO result_pieces VALUES(?1,?2,?3,?4)"},
      {&statements.unplaced, "INSERT INTO unplaced VALUES(?1,?2,?3)"},
  };
  for (const Target& target : targets) {
    auto prepared = conn.prepare(target.sql);
    if (!prepared) return pass(prepared);
    *target.statement = std::move(*prepared);
  }
  return statements;
}

template <class... P>
Result<void> run_again(sql::Statement& statement, const P&... params) {
  statement.reset();
  if (auto bound = statement.bind_all(params...); !bound) return pass(bound);
  if (auto ran = statement.run(); !ran) return pass(ran);
  return {};
}

// The record of a customer entry of the file: the one already made for its id, or a
// new one. Customers already in the database are never matched.
Result<std::optional<std::string>> import_customer(sql::Connection& conn, const json::Value& entry,
                                                   IdMap& customers) {
  if (entry.is_null()) return std::nullopt;
  const std::string* file_id = member(entry, "id").as_string();
  if (file_id == nullptr) return fail("Missing portable customer ID");
  if (auto known = customers.find(*file_id); known != customers.end()) return known->second;
  std::string customer_id = id();
  const std::string* name = member(entry, "name").as_string();
  if (name == nullptr) return fail("Missing customer name");
  if (auto inserted = conn.execute("INSERT INTO entities VALUES(?1,'customer',?2,NULL,NULL,?3,?4)", customer_id,
                                   *name, document_or_empty(entry, "data"), now());
      !inserted) {
    return pass(inserted);
  }
  customers.emplace(*file_id, customer_id);
  return customer_id;
}

class Importer {
 public:
  Importer(sql::Connection& conn, Statements statements) : conn_(conn), statements_(std::move(statements)) {}

  // Each distinct customer id of the file yields exactly one new customer.
  Result<std::optional<std::string>> customer(const json::Value& entry) {
    return import_customer(conn_, entry, customers_);
  }

  Result<void> job(const json::Value& entry, const std::optional<std::string>& project_id, std::string job_id) {
    auto customer = this->customer(member(entry, "customer"));
    if (!customer) return pass(customer);
    const json::Value* data = entry.get("data");
    std::string data_text =
        data ? json::write(without(*data, "productionStatus")) : std::string("{}");
    const std::string* name = member(entry, "name").as_string();
    if (name == nullptr) return fail("Missing job name");
    if (auto inserted = conn_.execute("INSERT INTO entities VALUES(?1,'job',?2,?3,?4,?5,?6)", job_id, *name,
                                      project_id, *customer, data_text, now());
        !inserted) {
      return pass(inserted);
    }
    const json::Array* task_entries = member(entry, "tasks").as_array();
    if (task_entries == nullptr) return fail("Missing tasks");
    for (const json::Value& task_entry : *task_entries) {
      if (auto imported = task(task_entry, job_id); !imported) return imported;
    }
    return {};
  }

  // Points each imported task at the copy of its source task, when the file holds it.
  Result<void> link_sources() {
    IdMap linked;  // new task id -> new source task id
    for (const auto& [task_id, file_source] : pending_links_) {
      auto source = tasks_.find(file_source);
      if (source == tasks_.end()) continue;
      // A damaged file may link a task to itself or in a circle; such links would
      // make the remaining-work chain endless, so they are left out.
      if (reaches(linked, source->second, task_id)) continue;
      if (auto updated = conn_.execute("UPDATE tasks SET source_task_id=?2 WHERE id=?1", task_id, source->second);
          !updated) {
        return pass(updated);
      }
      linked[task_id] = source->second;
    }
    return {};
  }

 private:
  static bool reaches(const IdMap& linked, std::string from, const std::string& target) {
    for (std::size_t steps = 0; steps <= linked.size(); ++steps) {
      if (from == target) return true;
      auto next = linked.find(from);
      if (next == linked.end()) return false;
      from = next->second;
    }
    return true;
  }

  Result<void> task(const json::Value& entry, const std::string& job_id) {
    auto record = read_task(member(entry, "task"));
    if (!record) return pass(record);
    // The program writes only these kinds and sections; the schema's own refusal of
    // any other would reach the user as a constraint's text.
    if (record->kind != "1d" && record->kind != "2d") return fail(std::string(kUnsupportedFile));
    std::string task_id = id();
    if (auto inserted =
            conn_.execute("INSERT INTO tasks(id,job_id,name,kind,settings,status) VALUES(?1,?2,?3,?4,?5,'draft')",
                          task_id, job_id, record->name, record->kind, json::write(record->settings));
        !inserted) {
      return pass(inserted);
    }
    auto rows = read_rows(member(entry, "rows"));
    if (!rows) return pass(rows);
    for (TaskRow& row : *rows) {
      if (row.section != "parts" && row.section != "stock") return fail("Invalid task row.");
      if (auto inserted = run_again(statements_.row, row.id, task_id, row.section, row.position,
                                    json::write(without(std::move(row.data), "inventoryLotId")));
          !inserted) {
        return inserted;
      }
    }
    if (const json::Array* attachments = member(entry, "attachments").as_array()) {
      for (const json::Value& attachment : *attachments) {
        if (auto imported = this->attachment(attachment, task_id); !imported) return imported;
      }
    }
    if (const json::Array* runs = member(entry, "runs").as_array()) {
      // The file lists runs newest first; inserting the oldest first keeps their
      // order when the task's runs are listed afterwards.
      for (auto run = runs->rbegin(); run != runs->rend(); ++run) {
        if (auto imported = this->run(*run, task_id, record->kind); !imported) return imported;
      }
    }
    tasks_[record->id] = task_id;
    if (record->source_task_id) pending_links_.emplace_back(task_id, *record->source_task_id);
    return {};
  }

  Result<void> attachment(const json::Value& entry, const std::string& task_id) {
    const std::string* content = member(entry, "content").as_string();
    if (content == nullptr) return fail("Invalid attachment");
    auto bytes = base64::decode(*content);
    if (!bytes) return fail(bytes.error());
    std::string attachment_id = id();
    const std::string* name = member(entry, "name").as_string();
    if (name == nullptr) return fail("Missing attachment name");
    return run_again(statements_.attachment, attachment_id, task_id, *name, sql::Blob{*bytes},
                     json::write(member(entry, "report")));
  }

  Result<void> run(const json::Value& entry, const std::string& task_id, const std::string& kind) {
    const bool linear = kind == "1d";
    const std::string_view pieces_key = linear ? "plans" : "sheets";
    const std::string_view unplaced_key = linear ? "unplacedCuts" : "unplaced";
    const std::string_view piece_id_key = linear ? "stockInstanceId" : "sheetInstanceId";

    const json::Value& result = member(entry, "result");
    // Every reader of a run's metadata expects an object, so a result that is none
    // leaves an empty one.
    json::Object metadata;
    if (const json::Object* fields = result.as_object()) {
      for (const auto& [key, value] : *fields) {
        if (key == pieces_key || key == unplaced_key || key == "summary") continue;
        metadata.push_back(key, value);
      }
    }
    std::string run_id = id();
    if (auto inserted = run_again(statements_.run, run_id, task_id, kind, json::write(member(entry, "input")),
                                  json::write(member(result, "summary")), json::write(json::Value(std::move(metadata))),
                                  now());
        !inserted) {
      return inserted;
    }
    if (const json::Array* pieces = member(result, pieces_key).as_array()) {
      std::int64_t position = 0;
      for (const json::Value& piece : *pieces) {
        const std::string* piece_id = member(piece, piece_id_key).as_string();
        if (piece_id == nullptr) return fail("Invalid imported result");
        if (auto inserted = run_again(statements_.piece, run_id, *piece_id, position++, json::write(piece));
            !inserted) {
          return inserted;
        }
      }
    }
    if (const json::Array* unplaced = member(result, unplaced_key).as_array()) {
      std::int64_t position = 0;
      for (const json::Value& part : *unplaced) {
        if (auto inserted = run_again(statements_.unplaced, run_id, position++, json::write(part)); !inserted) {
          return inserted;
        }
      }
    }
    return {};
  }

  sql::Connection& conn_;
  Statements statements_;
  IdMap customers_;  // customer id in the file -> new customer id
  IdMap tasks_;      // task id in the file -> new task id
  std::vector<std::pair<std::string, std::string>> pending_links_;  // new task id, source id in the file
};

}  // namespace

Result<std::string> Database::import_portable(json::Value file) {
  const json::Value& format = member(file, "format");
  const json::Value& version = member(file, "version");
  if (!file.is_object() || format.as_string() == nullptr || *format.as_string() != portable::kFormat ||
      !version.is_integer() || version.as_i64() != portable::kVersion) {
    return fail(std::string(kUnsupportedFile));
  }
  const json::Array* jobs = member(file, "jobs").as_array();
  if (jobs == nullptr) return fail("Missing jobs");

  auto transaction = sql::Transaction::begin(conn);
  if (!transaction) return pass(transaction);
  std::string project_id = id();
  const json::Value& kind = member(file, "kind");
  const bool project_file = kind.as_string() != nullptr && *kind.as_string() == "project";

  auto statements = prepare_statements(conn);
  if (!statements) return pass(statements);
  Importer importer(conn, std::move(*statements));
  auto customer = importer.customer(member(file, "customer"));
  if (!customer) return pass(customer);
  if (project_file) {
    const std::string* name = member(file, "name").as_string();
    std::string project_name = (name ? *name : std::string("Project")) + " (imported)";
    if (auto inserted = conn.execute("INSERT INTO entities VALUES(?1,'project',?2,NULL,?3,?4,?5)", project_id,
                                     project_name, *customer, document_or_empty(file, "data"), now());
        !inserted) {
      return pass(inserted);
    }
  }
  std::optional<std::string> first_job;
  for (const json::Value& job : *jobs) {
    std::string job_id = id();
    if (!first_job) first_job = job_id;
    auto imported = importer.job(job, project_file ? std::optional(project_id) : std::nullopt, job_id);
    if (!imported) return pass(imported);
  }
  if (auto linked = importer.link_sources(); !linked) return pass(linked);
  std::string answer;
  if (project_file) {
    answer = project_id;
  } else if (first_job) {
    answer = *first_job;
  } else {
    return fail("No jobs to import");
  }
  if (auto committed = transaction->commit(); !committed) return pass(committed);
  return answer;
}

}  // namespace trv::core
