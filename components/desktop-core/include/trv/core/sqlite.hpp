#pragma once
// The SQLite access layer of the desktop core: owning handles for connections and
// statements, typed column reads that refuse silent coercion, the deferred
// transaction guard and the online copy. Every failure comes back as an AppError
// whose text is SQLite's message or one of this layer's fixed texts.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "trv/common/error.hpp"

namespace trv::core::sql {

// ---- fixed texts of the access layer ---------------------------------------------

inline constexpr std::string_view kQueryReturnedNoRows = "Query returned no rows";

enum class ColumnType { Null, Integer, Real, Text, Blob };

std::string_view column_type_name(ColumnType type);
// "Query returned no rows"
AppError no_rows_error();
// "Invalid column type <Type> at index: <i>, name: <column>"
AppError invalid_column_type(ColumnType found, int index, std::string_view name);
// SQLite's message for a failed call on `db` with result code `rc`, or
// "Error code <n>: <description>" when SQLite keeps no message.
AppError error_from(sqlite3* db, int rc);
// The description of a result code alone (used where no connection holds the message).
AppError error_from_code(int rc);

// ---- parameters -----------------------------------------------------------------

struct Blob {
  std::span<const std::uint8_t> bytes;
};
struct Null {};

// ---- statement ------------------------------------------------------------------

class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Statement(Statement&& other) noexcept { *this = std::move(other); }
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1, as ?1, ?2, ... in the SQL text.
  Result<void> bind(int index, std::int64_t value);
  Result<void> bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Result<void> bind(int index, double value);
  Result<void> bind(int index, std::string_view value);
  Result<void> bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Result<void> bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Result<void> bind(int index, Blob value);
  Result<void> bind(int index, Null);
  Result<void> bind(int index, std::nullptr_t) { return bind(index, Null{}); }
  template <class T>
  Result<void> bind(int index, const std::optional<T>& value) {
    if (!value) return bind(index, Null{});
    return bind(index, *value);
  }

  // Binds ?1..?n in order.
  template <class... P>
  Result<void> bind_all(const P&... params) {
    Result<void> outcome;
    int index = 0;
    ((outcome = outcome ? bind(++index, params) : outcome), ...);
    return outcome;
  }

  // Advances: true when a row is ready, false when the statement is done.
  Result<bool> step();
  // Runs to the end, ignoring rows; answers the number of changed rows.
  Result<std::int64_t> run();
  // Makes the statement ready to run again with new parameters.
  void reset();

  int column_count() const;
  std::string column_name(int index) const;
  ColumnType column_type(int index) const;

  // Typed reads of the current row. Integers and texts must be stored as such; a
  // real accepts an integer too, as SQLite's own affinity would give it.
  Result<std::int64_t> get_i64(int index) const;
  Result<std::optional<std::int64_t>> get_optional_i64(int index) const;
  Result<double> get_f64(int index) const;
  Result<std::optional<double>> get_optional_f64(int index) const;
  Result<std::string> get_text(int index) const;
  // The text without a copy; valid until the statement steps, resets or goes.
  Result<std::string_view> get_text_view(int index) const;
  Result<std::optional<std::string>> get_optional_text(int index) const;
  Result<std::vector<std::uint8_t>> get_blob(int index) const;

  sqlite3_stmt* handle() const { return stmt_; }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// ---- connection -----------------------------------------------------------------

class Connection {
 public:
  Connection() = default;
  explicit Connection(sqlite3* db) : db_(db) {}
  Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Opens with the given SQLITE_OPEN_* flags, through the named VFS (the default one
  // when null); a failure closes the half-made handle.
  static Result<Connection> open(const std::string& path, int flags, const char* vfs = nullptr);

  sqlite3* handle() const { return db_; }
  explicit operator bool() const { return db_ != nullptr; }
  // Closes now and reports a failure to close (the destructor cannot).
  Result<void> close();

  Result<void> set_busy_timeout(int milliseconds);
  Result<Statement> prepare(std::string_view sql);
  // Runs a script of statements one after another, ignoring their rows.
  Result<void> execute_batch(std::string_view sql);

  // One statement with ?1..?n bound in order; answers the number of changed rows.
  template <class... P>
  Result<std::int64_t> execute(std::string_view sql, const P&... params) {
    auto statement = prepare(sql);
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind_all(params...); !bound) return std::unexpected(bound.error());
    return statement->run();
  }

  // The first row mapped by `map(const Statement&) -> Result<T>`; no row gives
  // "Query returned no rows".
  template <class Map, class... P>
  auto query_row(std::string_view sql, Map&& map, const P&... params)
      -> std::invoke_result_t<Map, const Statement&> {
    auto row = query_optional(sql, std::forward<Map>(map), params...);
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::unexpected(no_rows_error());
    return std::move(**row);
  }

  // The first row, or nullopt when there is none.
  template <class Map, class... P>
  auto query_optional(std::string_view sql, Map&& map, const P&... params)
      -> Result<std::optional<typename std::invoke_result_t<Map, const Statement&>::value_type>> {
    auto statement = prepare(sql);
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind_all(params...); !bound) return std::unexpected(bound.error());
    auto has_row = statement->step();
    if (!has_row) return std::unexpected(has_row.error());
    if (!*has_row) return std::nullopt;
    auto value = map(std::as_const(*statement));
    if (!value) return std::unexpected(value.error());
    return std::optional(std::move(*value));
  }

  // Every row, mapped in order.
  template <class Map, class... P>
  auto query_all(std::string_view sql, Map&& map, const P&... params)
      -> Result<std::vector<typename std::invoke_result_t<Map, const Statement&>::value_type>> {
    using T = typename std::invoke_result_t<Map, const Statement&>::value_type;
    std::vector<T> rows;
    auto read = query_each(
        sql,
        [&](const Statement& row) -> Result<void> {
          auto value = map(row);
          if (!value) return std::unexpected(value.error());
          rows.push_back(std::move(*value));
          return {};
        },
        params...);
    if (!read) return std::unexpected(read.error());
    return rows;
  }

  // Hands every row in order to `take(const Statement&) -> Result<void>`, which reads
  // what it needs before the next row comes; its first error ends the query.
  template <class Take, class... P>
  Result<void> query_each(std::string_view sql, Take&& take, const P&... params) {
    auto statement = prepare(sql);
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind_all(params...); !bound) return std::unexpected(bound.error());
    for (;;) {
      auto has_row = statement->step();
      if (!has_row) return std::unexpected(has_row.error());
      if (!*has_row) return {};
      if (auto taken = take(std::as_const(*statement)); !taken) return taken;
    }
  }

  // Single integer result of a query such as count(*) or a PRAGMA read.
  template <class... P>
  Result<std::int64_t> query_i64(std::string_view sql, const P&... params) {
    return query_row(sql, [](const Statement& s) { return s.get_i64(0); }, params...);
  }
  template <class... P>
  Result<std::string> query_text(std::string_view sql, const P&... params) {
    return query_row(sql, [](const Statement& s) { return s.get_text(0); }, params...);
  }

 private:
  sqlite3* db_ = nullptr;
};

// ---- transaction ----------------------------------------------------------------

// "BEGIN DEFERRED" on construction; rolled back unless commit() succeeded, so every
// early return and every failed step leaves the database as it was.
class Transaction {
 public:
  static Result<Transaction> begin(Connection& connection);
  Transaction(Transaction&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();

  // "COMMIT"; a failed commit is rolled back and reported.
  Result<void> commit();

 private:
  explicit Transaction(Connection* connection) : connection_(connection) {}
  void rollback();
  Connection* connection_;
};

// ---- online copy ----------------------------------------------------------------

inline constexpr int kBackupPagesPerStep = 256;
inline constexpr int kBackupBusyPauseMs = 10;

// Copies database "main" of `source` into database "main" of `destination` in steps
// of 256 pages, pausing 10 ms only when a step finds a file busy or locked.
Result<void> online_backup(Connection& source, Connection& destination);

// Leaves a copy in rollback-journal mode, so closing it leaves no -wal or -shm file
// and opening it later creates none.
Result<void> use_rollback_journal(Connection& connection);

}  // namespace trv::core::sql
