/*
 * TempDir owns a fresh directory for as long as a fixture lives. DatabaseTest opens its Database
 * inside that directory, which relies on dir_ being declared before db_: the directory is made
 * first and removed last. Helpers that a test cannot go on without (making the directory, opening
 * a connection or a database) abort the process. Query helpers instead record a gtest failure and
 * return a sentinel so the test keeps running.
 */
#pragma once
// Shared fixtures of the desktop-core tests: a private temporary directory, raw
// connections, fixture databases at older schema versions and file snapshots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "trv/core/db.hpp"
#include "trv/core/schema.hpp"
#include "trv/core/sqlite.hpp"

namespace trv::core::testing {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the six X characters in place inside the string's own writable buffer and
    // creates the directory.
    std::string pattern = (fs::temp_directory_path() / "trv-core-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    // There is no way to report the error from a constructor here, and no test can run without its
    // directory.
    if (made == nullptr) std::abort();
    path_ = made;
  }
  ~TempDir() {
    // Errors are swallowed so that a leftover file can never make the destructor throw.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline sql::Connection raw_connection(const fs::path& file, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
  auto connection = sql::Connection::open(file.string(), flags);
  if (!connection) {
    ADD_FAILURE() << connection.error().message;
    // Callers have no error path for a missing connection, so the failure is recorded and the
    // process stops.
    std::abort();
  }
  return std::move(*connection);
}

inline void exec(sql::Connection& connection, std::string_view sql) {
  auto ran = connection.execute_batch(sql);
  // An ASSERT inside a void helper returns only from the helper, so the calling test goes on after
  // a failed batch.
  ASSERT_TRUE(ran.has_value()) << ran.error().message << " in " << sql;
}

inline std::int64_t scalar(sql::Connection& connection, std::string_view sql) {
  auto value = connection.query_i64(sql);
  EXPECT_TRUE(value.has_value()) << value.error().message << " in " << sql;
  // A failed query yields -1 after recording the failure.
  return value.value_or(-1);
}

inline std::string text_scalar(sql::Connection& connection, std::string_view sql) {
  auto value = connection.query_text(sql);
  EXPECT_TRUE(value.has_value()) << value.error().message << " in " << sql;
  // A failed query yields an empty string after recording the failure.
  return value.value_or("");
}

// A database file at `version` (1 to 4) made from the schema scripts, holding one
// job with a task, a part row, a lot and a run left "running".
inline void make_fixture(const fs::path& file, int version) {
  auto connection = raw_connection(file);
  // The scripts are applied cumulatively, so version 3 runs scripts 1, 2 and 3 in order. Any
  // version below 2 gets only the first script, and any above 4 gets all four.
  exec(connection, schema::kVersion1);
  if (version >= 2) exec(connection, schema::kVersion2);
  if (version >= 3) exec(connection, schema::kVersion3);
  if (version >= 4) exec(connection, schema::kVersion4);
  exec(connection,
       "INSERT INTO entities VALUES('job-1','job','Frame',NULL,NULL,'{}','2026-01-01T00:00:00+00:00');"
       "INSERT INTO tasks(id,job_id,name,kind,settings) VALUES('task-1','job-1','Cut','1d','{}');"
       "INSERT INTO task_rows VALUES('row-1','task-1','parts',0,'{\"length\":100}');"
       "INSERT INTO stock_lots(id,name,kind,material,grade,profile,length,quantity,location)"
       " VALUES('lot-1','Bar','1d','steel','','',6000,4,'A1');"
       "INSERT INTO runs(id,task_id,revision,kind,status,input,created_at)"
       " VALUES('run-1','task-1',0,'1d','running','{}','2026-01-01T00:00:00+00:00');");
}

inline std::string file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened reads as an empty string, because the iterator range over a
  // failed stream is empty.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::set<std::string> names_in(const fs::path& directory) {
  std::set<std::string> names;
  // Only names directly inside the directory are listed, without recursion. The set keeps them
  // sorted so two listings compare equal.
  for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

inline void write_file(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Byte 18 of the header is 1 for a rollback-journal file and 2 for a WAL file.
inline int journal_format(const fs::path& file) {
  std::string bytes = file_bytes(file);
  // A file of 18 bytes or fewer has no byte 18 and gives -1.
  return bytes.size() > 18 ? static_cast<unsigned char>(bytes[18]) : -1;
}

inline Database open_database(const fs::path& file) {
  auto database = Database::open(file);
  if (!database) {
    ADD_FAILURE() << database.error().message;
    std::abort();
  }
  return std::move(*database);
}

}  // namespace trv::core::testing

namespace trv::core::testing {

inline json::Value parse_json(std::string_view text) {
  auto value = json::parse(text);
  if (!value) {
    ADD_FAILURE() << "bad test JSON: " << text;
    // The test is not stopped; it continues with a default-constructed Value.
    return json::Value();
  }
  return std::move(*value);
}

// A freshly opened database in a temporary directory.
class DatabaseTest : public ::testing::Test {
 protected:
  // dir_ is constructed before this initializer runs because it is declared earlier, and db_ is
  // destroyed before dir_ removes the file.
  DatabaseTest() : db_(open_database(dir_ / "db.sqlite")) {}

  void sql(std::string_view text) { exec(db_.conn, text); }
  // The table name is pasted straight into the SQL text.
  std::int64_t count(std::string_view table) { return scalar(db_.conn, "SELECT count(*) FROM " + std::string(table)); }

  Entity save(std::string kind, std::string name, std::optional<std::string> parent = std::nullopt,
              std::optional<std::string> customer = std::nullopt, std::string data = "{}") {
    // The id and the last field are left empty for save_entity to fill. The tests read the id from
    // the returned entity.
    auto saved = db_.save_entity(Entity{"", std::move(kind), std::move(name), std::move(parent),
                                        std::move(customer), parse_json(data), ""});
    EXPECT_TRUE(saved) << saved.error().message;
    // On failure a default Entity is returned, so the test carries on with empty fields.
    return saved.value_or(Entity{});
  }
  Task make_task(const std::string& job_id, std::string name = "Task", std::string kind = "1d") {
    auto made = db_.create_task(job_id, name, kind, parse_json("{}"));
    EXPECT_TRUE(made) << made.error().message;
    // On failure a default Task is returned after the failure is recorded.
    return made.value_or(Task{});
  }

  TempDir dir_;
  Database db_;
};

}  // namespace trv::core::testing
