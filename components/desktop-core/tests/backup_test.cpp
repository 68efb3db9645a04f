/*
 * Exercises the database's backup, daily backup and restore against real files in temporary
 * directories. Most tests open a live database holding one customer and one setting, act on it,
 * then compare `fingerprint` and directory listings before and after. A refusal or failure must
 * therefore leave both the content and the files untouched. Failed copies are forced on a database
 * padded by `grow`, either with a 64 KiB tmpfs mounted in a private mount namespace or with a
 * lowered file-size limit. Restore cases build version 1 to 4 fixtures with `make_fixture` and
 * reshape them through a raw connection, one case per refused shape.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <regex>

#include "files.hpp"
#include "test_support.hpp"
#include "trv/common/clock.hpp"

namespace trv::core::testing {
namespace {

using ::testing::MatchesRegex;

// The message the restore tests expect once SQLite has opened the file but the schema, values or
// references in it are refused.
constexpr const char* kInvalidBackup = "This is not a valid supported Trevamorix backup.";

// A live database with content of its own, distinct from the fixtures.
Database live_database(const fs::path& file) {
  auto db = open_database(file);
  // One entity and one setting make `fingerprint` read "ok 1 0 0 0 0 1", while the fixtures the
  // restore tests expect give "ok 1 1 1 1 1 0". The string therefore shows whose content a
  // connection holds.
  exec(db.conn, "INSERT INTO entities VALUES('c-1','customer','Live',NULL,NULL,'{}','2026-02-01T00:00:00+00:00');"
                "INSERT INTO settings VALUES('k','1');");
  return db;
}

std::string fingerprint(sql::Connection& conn) {
  // The integrity check yields "ok" on a sound file. Each table's row count follows after a space
  // in the fixed order below, e.g. "ok 1 0 0 0 0 1".
  std::string text = text_scalar(conn, "PRAGMA integrity_check");
  for (const char* table : {"entities", "tasks", "task_rows", "runs", "stock_lots", "settings"}) {
    text += " " + std::to_string(scalar(conn, std::string("SELECT count(*) FROM ") + table));
  }
  return text;
}

std::vector<std::string> names_matching(const fs::path& dir, const std::string& pattern) {
  std::vector<std::string> out;
  // `regex_match` must match the whole name, so callers add their own wildcards, as in
  // ".*partial.*".
  std::regex re(pattern);
  for (const auto& name : names_in(dir))
    if (std::regex_match(name, re)) out.push_back(name);
  return out;
}

TEST(Backup, TemporaryNameReplacesTheExtension) {
  struct Case {
    const char* destination;
    const char* expected;
  };
  // The cases show that only the last extension is replaced ("a.tar.gz" keeps ".tar") and that one
  // is added where there is none. A name made only of a leading dot and a word counts as having no
  // extension, as `std::filesystem` treats it.
  const Case cases[] = {{"d/backup.sqlite", "d/backup.U.partial"},
                        {"d/backup", "d/backup.U.partial"},
                        {"d/a.tar.gz", "d/a.tar.U.partial"},
                        {"d/.hidden", "d/.hidden.U.partial"}};
  for (const auto& c : cases) EXPECT_EQ(files::with_extension(c.destination, "U.partial"), fs::path(c.expected));
}

TEST(Backup, RefusesTheLiveFileAndItsJournals) {
  TempDir dir;
  fs::path file = dir / "db.sqlite";
  auto db = live_database(file);
  fs::create_symlink(file, dir / "link.sqlite");
  fs::create_symlink(fs::path(file.string() + "-wal"), dir / "wal-link");
  auto before = names_in(dir.path());
  // The destinations reach the live file or its -wal, -shm and -journal names directly, through a
  // "." segment and through symlinks. Each must be refused with the same message.
  const fs::path destinations[] = {file,
                                   dir.path() / "." / "db.sqlite",
                                   dir / "link.sqlite",
                                   fs::path(file.string() + "-wal"),
                                   fs::path(file.string() + "-shm"),
                                   fs::path(file.string() + "-journal"),
                                   dir / "wal-link"};
  for (const auto& destination : destinations) {
    auto result = db.backup(destination);
    ASSERT_FALSE(result) << destination;
    EXPECT_EQ(result.error().message, "Choose a different backup location.") << destination;
  }
  // Nothing was created, not even a temporary file, and the live content is as `live_database`
  // left it.
  EXPECT_EQ(names_in(dir.path()), before);
  EXPECT_EQ(fingerprint(db.conn), "ok 1 0 0 0 0 1");
}

TEST(Backup, WritesACompleteRollbackJournalCopyOverTheDestination) {
  TempDir dir;
  auto db = live_database(dir / "db.sqlite");
  fs::path destination = dir / "out/nested/copy.sqlite";
  // The first backup also creates the missing nested directories.
  ASSERT_TRUE(db.backup(destination));
  write_file(destination, "old content");
  // The second backup goes over a file of unrelated bytes, so an existing destination is replaced,
  // not refused.
  ASSERT_TRUE(db.backup(destination));
  // Only the copy is left, so no temporary file stays beside it.
  EXPECT_EQ(names_in(destination.parent_path()), std::set<std::string>{"copy.sqlite"});
  // The restore test below shows a WAL file reporting 2, so 1 here means the copy is in
  // rollback-journal format.
  EXPECT_EQ(journal_format(destination), 1);
  auto copy = raw_connection(destination, SQLITE_OPEN_READONLY);
  EXPECT_EQ(fingerprint(copy), "ok 1 0 0 0 0 1");
  EXPECT_EQ(scalar(copy, "PRAGMA user_version"), 4);
  EXPECT_EQ(scalar(copy, "PRAGMA application_id"), 1414682200);
}

// Large enough that a copy cannot fit into the small spaces the tests leave.
void grow(Database& db) {
  // Inserts 400 settings whose values are 1000 random bytes hex-encoded into 2000 characters and
  // quoted, roughly 800 KB in all. That is far beyond the 64 KiB the failure tests allow.
  exec(db.conn, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<400)"
                " INSERT INTO settings SELECT 'pad'||i, '\"'||hex(randomblob(1000))||'\"' FROM n");
}

void expect_failed_copy_left_no_trace(const fs::path& destination, const Result<void>& result) {
  ASSERT_FALSE(result);
  // Either SQLite error is accepted, because a full tmpfs and an exceeded file-size limit surface
  // differently.
  EXPECT_THAT(result.error().message, MatchesRegex("database or disk is full|disk I/O error"));
  // No file with "partial" in its name may survive the failure in the destination's directory.
  EXPECT_TRUE(names_matching(destination.parent_path(), ".*partial.*").empty());
  // The old backup keeps its bytes, so the copy is written under another name and only takes the
  // destination's place once complete.
  EXPECT_EQ(file_bytes(destination), "previous backup");
}

TEST(Backup, FullFileSystemLeavesNoPartialFileAndKeepsTheDestination) {
  TempDir dir;
  auto db = live_database(dir / "db.sqlite");
  grow(db);
  fs::path mount_point = dir / "small";
  fs::create_directory(mount_point);
  // `unshare(CLONE_NEWNS)` gives the process its own mount namespace, and remounting "/"
  // recursively private keeps the tmpfs from propagating outside it. Without the needed privilege
  // one of the calls fails and the test is skipped.
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
  }
  // Unmounting in a destructor releases the mount even when an assertion returns early; MNT_DETACH
  // detaches it even if files there are still open.
  struct Unmount {
    fs::path at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{mount_point};
  fs::path destination = mount_point / "backup.sqlite";
  write_file(destination, "previous backup");
  expect_failed_copy_left_no_trace(destination, db.backup(destination));
}

TEST(Backup, FileSizeLimitFailsTheCopyCleanly) {
  TempDir dir;
  auto db = live_database(dir / "db.sqlite");
  grow(db);
  fs::path destination = dir / "out/backup.sqlite";
  fs::create_directory(dir / "out");
  write_file(destination, "previous backup");
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Writing past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. Ignoring it turns
  // the overflow into a failing write that SQLite reports.
  auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, so the saved limits can be put back without privilege.
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto result = db.backup(destination);
  // The limit and handler are restored before any check runs, so a failing assertion cannot leave
  // the test process limited.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous_handler);
  expect_failed_copy_left_no_trace(destination, result);
}

TEST(DailyBackup, KeepsTheNewestSevenAndTouchesNothingElse) {
  TempDir dir;
  auto db = live_database(dir / "db.sqlite");
  ASSERT_TRUE(db.daily_backup());
  fs::path backups = dir / "backups";
  // `daily_backup` names its file by the local date and puts it in a "backups" directory beside
  // the database.
  std::string today = "daily-" + local_date() + ".sqlite";
  ASSERT_EQ(names_in(backups), std::set<std::string>{today});
  std::string today_bytes = file_bytes(backups / today);

  // These eight older dated files plus today's make nine. Keeping seven drops 2020-01-01 and
  // 2020-01-02, as the expected set below shows.
  for (int day = 1; day <= 8; ++day) write_file(backups / ("daily-2020-01-0" + std::to_string(day) + ".sqlite"), "x");
  // Names without the exact daily date form must be left alone, even one that starts with a dated
  // name.
  write_file(backups / "daily-notes.txt", "notes");
  write_file(backups / "daily-2026-01-01.sqlite.bak", "bak");
  exec(db.conn, "INSERT INTO settings VALUES('later','2')");  // a rewrite would show it

  // Runs twice to show that pruning is repeatable and that today's existing file is kept as is.
  // Its bytes still match although the database changed after the first copy.
  for (int call = 0; call < 2; ++call) {
    ASSERT_TRUE(db.daily_backup());
    std::set<std::string> expected{today, "daily-notes.txt", "daily-2026-01-01.sqlite.bak"};
    for (int day = 3; day <= 8; ++day) expected.insert("daily-2020-01-0" + std::to_string(day) + ".sqlite");
    EXPECT_EQ(names_in(backups), expected);
    EXPECT_EQ(file_bytes(backups / today), today_bytes);
  }
}

TEST(DailyBackup, PathWithoutDirectoryIsRefused) {
  // "/" has no parent directory name, so the call is refused with this message before any backup
  // directory could be made.
  Database db{sql::Connection(), fs::path("/")};
  auto result = db.daily_backup();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Missing database directory");
}

// Each case pairs a name for the trace and the expected error with a function that writes the
// candidate file at the given path.
struct RefusedBackup {
  const char* name;
  std::string expected;
  void (*make)(const fs::path&);
};

// Builds a fixture of the given schema version and then runs `sql` on it through a plain
// connection, outside the checks `Database` applies.
void with_raw(const fs::path& file, int version, const char* sql) {
  make_fixture(file, version);
  auto raw = raw_connection(file);
  exec(raw, sql);
}

TEST(Restore, RefusedFilesLeaveTheLiveDatabaseUnchanged) {
  // The first two cases fail inside SQLite with its own messages. Missing tables and columns
  // surface as SQLite query errors, broken references have their own message, and every other case
  // is refused with `kInvalidBackup`.
  const RefusedBackup cases[] = {
      {"missing file", "unable to open database file", [](const fs::path&) {}},
      {"text file", "file is not a database", [](const fs::path& f) { write_file(f, std::string(2048, 't')); }},
      {"version 0", kInvalidBackup, [](const fs::path& f) { with_raw(f, 4, "PRAGMA user_version=0"); }},
      {"version 5", kInvalidBackup, [](const fs::path& f) { with_raw(f, 4, "PRAGMA user_version=5"); }},
      {"foreign application", kInvalidBackup, [](const fs::path& f) { with_raw(f, 4, "PRAGMA application_id=7"); }},
      {"damaged index", kInvalidBackup,
       [](const fs::path& f) {
         // Rewrites the stored text of an existing index without rebuilding it, so the index's
         // contents no longer agree with its declared columns.
         with_raw(f, 4,
                  "PRAGMA writable_schema=ON;"
                  "UPDATE sqlite_master SET sql='CREATE INDEX entities_kind ON entities(name,updated_at)'"
                  " WHERE name='entities_kind';");
       }},
      {"missing table", "no such table: unplaced", [](const fs::path& f) { with_raw(f, 4, "DROP TABLE unplaced"); }},
      {"missing plan column", "no such column: payload",
       [](const fs::path& f) { with_raw(f, 4, "ALTER TABLE material_plans DROP COLUMN payload"); }},
      {"missing archived column", "no such column: archived",
       [](const fs::path& f) { with_raw(f, 3, "PRAGMA user_version=4"); }},
      // Objects the program never makes would move into the live database with the copy.
      {"planted trigger", kInvalidBackup,
       [](const fs::path& f) {
         with_raw(f, 4, "CREATE TRIGGER t AFTER INSERT ON entities BEGIN UPDATE entities SET name='x'; END");
       }},
      {"planted trigger in an older file", kInvalidBackup,
       [](const fs::path& f) { with_raw(f, 2, "CREATE TRIGGER t AFTER DELETE ON tasks BEGIN SELECT 1; END"); }},
      {"extra view", kInvalidBackup, [](const fs::path& f) { with_raw(f, 4, "CREATE VIEW v AS SELECT 1"); }},
      {"extra index", kInvalidBackup, [](const fs::path& f) { with_raw(f, 4, "CREATE INDEX i ON tasks(name)"); }},
      {"extra table", kInvalidBackup, [](const fs::path& f) { with_raw(f, 4, "CREATE TABLE notes(x)"); }},
      {"a later version's table", kInvalidBackup,
       [](const fs::path& f) {
         // A table that the case name places in a later version, planted in a version-2 file, is
         // refused even though its columns look right.
         with_raw(f, 2, "CREATE TABLE material_plans(id,job_id,task_id,name,created_at,payload)");
       }},
      // The program's own objects made anew under their own names.
      {"settings refusing every row", kInvalidBackup,
       [](const fs::path& f) {
         // CHECK(0) would reject every row, yet only the schema text differs from the program's,
         // and that difference is what refuses it.
         with_raw(f, 4,
                  "DROP TABLE settings;"
                  "CREATE TABLE settings(key TEXT PRIMARY KEY,value TEXT NOT NULL CHECK(0))");
       }},
      {"unique index in place of material_plans_job", kInvalidBackup,
       [](const fs::path& f) {
         with_raw(f, 4,
                  "DROP INDEX material_plans_job; CREATE UNIQUE INDEX material_plans_job ON material_plans(job_id)");
       }},
      {"a column more", kInvalidBackup, [](const fs::path& f) { with_raw(f, 4, "ALTER TABLE tasks ADD COLUMN note"); }},
      {"an older file's table redefined", kInvalidBackup,
       [](const fs::path& f) {
         // A version-1 settings table without NOT NULL on its value, so a redefinition is caught
         // in older files too.
         with_raw(f, 1, "DROP TABLE settings; CREATE TABLE settings(key TEXT PRIMARY KEY,value TEXT)");
       }},
      {"a missing index", kInvalidBackup, [](const fs::path& f) { with_raw(f, 4, "DROP INDEX task_rows_page"); }},
      {"a missing row table", kInvalidBackup, [](const fs::path& f) { with_raw(f, 3, "DROP TABLE task_rows"); }},
      {"broken references", "Backup contains broken record references.",
       [](const fs::path& f) { with_raw(f, 2, "INSERT INTO task_rows VALUES('r','no-task','parts',0,'{}')"); }},
      // Rows that break a constraint SQLite was told to ignore, or hold a value of a
      // class the program cannot read in its column.
      {"a record of no known kind", kInvalidBackup,
       [](const fs::path& f) { with_raw(f, 4, "PRAGMA ignore_check_constraints=ON;UPDATE entities SET kind='evil'"); }},
      {"a lot of no length in an older file", kInvalidBackup,
       [](const fs::path& f) { with_raw(f, 2, "PRAGMA ignore_check_constraints=ON; UPDATE stock_lots SET length=0"); }},
      {"a text revision", kInvalidBackup, [](const fs::path& f) { with_raw(f, 4, "UPDATE tasks SET revision='abc'"); }},
      {"a fractional position", kInvalidBackup,
       [](const fs::path& f) { with_raw(f, 1, "UPDATE task_rows SET position=0.5"); }},
      {"a text length", kInvalidBackup,
       [](const fs::path& f) { with_raw(f, 4, "UPDATE stock_lots SET length='long'"); }},
      {"a blob name", kInvalidBackup, [](const fs::path& f) { with_raw(f, 4, "UPDATE entities SET name=x'4142'"); }},
      {"a setting without key", kInvalidBackup,
       [](const fs::path& f) { with_raw(f, 4, "INSERT INTO settings VALUES(NULL,'1')"); }},
  };
  TempDir dir;
  auto db = live_database(dir / "live/db.sqlite");
  const std::string live_before = fingerprint(db.conn);
  const auto live_names = names_in(dir / "live");
  // Each case gets its own directory, so the listing before covers only that backup. The restore
  // must leave no -wal, -shm or temporary files beside it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path backup_dir = dir / c.name;
    fs::create_directory(backup_dir);
    fs::path file = backup_dir / "backup.sqlite";
    c.make(file);
    auto names_before = names_in(backup_dir);
    auto result = db.restore(file);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, c.expected);
    // However far a refused restore got, the live content matches the snapshot taken before the
    // loop.
    EXPECT_EQ(fingerprint(db.conn), live_before);
    EXPECT_EQ(names_in(backup_dir), names_before);
  }
  EXPECT_EQ(names_in(dir / "live"), live_names);
}

TEST(Restore, CurrentBackupReplacesContentAfterASafetyCopy) {
  TempDir dir;
  auto db = live_database(dir / "live/db.sqlite");
  auto live_names = names_in(dir / "live");
  fs::path backup = dir / "saved/backup.sqlite";
  fs::create_directory(dir / "saved");
  make_fixture(backup, 4);
  ASSERT_TRUE(db.restore(backup));

  // The fixture's one row in each of the first five tables and no settings have replaced the live
  // customer and setting.
  EXPECT_EQ(fingerprint(db.conn), "ok 1 1 1 1 1 0");
  EXPECT_EQ(scalar(db.conn, "PRAGMA user_version"), 4);
  // A current-version fixture keeps its run's missing error text, unlike the migrated version-2
  // file below.
  EXPECT_EQ(text_scalar(db.conn, "SELECT status||'|'||coalesce(error,'none') FROM runs"), "interrupted|none");
  // Foreign-key enforcement is on again after the restore.
  EXPECT_EQ(scalar(db.conn, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(names_in(dir / "saved"), std::set<std::string>{"backup.sqlite"});

  // The safety copy is named "before-restore-" plus 13 digits and holds the content from before
  // the restore.
  auto safety = names_matching(dir / "live", "before-restore-[0-9]{13}\\.sqlite");
  ASSERT_EQ(safety.size(), 1u);
  auto previous = raw_connection(dir / "live" / safety[0], SQLITE_OPEN_READONLY);
  EXPECT_EQ(fingerprint(previous), "ok 1 0 0 0 0 1");
  // Closes the copy's connection before the directory is listed, so no open-connection files are
  // counted.
  previous.close().value();
  live_names.insert(safety[0]);
  // The safety copy's note, gone with its temporary file.
  live_names.insert("temporary-files");
  EXPECT_TRUE(names_in(dir / "live/temporary-files").empty());
  EXPECT_EQ(names_in(dir / "live"), live_names);
}

// The restore migrates an older backup while leaving the chosen file itself unchanged.
TEST(Restore, OlderBackupIsMigratedOnAStagedCopy) {
  TempDir dir;
  auto db = live_database(dir / "live/db.sqlite");
  fs::path backup = dir / "saved/backup.sqlite";
  fs::create_directory(dir / "saved");
  make_fixture(backup, 2);
  ASSERT_TRUE(db.restore(backup));

  EXPECT_EQ(scalar(db.conn, "PRAGMA user_version"), 4);
  // The migration adds the archived column with 0 for the existing lot and gives the interrupted
  // run an error text.
  EXPECT_EQ(scalar(db.conn, "SELECT archived FROM stock_lots"), 0);
  EXPECT_EQ(text_scalar(db.conn, "SELECT status||'|'||error FROM runs"),
            "interrupted|The app closed before this run finished.");
  EXPECT_EQ(names_in(dir / "saved"), std::set<std::string>{"backup.sqlite"});
  auto live_names = names_in(dir / "live");
  // Besides the restore's safety copy, the migration keeps its own copy named after the version it
  // started from.
  EXPECT_EQ(names_matching(dir / "live", "before-migration-v2-[0-9]{13}\\.sqlite").size(), 1u);
  EXPECT_EQ(names_matching(dir / "live", "before-restore-[0-9]{13}\\.sqlite").size(), 1u);
  // The database with its -wal and -shm, its own first safety copy, the two new ones
  // and the folder of notes of temporary files.
  EXPECT_EQ(live_names.size(), 7u);
  EXPECT_TRUE(names_in(dir / "live/temporary-files").empty());
  // Every safety copy is in rollback-journal format.
  for (const auto& name : live_names) {
    if (name.starts_with("before-")) {
      EXPECT_EQ(journal_format(dir / "live" / name), 1) << name;
    }
  }
}

TEST(Restore, EverySchemaVersionOfTheProgramRestores) {
  TempDir dir;
  auto db = live_database(dir / "live/db.sqlite");
  fs::create_directory(dir / "saved");
  // Each version is restored over the content the previous one left, and must still end with the
  // fixture's counts.
  for (int version = 1; version <= 4; ++version) {
    fs::path backup = dir / "saved" / ("v" + std::to_string(version) + ".sqlite");
    make_fixture(backup, version);
    ASSERT_TRUE(db.restore(backup)) << version;
    EXPECT_EQ(fingerprint(db.conn), "ok 1 1 1 1 1 0") << version;
  }
}

// Only white space tells these apart from the program's own text: they are its own.
TEST(Restore, TheSchemaTextIsComparedWithItsWhiteSpaceNormalized) {
  TempDir dir;
  auto db = live_database(dir / "live/db.sqlite");
  fs::create_directory(dir / "saved");
  // For a version-2 and a version-4 file alike, tabs, CR LF, blank lines and doubled spaces in the
  // settings table's text must not cause a refusal.
  for (int version : {2, 4}) {
    fs::path backup = dir / "saved" / ("v" + std::to_string(version) + ".sqlite");
    with_raw(backup, version,
             "DROP TABLE settings; CREATE TABLE settings(\t\tkey TEXT PRIMARY KEY,\r\n value  TEXT NOT NULL\n\n)");
    ASSERT_TRUE(db.restore(backup)) << version;
    EXPECT_EQ(fingerprint(db.conn), "ok 1 1 1 1 1 0") << version;
  }
}

// Each readable class where a column takes it: NULLs where a column may be NULL, an
// integer in a REAL column, an empty attachment.
TEST(Restore, RowsOfEveryReadableClassRestore) {
  TempDir dir;
  auto db = live_database(dir / "live/db.sqlite");
  fs::create_directory(dir / "saved");
  fs::path backup = dir / "saved/backup.sqlite";
  with_raw(backup, 4,
           "INSERT INTO attachments VALUES('a-1','task-1','empty.csv',x'','{}');"
           "INSERT INTO stock_lots VALUES('lot-2','Sheet','2d','steel','','',3,2500,1250,1,NULL,'B2',"
           "'{\"points\":[]}',1,NULL,0);"
           "UPDATE runs SET error=NULL;");
  auto raw = raw_connection(backup, SQLITE_OPEN_READONLY);
  // The read-only check confirms before the restore that the column classes are the intended ones:
  // a number stored as REAL and two NULLs.
  ASSERT_EQ(text_scalar(raw, "SELECT typeof(thickness)||typeof(cost)||typeof(source) FROM stock_lots WHERE id='lot-2'"),
            "realnullnull");
  raw.close().value();
  ASSERT_TRUE(db.restore(backup));
  EXPECT_EQ(scalar(db.conn, "SELECT count(*) FROM stock_lots"), 2);
  // An empty blob restores with length 0.
  EXPECT_EQ(scalar(db.conn, "SELECT length(content) FROM attachments"), 0);
}

TEST(Restore, TheDailyBackupRestores) {
  TempDir dir;
  auto db = live_database(dir / "live/db.sqlite");
  ASSERT_TRUE(db.daily_backup());
  exec(db.conn, "DELETE FROM settings");
  // Restores from the file the earlier daily backup wrote, which brings back the setting deleted
  // just before.
  ASSERT_TRUE(db.restore(dir / "live/backups" / ("daily-" + local_date() + ".sqlite")));
  EXPECT_EQ(fingerprint(db.conn), "ok 1 0 0 0 0 1");
}

TEST(Restore, WriteAheadBackupLeavesNoFilesBesideIt) {
  TempDir dir;
  auto db = live_database(dir / "live/db.sqlite");
  fs::path backup = dir / "saved/backup.sqlite";
  fs::create_directory(dir / "saved");
  make_fixture(backup, 4);
  {
    // The raw connection closes at the end of the block, leaving the file on disk in WAL mode.
    auto raw = raw_connection(backup);
    exec(raw, "PRAGMA journal_mode=WAL");
  }
  ASSERT_EQ(journal_format(backup), 2);
  ASSERT_TRUE(db.restore(backup));
  // Reading a WAL-mode backup must not leave -wal or -shm files in the saved directory.
  EXPECT_EQ(names_in(dir / "saved"), std::set<std::string>{"backup.sqlite"});
  EXPECT_EQ(fingerprint(db.conn), "ok 1 1 1 1 1 0");
}

}  // namespace
}  // namespace trv::core::testing
