// Restores of backups that hold the program's own schema and rows in another file
// format: another text encoding is refused before anything is replaced, and other
// page sizes are the same data and restore.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <string>

#include "driver_client.hpp"
#include "driver_test_support.hpp"
#include "trv/common/clock.hpp"
#include "trv/core/schema.hpp"

namespace trv::driver::testing {
namespace {

using namespace client;

const std::string kInvalidBackup = "This is not a valid supported Trevamorix backup.";

// The text of a one-value pragma of a database file, read without changing it.
std::string pragma_of(const fs::path& file, const std::string& pragma) {
  sqlite3* raw = nullptr;
  std::string value = "<unreadable>";
  if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(raw, ("PRAGMA " + pragma).c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
      value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
  }
  sqlite3_close(raw);
  return value;
}

// A file the program's schema scripts up to `version` make, with one customer.
std::string own_file_script(int version, const std::string& customer) {
  const std::string_view scripts[] = {core::schema::kVersion1, core::schema::kVersion2, core::schema::kVersion3,
                                      core::schema::kVersion4};
  std::string sql;
  for (int v = 0; v < version; ++v) sql += scripts[v];
  return sql + "INSERT INTO entities VALUES('c-file','customer','" + customer +
         "',NULL,NULL,'{}','2026-01-01T00:00:00+00:00');";
}

class RestoreDriverTest : public ::testing::Test {
 protected:
  DriverProcess& start(const std::vector<std::string>& launcher = {}) {
    driver_.emplace(TRV_DRIVER,
                    std::map<std::string, std::optional<std::string>>{{"XDG_DATA_HOME", (home_ / "data").string()},
                                                                      {"XDG_STATE_HOME", (home_ / "state").string()}},
                    home_ / "stderr.txt", launcher);
    return *driver_;
  }
  fs::path data_dir() const { return home_ / "data" / kAppDir; }
  fs::path live() const { return data_dir() / "trevamorix.sqlite"; }

  Answer restore(DriverProcess& driver, const fs::path& file) {
    return driver.request(R"({"type":"restore","path":)" + quoted(file) + "}");
  }
  Answer save_job(DriverProcess& driver, const std::string& name) {
    return driver.request(R"({"type":"save_entity","entity":{"id":"","kind":"job","name":)" + quoted(name) +
                          R"(,"data":{},"updatedAt":""}})");
  }

  TempDir home_;
  std::optional<DriverProcess> driver_;
};

// A copy into the live database would complete and leave its connection unable to
// read its own schema: every later request would fail until a restart, which then
// opens the backup's content in the other encoding.
TEST_F(RestoreDriverTest, BackupInAnotherTextEncodingIsRefusedAndChangesNothing) {
  auto& driver = start();
  ASSERT_TRUE(save_job(driver, "Frame").ok);
  const fs::path utf16 = home_ / "utf16.sqlite";
  exec_file(utf16, "PRAGMA encoding='UTF-16le';" + own_file_script(4, "From the file"));
  ASSERT_EQ(pragma_of(utf16, "encoding"), "UTF-16le");
  const Answer dashboard = driver.request(kDashboard);
  const auto names = names_in(data_dir());

  EXPECT_EQ(restore(driver, utf16), err(kInvalidBackup));

  EXPECT_EQ(driver.request(kDashboard), dashboard);
  EXPECT_EQ(names_in(data_dir()), names);
  ASSERT_TRUE(save_job(driver, "Next").ok);
  EXPECT_EQ(member(driver.request(kDashboard), "jobs"), "2");
  EXPECT_EQ(driver.finish(), 0);

  EXPECT_EQ(pragma_of(live(), "encoding"), "UTF-8");
  auto& again = start();
  EXPECT_EQ(member(again.request(kDashboard), "jobs"), "2");
  EXPECT_EQ(again.finish(), 0);
}

// A backup re-saved with another page size holds the same data; an older one is
// migrated with its page size. Each replaces the live content, which keeps the live
// file's page size and opens again.
TEST_F(RestoreDriverTest, BackupWithAnotherPageSizeRestores) {
  auto& driver = start();
  // Longer than the smallest page, so the copies hold overflow pages.
  const std::string long_name(3000, 'n');
  ASSERT_TRUE(save_job(driver, long_name).ok);
  const fs::path saved = home_ / "saved.sqlite";
  ASSERT_EQ(driver.request(R"({"type":"backup","path":)" + quoted(saved) + "}"), ok("null"));
  const Answer dashboard_saved = driver.request(kDashboard);
  const std::string live_page_size = pragma_of(live(), "page_size");

  struct Case {
    const char* page_size;
    bool older_version;
  };
  const Case cases[] = {{"1024", false}, {"8192", false}, {"65536", false}, {"8192", true}};
  for (const auto& [page_size, older_version] : cases) {
    const std::string label = std::string(page_size) + (older_version ? " version 3" : "");
    const fs::path file = home_ / ("page-" + label + ".sqlite");
    if (older_version) {
      exec_file(file, std::string("PRAGMA page_size=") + page_size + ";" + own_file_script(3, long_name));
    } else {
      fs::copy_file(saved, file);
      exec_file(file, std::string("PRAGMA page_size=") + page_size + "; VACUUM;");
    }
    ASSERT_EQ(pragma_of(file, "page_size"), page_size) << label;
    ASSERT_TRUE(save_job(driver, "Later").ok) << label;

    EXPECT_EQ(restore(driver, file), ok("null")) << label;
    if (older_version) {
      EXPECT_TRUE(member(driver.request(R"({"type":"entity","entityId":"c-file"})"), "name") == long_name);
      EXPECT_EQ(member(driver.request(kDashboard), "jobs"), "0") << label;
    } else {
      EXPECT_EQ(driver.request(kDashboard), dashboard_saved) << label;
    }
    EXPECT_TRUE(save_job(driver, "After").ok) << label;
    EXPECT_EQ(pragma_of(live(), "page_size"), live_page_size) << label;
  }
  for (const std::string& name : names_in(data_dir())) EXPECT_FALSE(name.starts_with("restore-stage-")) << name;
  const Answer dashboard_last = driver.request(kDashboard);
  EXPECT_EQ(driver.finish(), 0);

  auto& again = start();
  EXPECT_EQ(again.request(kDashboard), dashboard_last);
  EXPECT_EQ(again.finish(), 0);
  EXPECT_EQ(pragma_of(live(), "integrity_check"), "ok");
}

// Without /proc (a private mount namespace, a container or a sandbox that has none)
// the backups go on: the start's daily backup, a backup to a folder of the user's,
// and a restore with its safety copy all reach their files through the folders'
// handles.
TEST_F(RestoreDriverTest, BackupsAndRestoresWorkWithoutProc) {
  if (auto reason = launcher_unavailable(kWithoutProc, {"/bin/sh", "-c", "test ! -e /proc/self"}))
    GTEST_SKIP() << "cannot make a mount namespace without /proc here: " << *reason;
  auto& driver = start(kWithoutProc);
  EXPECT_EQ(member(driver.request(R"({"type":"info"})"), "backupError"), "null");
  EXPECT_TRUE(fs::is_regular_file(data_dir() / "backups" / ("daily-" + local_date() + ".sqlite")));
  ASSERT_TRUE(save_job(driver, "Kept").ok);
  const fs::path copy = home_ / "copies/backup.sqlite";
  EXPECT_EQ(driver.request(R"({"type":"backup","path":)" + quoted(copy) + "}"), ok("null"));
  ASSERT_TRUE(save_job(driver, "Later").ok);

  EXPECT_EQ(restore(driver, copy), ok("null"));
  EXPECT_EQ(member(driver.request(kDashboard), "jobs"), "1");
  bool safety_copy = false;
  for (const std::string& name : names_in(data_dir())) safety_copy = safety_copy || name.starts_with("before-restore-");
  EXPECT_TRUE(safety_copy);
  EXPECT_EQ(names_in(copy.parent_path()), std::set<std::string>{"backup.sqlite"});
  EXPECT_EQ(driver.finish(), 0);
  EXPECT_EQ(pragma_of(copy, "integrity_check"), "ok");
}

}  // namespace
}  // namespace trv::driver::testing
