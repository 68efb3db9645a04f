/*
 * Checks opening the database file from each starting state: a new or zero-length path, older
 * schema versions that migrate, a current file, files of another kind, and an uncreatable folder.
 * expect_current_file gives the settings every successfully opened file must end with. The tests
 * also check the before-migration safety copy and runs left running. A refused file and its folder
 * must be left exactly as found.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "test_support.hpp"

namespace trv::core::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// A fully opened file is at user_version 4, with WAL journaling, synchronous FULL and foreign keys
// enforced.
void expect_current_file(Database& db) {
  EXPECT_EQ(scalar(db.conn, "PRAGMA user_version"), 4);
  EXPECT_EQ(scalar(db.conn, "PRAGMA application_id"), 1414682200);
  EXPECT_EQ(text_scalar(db.conn, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(scalar(db.conn, "PRAGMA synchronous"), 2);
  EXPECT_EQ(scalar(db.conn, "PRAGMA foreign_keys"), 1);
}

// Missing parent folders are created. The sql IS NOT NULL filter counts only declared indexes,
// leaving out those SQLite makes itself. Because a new file passes through version 1, it also gets
// exactly one safety copy.
TEST(DatabaseOpen, NewPathCreatesFoldersSchemaAndSafetyCopy) {
  TempDir dir;
  fs::path file = dir / "a/b/trevamorix.sqlite";
  auto db = open_database(file);
  expect_current_file(db);
  EXPECT_EQ(db.path, file);
  EXPECT_EQ(scalar(db.conn, "SELECT count(*) FROM sqlite_master WHERE type='table'"), 14);
  EXPECT_EQ(scalar(db.conn, "SELECT count(*) FROM sqlite_master WHERE type='index' AND sql IS NOT NULL"), 7);

  std::vector<std::string> copies;
  for (const auto& name : names_in(file.parent_path()))
    if (name.starts_with("before-")) copies.push_back(name);
  ASSERT_THAT(copies, ElementsAre(MatchesRegex("before-migration-v1-[0-9]{13}\\.sqlite")));
  // The safety copy holds the fresh version 1 schema, in rollback-journal mode.
  fs::path copy = file.parent_path() / copies[0];
  EXPECT_EQ(journal_format(copy), 1);
  auto copy_db = raw_connection(copy, SQLITE_OPEN_READONLY);
  EXPECT_EQ(scalar(copy_db, "PRAGMA user_version"), 1);
  EXPECT_EQ(scalar(copy_db, "PRAGMA application_id"), 1414682200);
}

// An empty file is built like a new one rather than refused as not a database.
TEST(DatabaseOpen, ZeroLengthFileIsTreatedAsNew) {
  TempDir dir;
  write_file(dir / "db.sqlite", "");
  auto db = open_database(dir / "db.sqlite");
  expect_current_file(db);
}

// Each of versions 1 to 3 migrates straight to 4 with a single safety copy. The copy is named
// after the starting version and holds that version and its rows.
TEST(DatabaseOpen, OlderVersionsMigrateKeepingRows) {
  for (int version : {1, 2, 3}) {
    SCOPED_TRACE(version);
    TempDir dir;
    fs::path file = dir / "db.sqlite";
    make_fixture(file, version);
    if (version >= 2) {
      // Foreign keys are off so the confirmation row needs no matching parent rows; it must
      // survive migration.
      auto raw = raw_connection(file);
      exec(raw, "PRAGMA foreign_keys=OFF;"
                "INSERT INTO remnant_confirmations VALUES('op','run-1','p','2026-01-01T00:00:00+00:00')");
    }
    auto db = open_database(file);
    expect_current_file(db);
    EXPECT_EQ(scalar(db.conn, "SELECT count(*) FROM task_rows"), 1);
    EXPECT_EQ(scalar(db.conn, "SELECT archived FROM stock_lots WHERE id='lot-1'"), 0);
    EXPECT_EQ(scalar(db.conn, "SELECT count(*) FROM material_plans"), 0);
    EXPECT_EQ(scalar(db.conn, "SELECT count(*) FROM remnant_confirmations"), version >= 2 ? 1 : 0);

    std::vector<std::string> copies;
    for (const auto& name : names_in(dir.path()))
      if (name.starts_with("before-migration-")) copies.push_back(name);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_THAT(copies[0], MatchesRegex("before-migration-v" + std::to_string(version) + "-[0-9]{13}\\.sqlite"));
    auto copy = raw_connection(dir.path() / copies[0], SQLITE_OPEN_READONLY);
    EXPECT_EQ(scalar(copy, "PRAGMA user_version"), version);
    EXPECT_EQ(scalar(copy, "SELECT count(*) FROM task_rows"), 1);
  }
}

// The fixture's run-1 is marked interrupted with a fixed error, while the failed run-2 keeps its
// own status and error.
TEST(DatabaseOpen, RunsLeftRunningBecomeInterrupted) {
  TempDir dir;
  fs::path file = dir / "db.sqlite";
  make_fixture(file, 4);
  {
    auto raw = raw_connection(file);
    exec(raw, "INSERT INTO runs(id,task_id,revision,kind,status,input,error,created_at)"
              " VALUES('run-2','task-1',0,'1d','failed','{}','boom','2026-01-02T00:00:00+00:00')");
  }
  auto db = open_database(file);
  EXPECT_EQ(text_scalar(db.conn, "SELECT status||'|'||error FROM runs WHERE id='run-1'"),
            "interrupted|The app closed before this run finished.");
  EXPECT_EQ(text_scalar(db.conn, "SELECT status||'|'||error FROM runs WHERE id='run-2'"), "failed|boom");
  // A current file gets no safety copy.
  for (const auto& name : names_in(dir.path())) EXPECT_FALSE(name.starts_with("before-")) << name;
}

// Each kind of file is refused: a newer version, a foreign application id, another program's
// tables and non-database bytes. The file's bytes and the folder listing are compared before and
// after, so no copy or side file may remain.
TEST(DatabaseOpen, ForeignFilesAreRefusedAndLeftUntouched) {
  struct Case {
    const char* name;
    std::string expected;
    void (*make)(const fs::path&);
  };
  const Case cases[] = {
      {"newer version", "This database was created by a newer Trevamorix version.",
       [](const fs::path& f) {
         make_fixture(f, 4);
         auto raw = raw_connection(f);
         exec(raw, "PRAGMA user_version=5");
       }},
      {"foreign application id", "Unrecognized database application identifier.",
       [](const fs::path& f) {
         make_fixture(f, 2);
         auto raw = raw_connection(f);
         exec(raw, "PRAGMA application_id=42");
       }},
      {"another program's tables", "Unrecognized database; the original file has been preserved.",
       [](const fs::path& f) {
         auto raw = raw_connection(f);
         exec(raw, "CREATE TABLE notes(x)");
       }},
      {"not a database", "file is not a database",
       [](const fs::path& f) { write_file(f, std::string(4096, 'x')); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::path file = dir / "db.sqlite";
    c.make(file);
    std::string before = file_bytes(file);
    auto names_before = names_in(dir.path());
    auto db = Database::open(file);
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error().message, c.expected);
    EXPECT_EQ(file_bytes(file), before);
    EXPECT_EQ(names_in(dir.path()), names_before);
  }
}

// Adding archived in advance makes the version 4 script fail. user_version stays 3 and its index
// is absent, so the script's changes are undone together, while the safety copy taken beforehand
// is kept.
TEST(DatabaseOpen, FailedMigrationKeepsOldVersionAndSafetyCopy) {
  TempDir dir;
  fs::path file = dir / "db.sqlite";
  make_fixture(file, 3);
  {
    // A lot whose archived column already exists makes the version 4 script fail.
    auto raw = raw_connection(file);
    exec(raw, "ALTER TABLE stock_lots ADD COLUMN archived INTEGER");
  }
  auto db = Database::open(file);
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error().message, "duplicate column name: archived");
  auto raw = raw_connection(file);
  EXPECT_EQ(scalar(raw, "PRAGMA user_version"), 3);
  EXPECT_EQ(scalar(raw, "SELECT count(*) FROM sqlite_master WHERE name='stock_lots_archived_name'"), 0);
  int copies = 0;
  for (const auto& name : names_in(dir.path())) copies += name.starts_with("before-migration-v3-");
  EXPECT_EQ(copies, 1);
}

// A plain file stands where a folder is needed, so creating the folders fails and the operating
// system's error text is returned as is.
TEST(DatabaseOpen, UncreatableDirectoryGivesIoText) {
  TempDir dir;
  write_file(dir / "plain", "x");
  auto db = Database::open(dir / "plain/sub/db.sqlite");
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error().message, "Not a directory (os error 20)");
}

}  // namespace
}  // namespace trv::core::testing
