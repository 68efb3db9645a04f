/*
 * Tests the thin SQLite wrapper on raw connections: single-row queries, typed column reads, error
 * texts taken from SQLite, and transactions that roll back unless committed. memory_db gives each
 * test its own in-memory table with one row holding one value of each storage class.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace trv::core::testing {
namespace {

sql::Connection memory_db() {
  auto connection = raw_connection(":memory:");
  exec(connection, "CREATE TABLE t(i INTEGER, r REAL, s TEXT, b BLOB, n TEXT);"
                   "INSERT INTO t VALUES(7, 2.5, '7', x'0102', NULL);");
  return connection;
}

TEST(SqliteLayer, SingleRowQueryWithoutRowsGivesFixedText) {
  auto db = memory_db();
  // No row matches, so the single-row read fails with a fixed text instead of giving a default
  // value.
  auto value = db.query_i64("SELECT i FROM t WHERE i=?1", std::int64_t{99});
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().message, "Query returned no rows");
}

TEST(SqliteLayer, TypedReadsRefuseOtherStorageTypes) {
  auto db = memory_db();
  struct Case {
    const char* sql;
    std::string expected;
  };
  // get_i64 reads the last column and fails unless it holds an integer; the message names the
  // storage class, the zero-based index and the column name or alias.
  const Case cases[] = {
      {"SELECT s AS revision FROM t", "Invalid column type Text at index: 0, name: revision"},
      {"SELECT i, r FROM t", "Invalid column type Real at index: 1, name: r"},
      {"SELECT n FROM t", "Invalid column type Null at index: 0, name: n"},
      {"SELECT b FROM t", "Invalid column type Blob at index: 0, name: b"},
  };
  for (const auto& c : cases) {
    auto value = db.query_row(
        c.sql, [](const sql::Statement& s) { return s.get_i64(s.column_count() - 1); });
    ASSERT_FALSE(value) << c.sql;
    EXPECT_EQ(value.error().message, c.expected) << c.sql;
  }
  auto text = db.query_row("SELECT i FROM t", [](const sql::Statement& s) { return s.get_text(0); });
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message, "Invalid column type Integer at index: 0, name: i");

  // A real column read as real accepts a stored integer; NULL reads as absent.
  auto real = db.query_row("SELECT i FROM t", [](const sql::Statement& s) { return s.get_f64(0); });
  ASSERT_TRUE(real);
  EXPECT_EQ(*real, 7.0);
  auto absent = db.query_row("SELECT n FROM t", [](const sql::Statement& s) { return s.get_optional_text(0); });
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->has_value());
}

TEST(SqliteLayer, FailingCallsCarrySqliteMessages) {
  auto db = memory_db();
  auto bad = db.execute("SELECT nope FROM t");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "no such column: nope");
  // With no connection handle, the text is built from the result code alone.
  EXPECT_EQ(sql::error_from(nullptr, SQLITE_BUSY).message, "Error code 5: database is locked");
}

TEST(SqliteLayer, TransactionRollsBackUnlessCommitted) {
  auto db = memory_db();
  {
    auto tx = sql::Transaction::begin(db);
    ASSERT_TRUE(tx);
    exec(db, "INSERT INTO t(i) VALUES(1)");
    // leaves without commit, as an early error return would
  }
  // The uncommitted insert was undone, so only the seed row remains.
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM t"), 1);
  {
    auto tx = sql::Transaction::begin(db);
    ASSERT_TRUE(tx);
    exec(db, "INSERT INTO t(i) VALUES(1)");
    ASSERT_TRUE(tx->commit());
  }
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM t"), 2);
}

TEST(SqliteLayer, FailedCommitIsRolledBack) {
  auto db = raw_connection(":memory:");
  // The deferred foreign key is checked only at commit, so the insert succeeds and the commit
  // fails.
  exec(db, "PRAGMA foreign_keys=ON; CREATE TABLE p(id PRIMARY KEY);"
           "CREATE TABLE c(p REFERENCES p(id) DEFERRABLE INITIALLY DEFERRED);");
  auto tx = sql::Transaction::begin(db);
  ASSERT_TRUE(tx);
  exec(db, "INSERT INTO c VALUES('missing')");
  auto committed = tx->commit();
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error().message, "FOREIGN KEY constraint failed");
  // After the failed commit the connection is back in autocommit mode and the insert is gone, so
  // the transaction was rolled back.
  EXPECT_TRUE(sqlite3_get_autocommit(db.handle()));
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM c"), 0);
}

}  // namespace
}  // namespace trv::core::testing
