/*
 * Wraps the SQLite C API in move-only owners that turn return codes into Result errors. Connection
 * owns a sqlite3 handle and prepares Statements, each holding both its statement and the
 * connection handle so error_from can read the connection's message. A Statement is bound, stepped
 * until step returns false, and read column by column with typed getters that refuse other storage
 * classes rather than convert them. Transaction brackets BEGIN and COMMIT and rolls back when
 * destroyed uncommitted; online_backup copies a live database page by page, and
 * use_rollback_journal turns such a copy into a single-file one.
 */
#include "trv/core/sqlite.hpp"

#include <chrono>
#include <thread>

namespace trv::core::sql {

// Used only in error text; the return after the switch covers a value outside the enum.
std::string_view column_type_name(ColumnType type) {
  switch (type) {
    case ColumnType::Null: return "Null";
    case ColumnType::Integer: return "Integer";
    case ColumnType::Real: return "Real";
    case ColumnType::Text: return "Text";
    case ColumnType::Blob: return "Blob";
  }
  return "Null";
}

AppError no_rows_error() { return AppError(std::string(kQueryReturnedNoRows)); }

// For a Text value read as an integer at index 4 named revision this gives "Invalid column type
// Text at index: 4, name: revision".
AppError invalid_column_type(ColumnType found, int index, std::string_view name) {
  std::string text = "Invalid column type ";
  text += column_type_name(found);
  text += " at index: ";
  text += std::to_string(index);
  text += ", name: ";
  text += name;
  return AppError(std::move(text));
}

// Used when no connection message is available: the text is "Error code <rc>: " followed by
// SQLite's generic description of that code.
AppError error_from_code(int rc) {
  const char* description = sqlite3_errstr(rc);
  std::string text = "Error code " + std::to_string(rc) + ": ";
  text += description ? description : "unknown error";
  return AppError(std::move(text));
}

// Prefers the connection's own message, which is more specific; a null handle, or a missing or
// empty message, falls back to the generic text for rc.
AppError error_from(sqlite3* db, int rc) {
  if (db != nullptr) {
    const char* message = sqlite3_errmsg(db);
    if (message != nullptr && *message != '\0') return AppError(message);
  }
  return error_from_code(rc);
}

// ---- Statement --------------------------------------------------------------------

Statement& Statement::operator=(Statement&& other) noexcept {
  // The self-move check keeps a statement from being finalized under itself; the source is left
  // empty so its destructor does nothing.
  if (this != &other) {
    if (stmt_) sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

namespace {
// Shared by every bind overload: SQLITE_OK is success, and any other code, such as an index
// outside the statement's parameters, becomes the connection's message.
Result<void> bound(sqlite3* db, int rc) {
  if (rc == SQLITE_OK) return {};
  return std::unexpected(error_from(db, rc));
}
}  // namespace

Result<void> Statement::bind(int index, std::int64_t value) {
  return bound(db_, sqlite3_bind_int64(stmt_, index, value));
}
Result<void> Statement::bind(int index, double value) {
  return bound(db_, sqlite3_bind_double(stmt_, index, value));
}
Result<void> Statement::bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the view need not outlive the call;
  // passing the size means the text need not be NUL-terminated.
  return bound(db_, sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                                        SQLITE_UTF8));
}
Result<void> Statement::bind(int index, Blob value) {
  // A zero-length blob must still be a blob, not NULL: give SQLite a valid pointer.
  static const std::uint8_t empty = 0;
  const void* data = value.bytes.empty() ? &empty : value.bytes.data();
  return bound(db_, sqlite3_bind_blob64(stmt_, index, data, value.bytes.size(), SQLITE_TRANSIENT));
}
Result<void> Statement::bind(int index, Null) { return bound(db_, sqlite3_bind_null(stmt_, index)); }

// true means a row is ready for the getters; false means the statement has run to completion.
Result<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The message is captured before the reset, so the caller sees the step's error and the
  // statement can be stepped again later.
  AppError error = error_from(db_, rc);
  sqlite3_reset(stmt_);
  return std::unexpected(std::move(error));
}

// Discards any rows, then reports sqlite3_changes64: the rows changed by the connection's most
// recent INSERT, UPDATE or DELETE, which after a plain SELECT comes from an earlier statement.
Result<std::int64_t> Statement::run() {
  for (;;) {
    auto has_row = step();
    if (!has_row) return std::unexpected(has_row.error());
    if (!*has_row) break;
  }
  return static_cast<std::int64_t>(sqlite3_changes64(db_));
}

// Rewinds the statement and sets every parameter back to NULL, so it can be run again with new
// bindings.
void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string Statement::column_name(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  return name ? name : "";
}

ColumnType Statement::column_type(int index) const {
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER: return ColumnType::Integer;
    case SQLITE_FLOAT: return ColumnType::Real;
    case SQLITE_TEXT: return ColumnType::Text;
    case SQLITE_BLOB: return ColumnType::Blob;
    // Any other code, including SQLITE_NULL, maps to Null.
    default: return ColumnType::Null;
  }
}

// Strict: a Real, Text, Blob or NULL value is an error rather than a conversion, so a NULL in a
// non-optional column fails here.
Result<std::int64_t> Statement::get_i64(int index) const {
  ColumnType type = column_type(index);
  if (type != ColumnType::Integer) return std::unexpected(invalid_column_type(type, index, column_name(index)));
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, index));
}

Result<std::optional<std::int64_t>> Statement::get_optional_i64(int index) const {
  // Only NULL becomes nullopt; any other non-integer value still fails through get_i64.
  if (column_type(index) == ColumnType::Null) return std::nullopt;
  auto value = get_i64(index);
  if (!value) return std::unexpected(value.error());
  return std::optional(*value);
}

Result<double> Statement::get_f64(int index) const {
  ColumnType type = column_type(index);
  if (type == ColumnType::Real) return sqlite3_column_double(stmt_, index);
  // Integers widen to double, so a stored 3 reads as 3.0; text is refused.
  if (type == ColumnType::Integer) return static_cast<double>(sqlite3_column_int64(stmt_, index));
  return std::unexpected(invalid_column_type(type, index, column_name(index)));
}

Result<std::optional<double>> Statement::get_optional_f64(int index) const {
  if (column_type(index) == ColumnType::Null) return std::nullopt;
  auto value = get_f64(index);
  if (!value) return std::unexpected(value.error());
  return std::optional(*value);
}

// The view points into SQLite's buffer and is valid only until the next step, reset or finalize;
// the byte count is read after the text pointer, so it is the length of that UTF-8 text.
Result<std::string_view> Statement::get_text_view(int index) const {
  ColumnType type = column_type(index);
  if (type != ColumnType::Text) return std::unexpected(invalid_column_type(type, index, column_name(index)));
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  int size = sqlite3_column_bytes(stmt_, index);
  // SQLite may hand back a null pointer for a zero-length value, which reads here as an empty
  // string.
  if (text == nullptr) return std::string_view();
  return std::string_view(text, static_cast<std::size_t>(size));
}

// Copies the view so the result outlives the current row.
Result<std::string> Statement::get_text(int index) const {
  auto text = get_text_view(index);
  if (!text) return std::unexpected(std::move(text.error()));
  return std::string(*text);
}

Result<std::optional<std::string>> Statement::get_optional_text(int index) const {
  if (column_type(index) == ColumnType::Null) return std::nullopt;
  auto value = get_text(index);
  if (!value) return std::unexpected(value.error());
  return std::optional(std::move(*value));
}

Result<std::vector<std::uint8_t>> Statement::get_blob(int index) const {
  ColumnType type = column_type(index);
  if (type != ColumnType::Blob) return std::unexpected(invalid_column_type(type, index, column_name(index)));
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, index));
  int size = sqlite3_column_bytes(stmt_, index);
  // A zero-length blob may come back as a null pointer, which becomes an empty vector.
  if (data == nullptr) return std::vector<std::uint8_t>{};
  return std::vector<std::uint8_t>(data, data + size);
}

// ---- Connection -------------------------------------------------------------------

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // sqlite3_close_v2 defers the actual close while statements made on the handle are still
    // unfinalized.
    if (db_) sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Connection::~Connection() {
  if (db_) sqlite3_close_v2(db_);
}

Result<Connection> Connection::open(const std::string& path, int flags, const char* vfs) {
  sqlite3* db = nullptr;
  // SQLite may return a handle even when opening fails; its message is read first and the handle
  // is then closed so it does not leak.
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, vfs);
  if (rc != SQLITE_OK) {
    AppError error = error_from(db, rc);
    if (db) sqlite3_close_v2(db);
    return std::unexpected(std::move(error));
  }
  return Connection(db);
}

Result<void> Connection::close() {
  if (!db_) return {};
  // Unlike the destructor's sqlite3_close_v2, sqlite3_close refuses while statements or backups
  // remain open; the handle is then kept so the caller can finalize them and retry.
  int rc = sqlite3_close(db_);
  if (rc != SQLITE_OK) return std::unexpected(error_from(db_, rc));
  db_ = nullptr;
  return {};
}

Result<void> Connection::set_busy_timeout(int milliseconds) {
  // Makes SQLite retry a locked database for up to this many milliseconds before reporting it
  // busy.
  int rc = sqlite3_busy_timeout(db_, milliseconds);
  if (rc != SQLITE_OK) return std::unexpected(error_from(db_, rc));
  return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // Only the first statement in sql is compiled; any text after it is ignored because no tail
  // pointer is asked for.
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    if (stmt) sqlite3_finalize(stmt);
    return std::unexpected(error_from(db_, rc));
  }
  return Statement(db_, stmt);
}

Result<void> Connection::execute_batch(std::string_view sql) {
  const char* rest = sql.data();
  const char* end = sql.data() + sql.size();
  while (rest < end) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    // Compiles one statement at a time, with tail pointing past it, so "BEGIN; COMMIT" runs as two
    // statements in order; the first failure stops the batch and leaves earlier statements
    // applied.
    int rc = sqlite3_prepare_v2(db_, rest, static_cast<int>(end - rest), &stmt, &tail);
    if (rc != SQLITE_OK) {
      if (stmt) sqlite3_finalize(stmt);
      return std::unexpected(error_from(db_, rc));
    }
    rest = tail;
    if (stmt == nullptr) continue;  // white space or a comment
    // Wrapping the raw handle finalizes it whether run succeeds or fails.
    Statement statement(db_, stmt);
    if (auto ran = statement.run(); !ran) return std::unexpected(ran.error());
  }
  return {};
}

// ---- Transaction ------------------------------------------------------------------

Result<Transaction> Transaction::begin(Connection& connection) {
  // DEFERRED takes no lock until the first read or write inside the transaction.
  if (auto begun = connection.execute_batch("BEGIN DEFERRED"); !begun) return std::unexpected(begun.error());
  return Transaction(&connection);
}

Transaction::~Transaction() {
  // A transaction neither committed nor rolled back is undone when it goes out of scope, as on any
  // early error return.
  if (connection_) rollback();
}

void Transaction::rollback() {
  // Only while a transaction is open: after some errors (a full disk, for one)
  // SQLite has already rolled back by itself.
  if (!sqlite3_get_autocommit(connection_->handle())) {
    sqlite3_exec(connection_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  // Cleared in every case, so the destructor does nothing more.
  connection_ = nullptr;
}

Result<void> Transaction::commit() {
  auto committed = connection_->execute_batch("COMMIT");
  if (!committed) {
    // A failed COMMIT can leave the transaction open; it is rolled back so the connection returns
    // to autocommit.
    rollback();
    return std::unexpected(committed.error());
  }
  connection_ = nullptr;
  return {};
}

// ---- online copy ------------------------------------------------------------------

Result<void> online_backup(Connection& source, Connection& destination) {
  // Copies source's main database into destination's main, kBackupPagesPerStep pages per step.
  sqlite3_backup* backup = sqlite3_backup_init(destination.handle(), "main", source.handle(), "main");
  if (backup == nullptr) {
    return std::unexpected(error_from(destination.handle(), sqlite3_errcode(destination.handle())));
  }
  int rc = SQLITE_OK;
  for (;;) {
    rc = sqlite3_backup_step(backup, kBackupPagesPerStep);
    if (rc == SQLITE_DONE) break;
    if (rc == SQLITE_OK) continue;
    // An extended result code keeps its primary code in the low byte, so an extended busy or
    // locked code is handled like the plain one.
    int primary = rc & 0xff;
    // A busy or locked database is waited on and the step retried, with no limit on the number of
    // tries.
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kBackupBusyPauseMs));
      continue;
    }
    // Any other code ends the copy as a failure.
    break;
  }
  // Called on every path, so the backup's resources are released whether or not the copy
  // completed.
  sqlite3_backup_finish(backup);
  // The step's code is the only reliable witness here: the backup object keeps its
  // failure away from both connections' messages.
  if (rc != SQLITE_DONE) return std::unexpected(AppError(sqlite3_errstr(rc)));
  return {};
}

Result<void> use_rollback_journal(Connection& connection) {
  // A page-by-page copy of a write-ahead database carries the WAL marks in its
  // header; reading the schema makes the connection notice them, and the pragma
  // then checkpoints, removes the -wal and -shm files and rewrites the header.
  if (auto read = connection.query_i64("SELECT count(*) FROM sqlite_master"); !read)
    return std::unexpected(read.error());
  auto mode = connection.query_text("PRAGMA journal_mode=DELETE");
  if (!mode) return std::unexpected(mode.error());
  return {};
}

}  // namespace trv::core::sql
