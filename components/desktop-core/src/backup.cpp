#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "copies.hpp"
#include "files.hpp"
#include "held_folder.hpp"
#include "trv/common/clock.hpp"
#include "trv/common/ids.hpp"
#include "trv/common/unicode.hpp"
#include "trv/core/db.hpp"
#include "trv/core/schema.hpp"
#include "trv/core/temporary_notes.hpp"

namespace trv::core {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kChooseDifferentLocation = "Choose a different backup location.";
constexpr std::string_view kInvalidBackup = "This is not a valid supported Trevamorix backup.";
constexpr std::string_view kBrokenReferences = "Backup contains broken record references.";
constexpr std::size_t kDailyFilesKept = 7;

// The live file and the files SQLite keeps beside it: a copy written over any of them
// would destroy the data it copies, and one named like its rollback journal is taken
// for a hot journal at the next open.
std::vector<fs::path> live_files(const fs::path& database) {
  return {database, fs::path(database.string() + "-wal"), fs::path(database.string() + "-shm"),
          fs::path(database.string() + "-journal")};
}

Result<bool> names_live_file(const fs::path& destination, const fs::path& database) {
  for (const auto& live : live_files(database)) {
    if (files::same_components(destination, live)) return true;
  }
  // The directories on the way are resolved even when the file itself does not exist
  // yet: "dir/../trevamorix.sqlite-wal" or a link to the data directory reaches the
  // live files as surely as their own name does.
  std::error_code error;
  const bool exists = fs::exists(destination, error);
  fs::path resolved = fs::weakly_canonical(destination, error);
  if (error) return exists ? Result<bool>(std::unexpected(files::io_error(error))) : Result<bool>(false);
  fs::path resolved_database = fs::weakly_canonical(database, error);
  if (error) return std::unexpected(files::io_error(error));
  for (const auto& live : live_files(resolved_database)) {
    if (resolved == live) return true;
  }
  for (const auto& live : live_files(database)) {
    std::error_code missing;
    fs::path resolved_live = fs::canonical(live, missing);
    if (!missing && resolved == resolved_live) return true;
  }
  return false;
}

bool is_daily_file(const fs::path& entry) {
  std::string name = entry.filename().string();
  return name.starts_with("daily-") && files::file_extension(entry) == "sqlite";
}

// One table, index, view or trigger as SQLite keeps it in sqlite_master.
struct SchemaObject {
  std::string type;
  std::string name;
  std::string table;
  // The CREATE text with every run of white space made one blank and none at either
  // end; SQLite's own indexes of keys have none.
  std::optional<std::string> sql;
  auto operator<=>(const SchemaObject&) const = default;
};

std::string normalized_space(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

Result<std::set<SchemaObject>> schema_objects(sql::Connection& conn) {
  auto rows = conn.query_all("SELECT type,name,tbl_name,sql FROM sqlite_master",
                             [](const sql::Statement& row) -> Result<SchemaObject> {
                               SchemaObject object;
                               std::string* texts[] = {&object.type, &object.name, &object.table};
                               for (int column = 0; column < 3; ++column) {
                                 auto text = row.get_text(column);
                                 if (!text) return std::unexpected(text.error());
                                 *texts[column] = std::move(*text);
                               }
                               auto sql = row.get_optional_text(3);
                               if (!sql) return std::unexpected(sql.error());
                               if (*sql) object.sql = normalized_space(**sql);
                               return object;
                             });
  if (!rows) return std::unexpected(rows.error());
  return std::set<SchemaObject>(std::make_move_iterator(rows->begin()), std::make_move_iterator(rows->end()));
}

// What a file of this version holds when the program made it: the objects its schema
// scripts create, SQLite's own indexes of keys included, with the text SQLite keeps
// for each (a column added by a later script rewrites its table's text).
Result<std::set<SchemaObject>> own_schema_objects(std::int64_t version) {
  auto reference = sql::Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!reference) return std::unexpected(reference.error());
  const std::string_view scripts[] = {schema::kVersion1, schema::kVersion2, schema::kVersion3, schema::kVersion4};
  static_assert(sizeof(scripts) / sizeof(scripts[0]) == schema::kCurrentVersion, "one script per schema version");
  for (std::int64_t v = 1; v <= version; ++v) {
    if (auto ran = reference->execute_batch(scripts[v - 1]); !ran) return std::unexpected(ran.error());
  }
  return schema_objects(*reference);
}

bool same_kind_and_name(const SchemaObject& a, const SchemaObject& b) { return a.type == b.type && a.name == b.name; }

// What a backup file must be before anything of it is copied: the program's own file
// of a version it knows, with exactly the objects that version's scripts make.
Result<std::int64_t> check_backup_schema(sql::Connection& backup) {
  auto version = backup.query_i64("PRAGMA user_version");
  if (!version) return std::unexpected(version.error());
  auto application = backup.query_i64("PRAGMA application_id");
  if (!application) return std::unexpected(application.error());
  if (*version < 1 || *version > schema::kCurrentVersion || *application != schema::kApplicationId) {
    return fail(std::string(kInvalidBackup));
  }
  // A trigger, view, index or table the program never makes would move into the live
  // database with the copy and act there (a trigger rewriting every later save), so it
  // is refused before anything of the file is compiled.
  auto own = own_schema_objects(*version);
  if (!own) return std::unexpected(own.error());
  auto present = schema_objects(backup);
  if (!present) return std::unexpected(present.error());
  for (const SchemaObject& object : *present) {
    auto known = [&](const SchemaObject& mine) { return same_kind_and_name(mine, object); };
    if (std::ranges::none_of(*own, known)) return fail(std::string(kInvalidBackup));
  }
  if (auto compiled = backup.prepare(
          "SELECT t.revision,t.settings,t.source_task_id,e.kind,r.input,r.metadata,p.payload,l.geometry,"
          "s.status,m.delta,c.produced,a.content,x.value,u.payload FROM tasks t,entities e,runs r,"
          "result_pieces p,stock_lots l,reservations s,movements m,production c,attachments a,"
          "settings x,unplaced u LIMIT 0");
      !compiled) {
    return std::unexpected(compiled.error());
  }
  struct LaterCheck {
    std::int64_t since;
    std::string_view sql;
  };
  constexpr LaterCheck later_checks[] = {
      {2, "SELECT operation_id,run_id,piece_id FROM remnant_confirmations LIMIT 0"},
      {3, "SELECT id,job_id,task_id,name,created_at,payload FROM material_plans LIMIT 0"},
      {4, "SELECT archived FROM stock_lots LIMIT 0"},
  };
  for (const auto& check : later_checks) {
    if (*version < check.since) continue;
    if (auto compiled = backup.prepare(check.sql); !compiled) return std::unexpected(compiled.error());
  }
  // One of the program's own objects made anew under its own name (a CHECK that
  // refuses every row, a unique index, another column) would pass every check above
  // and break the requests that rely on it; a missing one is as foreign.
  if (*present != *own) return fail(std::string(kInvalidBackup));
  return *version;
}

// The storage classes that the database core reads from a column of each declared
// type; NULL only where the column may be NULL. A text in an INTEGER column, which
// SQLite keeps as it was given, would fail every request that reads its row.
std::string readable_classes(std::string_view declared_type, bool nullable) {
  std::string classes;
  if (declared_type == "INTEGER") classes = "'integer'";
  else if (declared_type == "REAL") classes = "'real','integer'";
  else if (declared_type == "TEXT") classes = "'text'";
  else if (declared_type == "BLOB") classes = "'blob'";
  else return classes;
  if (nullable) classes += ",'null'";
  return classes;
}

// SQL function is_utf8(text): whether a text value's bytes are well-formed UTF-8.
// SQLite keeps the bytes of a text as they were given; one that is not UTF-8 would go
// out raw in every reply that carries it, which is then no JSON text.
constexpr const char* kUtf8CheckFunction = "is_utf8";

void utf8_check(sqlite3_context* context, int, sqlite3_value** arguments) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
  const int size = sqlite3_value_bytes(arguments[0]);
  const bool valid = text == nullptr || unicode::is_valid_utf8(std::string_view(text, static_cast<std::size_t>(size)));
  sqlite3_result_int(context, valid ? 1 : 0);
}

Result<void> add_utf8_check(sql::Connection& conn) {
  // Direct use only: nothing stored in the file (a view, a trigger) can call it.
  const int rc = sqlite3_create_function_v2(conn.handle(), kUtf8CheckFunction, 1,
                                            SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                                            &utf8_check, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(sql::error_from(conn.handle(), rc));
  return {};
}

std::string quoted_name(std::string_view name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Whether some row holds a value the program cannot read in its column: one scan of
// each table, its columns' conditions taken from the table's own declaration.
Result<bool> holds_unreadable_values(sql::Connection& conn) {
  auto tables = conn.query_all("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name",
                               [](const sql::Statement& row) { return row.get_text(0); });
  if (!tables) return std::unexpected(tables.error());
  for (const std::string& table : *tables) {
    std::string condition;
    auto read = conn.query_each(
        "SELECT name,type,\"notnull\"=0 AND pk=0 FROM pragma_table_info(?1)",
        [&](const sql::Statement& row) -> Result<void> {
          auto name = row.get_text(0);
          if (!name) return std::unexpected(name.error());
          auto type = row.get_text(1);
          if (!type) return std::unexpected(type.error());
          auto nullable = row.get_i64(2);
          if (!nullable) return std::unexpected(nullable.error());
          std::string classes = readable_classes(*type, *nullable != 0);
          if (classes.empty()) return {};
          if (!condition.empty()) condition += " OR ";
          const std::string column = quoted_name(*name);
          condition += "typeof(" + column + ") NOT IN (" + classes + ")";
          if (*type == "TEXT")
            condition += " OR (typeof(" + column + ")='text' AND NOT " + kUtf8CheckFunction + "(" + column + "))";
          return {};
        },
        table);
    if (!read) return std::unexpected(read.error());
    if (condition.empty()) continue;
    auto found = conn.query_i64("SELECT EXISTS(SELECT 1 FROM " + quoted_name(table) + " WHERE " + condition + ")");
    if (!found) return std::unexpected(found.error());
    if (*found != 0) return true;
  }
  return false;
}

// What the rows of a staged copy must be. SQLite leaves out the CHECK constraints of a
// file it opens read-only, so only on this writable copy does its integrity check test
// them, beside NOT NULL, UNIQUE and the file's structure.
Result<void> check_backup_rows(const fs::path& staged) {
  auto conn = open_connection(staged, SQLITE_OPEN_READWRITE);
  if (!conn) return std::unexpected(conn.error());
  // The live connection keeps its text in UTF-8; a copy of a file in another encoding
  // would complete and leave it unable to read its own schema.
  auto encoding = conn->query_text("PRAGMA encoding");
  if (!encoding) return std::unexpected(encoding.error());
  if (*encoding != "UTF-8") return fail(std::string(kInvalidBackup));
  if (auto added = add_utf8_check(*conn); !added) return added;
  auto integrity = conn->query_text("PRAGMA integrity_check");
  if (!integrity) return std::unexpected(integrity.error());
  if (*integrity != "ok") return fail(std::string(kInvalidBackup));
  auto broken = conn->query_i64("SELECT count(*) FROM pragma_foreign_key_check");
  if (!broken) return std::unexpected(broken.error());
  if (*broken > 0) return fail(std::string(kBrokenReferences));
  auto unreadable = holds_unreadable_values(*conn);
  if (!unreadable) return std::unexpected(unreadable.error());
  if (*unreadable) return fail(std::string(kInvalidBackup));
  return conn->close();
}

// SQLite may make -wal and -shm files beside a write-ahead file even when it only
// reads it; the user's backup must be left as it was found.
class SidecarGuard {
 public:
  explicit SidecarGuard(const fs::path& file) {
    for (std::string_view suffix : files::kSqliteSidecarSuffixes) {
      fs::path sidecar(file.string() + std::string(suffix));
      std::error_code error;
      if (!fs::exists(sidecar, error)) absent_.push_back(std::move(sidecar));
    }
  }
  ~SidecarGuard() {
    for (const auto& sidecar : absent_) {
      std::error_code ignored;
      fs::remove(sidecar, ignored);
    }
  }

 private:
  std::vector<fs::path> absent_;
};

// Makes a checked copy at the current version what the live database is to hold: its
// runs left running are marked interrupted, and a copy whose page size differs from
// the live file's is rewritten into `refitted` with the live page size, since the
// page-by-page copy cannot change the page size of a write-ahead file. Answers the
// file to copy into the live database.
Result<fs::path> ready_for_live(const fs::path& checked_copy, std::int64_t live_page_size, const fs::path& refitted) {
  auto conn = open_connection(checked_copy, SQLITE_OPEN_READWRITE);
  if (!conn) return std::unexpected(conn.error());
  if (auto unsynced = conn->execute_batch("PRAGMA synchronous=OFF"); !unsynced) {
    return std::unexpected(unsynced.error());
  }
  if (auto marked = conn->execute("UPDATE runs SET status='interrupted' WHERE status='running'"); !marked) {
    return std::unexpected(marked.error());
  }
  auto page_size = conn->query_i64("PRAGMA page_size");
  if (!page_size) return std::unexpected(page_size.error());
  if (*page_size == live_page_size) {
    if (auto closed = conn->close(); !closed) return std::unexpected(closed.error());
    return checked_copy;
  }
  if (auto sized = conn->execute_batch("PRAGMA page_size=" + std::to_string(live_page_size)); !sized) {
    return std::unexpected(sized.error());
  }
  if (auto rewritten = conn->execute("VACUUM INTO ?1", refitted.string()); !rewritten) {
    return std::unexpected(rewritten.error());
  }
  if (auto closed = conn->close(); !closed) return std::unexpected(closed.error());
  return refitted;
}

// Replaces the live content with a copy made ready for it, after a safety copy of what
// it replaces. The copy into the live database is one write transaction and the last
// step: a failure anywhere leaves the live content as it was, and once the copy is
// done nothing is left to fail.
Result<void> replace_live_content(Database& db, const fs::path& ready_copy) {
  auto source = open_connection(ready_copy, SQLITE_OPEN_READONLY);
  if (!source) return std::unexpected(source.error());
  fs::path safety_copy =
      fs::path(db.path).replace_filename("before-restore-" + std::to_string(unix_millis()) + ".sqlite");
  if (auto saved = db.backup(safety_copy); !saved) return saved;
  return sql::online_backup(*source, db.conn);
}

}  // namespace

Result<bool> Database::is_live_file(const fs::path& candidate) const { return names_live_file(candidate, path); }

std::filesystem::path Database::temporary_notes() const { return temporary_notes_directory(path.parent_path()); }

Result<void> Database::backup(const fs::path& destination) {
  auto live = is_live_file(destination);
  if (!live) return std::unexpected(live.error());
  if (*live) return fail(std::string(kChooseDifferentLocation));

  if (auto made = files::create_dir_all(destination.parent_path()); !made) return made;
  auto folder = files::open_folder(destination.parent_path());
  if (!folder) return std::unexpected(std::move(folder.error()));
  return backup_into(folder->get(), destination.filename().native());
}

Result<void> Database::backup_into(int folder, std::string_view name) {
  const std::string temporary_id = id();
  const std::string temporary = files::with_extension(fs::path(std::string(name)), temporary_id + ".partial").native();
  // SQLite only takes a name: one its file layer opens through the folder's handle.
  const char* vfs = held::sqlite_vfs();
  if (vfs == nullptr) return fail(sqlite3_errstr(SQLITE_CANTOPEN));
  const TemporaryFileNote note = TemporaryFileNote::write(temporary_notes(), temporary_id, folder, temporary);
  // Made before SQLite opens it, so a folder that cannot take the file answers with the
  // system's reason (no permission, a read-only disk), as every other write does,
  // rather than SQLite's "unable to open database file".
  if (auto made = files::create_new_file(folder, temporary); !made) return made;
  auto written = [&]() -> Result<void> {
    if (auto copied = copy_database_into(conn, held::sqlite_name(folder, temporary), CopyDurability::Synced, vfs);
        !copied)
      return copied;
    if (::renameat(folder, temporary.c_str(), folder, std::string(name).c_str()) != 0)
      return fail(AppError::from_errno(errno));
    return {};
  }();
  if (!written) files::remove_database_file(folder, temporary);
  return written;
}

Result<void> Database::daily_backup() {
  if (path.empty() || !path.has_relative_path()) return fail("Missing database directory");
  fs::path directory = path.parent_path() / "backups";
  if (auto made = files::create_dir_all(directory); !made) return made;

  fs::path today = directory / ("daily-" + local_date() + ".sqlite");
  std::error_code error;
  if (!fs::exists(today, error)) {
    if (auto copied = backup(today); !copied) return copied;
  }

  std::vector<fs::path> dailies;
  fs::directory_iterator entries(directory, error);
  if (error) return std::unexpected(files::io_error(error));
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) break;
    if (is_daily_file(entries->path())) dailies.push_back(entries->path());
  }
  if (dailies.size() <= kDailyFilesKept) return {};
  std::sort(dailies.begin(), dailies.end());
  for (std::size_t i = 0; i + kDailyFilesKept < dailies.size(); ++i) {
    if (!fs::remove(dailies[i], error) && error) return std::unexpected(files::io_error(error));
  }
  return {};
}

Result<void> Database::restore(const fs::path& backup_file) {
  if (auto usable = files::check_database_path(backup_file); !usable) return usable;
  // A FIFO or a device would hold the request, and the database with it, until some
  // other process wrote to it.
  std::error_code error;
  const fs::file_type type = fs::status(backup_file, error).type();
  if (type != fs::file_type::regular && type != fs::file_type::not_found) return fail(std::string(kInvalidBackup));
  SidecarGuard sidecars(backup_file);
  auto source = open_connection(backup_file, SQLITE_OPEN_READONLY);
  if (!source) return std::unexpected(source.error());
  auto version = check_backup_schema(*source);
  if (!version) return std::unexpected(version.error());

  // The rows are checked on a copy, an older file is migrated on it, and what was
  // checked is what is restored, whatever becomes of the user's file meanwhile.
  fs::path staged = fs::path(path).replace_filename("restore-stage-" + id() + ".sqlite");
  fs::path refitted = fs::path(path).replace_filename("restore-stage-" + id() + ".sqlite");
  Result<void> restored = [&]() -> Result<void> {
    Result<void> copied = copy_database_into(*source, staged, CopyDurability::Scratch);
    if (auto closed = source->close(); !closed && copied) copied = closed;
    if (!copied) return copied;
    if (auto checked = check_backup_rows(staged); !checked) return checked;
    if (*version < schema::kCurrentVersion) {
      auto migrated = Database::open(staged);
      if (!migrated) return std::unexpected(migrated.error());
      if (auto mode = sql::use_rollback_journal(migrated->conn); !mode) return mode;
    }
    auto live_page_size = conn.query_i64("PRAGMA page_size");
    if (!live_page_size) return std::unexpected(live_page_size.error());
    auto ready = ready_for_live(staged, *live_page_size, refitted);
    if (!ready) return std::unexpected(ready.error());
    return replace_live_content(*this, *ready);
  }();
  files::remove_database_file(staged);
  files::remove_database_file(refitted);
  return restored;
}

}  // namespace trv::core
