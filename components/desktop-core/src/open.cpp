/*
 * Opens the application's SQLite database and brings it to the current schema. Database::open
 * creates the folder, opens a connection with a busy timeout and turns on foreign keys. It then
 * refuses files from a newer version or with foreign tables, creates the schema in an empty file,
 * checks the application id, and migrates older versions after a safety copy. Finally it switches
 * to WAL with full sync and marks runs left as 'running' as interrupted. copy_database_into makes
 * a standalone copy of an open database through an online backup.
 */
#include <string>

#include "copies.hpp"
#include "files.hpp"
#include "trv/common/clock.hpp"
#include "trv/core/db.hpp"
#include "trv/core/schema.hpp"

namespace trv::core {

namespace fs = std::filesystem;

// Every connection gets the busy timeout, so a briefly locked file is retried instead of failing
// at once.
Result<sql::Connection> open_connection(const fs::path& file, int flags, const char* vfs) {
  auto connection = sql::Connection::open(file.string(), flags, vfs);
  if (!connection) return std::unexpected(connection.error());
  if (auto timeout = connection->set_busy_timeout(kBusyTimeoutMs); !timeout) return std::unexpected(timeout.error());
  return connection;
}

Result<void> copy_database_into(sql::Connection& source, const fs::path& target, CopyDurability durability,
                                const char* vfs) {
  auto copy = open_connection(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs);
  if (!copy) return std::unexpected(copy.error());
  // A scratch copy skips syncing while it is written.
  if (durability == CopyDurability::Scratch) {
    if (auto unsynced = copy->execute_batch("PRAGMA synchronous=OFF"); !unsynced) return unsynced;
  }
  if (auto copied = sql::online_backup(source, *copy); !copied) return copied;
  // The copy's journal mode is set only after the backup has filled it.
  if (auto mode = sql::use_rollback_journal(*copy); !mode) return mode;
  // The close result is returned, so a copy whose close fails also counts as failed.
  return copy->close();
}

namespace {

// The first schema is written inside one transaction and is kept only when the whole batch
// succeeds.
Result<void> create_schema(sql::Connection& conn) {
  auto transaction = sql::Transaction::begin(conn);
  if (!transaction) return std::unexpected(transaction.error());
  if (auto created = conn.execute_batch(schema::kVersion1); !created) return created;
  return transaction->commit();
}

// Brings a file at version 1, 2 or 3 to the current version in one transaction,
// after a safety copy beside it that keeps the old content.
Result<void> migrate(sql::Connection& conn, const fs::path& path, std::int64_t version) {
  // Names the copy after the old version and the current time; for version 2 at millisecond 123 it
  // is "before-migration-v2-123.sqlite".
  std::string copy_name =
      "before-migration-v" + std::to_string(version) + "-" + std::to_string(unix_millis()) + ".sqlite";
  // replace_filename keeps the database's own folder, so the copy sits beside it.
  fs::path safety_copy = fs::path(path).replace_filename(copy_name);
  // The copy is made before the transaction begins, so a failed migration still leaves the old
  // content on disk.
  if (auto copied = copy_database_into(conn, safety_copy); !copied) return copied;

  auto transaction = sql::Transaction::begin(conn);
  if (!transaction) return std::unexpected(transaction.error());
  // Steps run in order from the file's version. Version 1 runs kVersion2, kVersion3 and kVersion4,
  // while version 3 runs only kVersion4, which every migration applies.
  if (version < 2) {
    if (auto ran = conn.execute_batch(schema::kVersion2); !ran) return ran;
  }
  if (version < 3) {
    if (auto ran = conn.execute_batch(schema::kVersion3); !ran) return ran;
  }
  if (auto ran = conn.execute_batch(schema::kVersion4); !ran) return ran;
  return transaction->commit();
}

}  // namespace

Result<Database> Database::open(const fs::path& path) {
  if (auto made = files::create_dir_all(path.parent_path()); !made) return std::unexpected(made.error());

  auto conn = open_connection(
      path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  if (!conn) return std::unexpected(conn.error());
  // Foreign key enforcement is set for each connection in SQLite, so it is turned on here for
  // every open.
  if (auto keys = conn->execute_batch("PRAGMA foreign_keys=ON"); !keys) return std::unexpected(keys.error());

  auto version = conn->query_i64("PRAGMA user_version");
  if (!version) return std::unexpected(version.error());
  // A version above the current one is refused before anything is written to the file.
  if (*version > schema::kCurrentVersion) return fail("This database was created by a newer Trevamorix version.");
  if (*version == 0) {
    // Version 0 with no tables means a new, empty file. Version 0 with any table is a database of
    // some other kind, and it is refused without being changed.
    auto tables = conn->query_i64("SELECT count(*) FROM sqlite_master WHERE type='table'");
    if (!tables) return std::unexpected(tables.error());
    if (*tables > 0) return fail("Unrecognized database; the original file has been preserved.");
    if (auto created = create_schema(*conn); !created) return std::unexpected(created.error());
  }

  // The application id is read only after create_schema, so a newly created file is checked
  // against its just-written schema as well.
  auto application = conn->query_i64("PRAGMA application_id");
  if (!application) return std::unexpected(application.error());
  if (*application != schema::kApplicationId) return fail("Unrecognized database application identifier.");

  // The version is read again because create_schema may have changed it from 0.
  version = conn->query_i64("PRAGMA user_version");
  if (!version) return std::unexpected(version.error());
  if (*version < schema::kCurrentVersion) {
    if (auto migrated = migrate(*conn, path, *version); !migrated) return std::unexpected(migrated.error());
  }

  // WAL is set only after any migration, so the safety copy and the migration both run in the
  // file's earlier journal mode.
  if (auto mode = conn->query_text("PRAGMA journal_mode=WAL"); !mode) return std::unexpected(mode.error());
  if (auto sync = conn->execute_batch("PRAGMA synchronous=FULL"); !sync) return std::unexpected(sync.error());
  // Any run still marked running when the database opens is closed as interrupted, with a fixed
  // error text.
  if (auto marked = conn->execute(
          "UPDATE runs SET status='interrupted',error='The app closed before this run finished.' "
          "WHERE status='running'");
      !marked) {
    return std::unexpected(marked.error());
  }
  return Database{std::move(*conn), path};
}

}  // namespace trv::core
