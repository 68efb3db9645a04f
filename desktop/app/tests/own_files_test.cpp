#include "trv/app/own_files.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace trv::app::testing {
namespace {

// Which names in the data directory and its backups directory are the program's, and
// which stay the user's, also where those directories do not exist yet.
TEST(OwnFiles, NamesThatAreTheProgramsAndNamesThatAreNot) {
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  struct Case {
    std::string path;  // below the temporary directory; "data" is the data directory
    bool own;
  };
  const Case cases[] = {
      {"data/trevamorix.sqlite", true},
      {"data/trevamorix.sqlite-journal", true},
      {"data/trevamorix.lock", true},
      {"data/runs", true},
      {"data/runs/" + id + "/input.json", true},
      {"data/webview/IndexedDB/db.sqlite3", true},
      {"data/backups", true},
      {"data/temporary-files", true},
      {"data/temporary-files/" + id, true},
      {"data/before-restore-1767225600000.sqlite", true},
      {"data/before-migration-v2-1767225600000.sqlite-wal", true},
      {"data/restore-stage-" + id + ".sqlite", true},
      {"data/plan." + id + ".tmp", true},
      {"data/plan." + id + ".partial-journal", true},
      {"data/backups/daily-2026-01-01.sqlite", true},
      {"data/backups/daily-2026-01-01.sqlite-journal", true},
      {"data/backups/manual." + id + ".partial", true},
      {"state/app/startup-error.log", true},
      {"data/notes.json", false},
      {"data/trevamorix.sqlite.bak", false},
      {"data/trevamorix.lock.txt", false},
      {"data/plan.tmp", false},
      {"data/backups/manual.sqlite", false},
      {"data/backups/daily-notes.txt", false},
      {"data/daily-2026-01-01.sqlite", false},
      {"data/before-restore-1767225600000.sqlite.txt", false},
      {"data/runs.json", false},
      {"elsewhere/trevamorix.lock", false},
      {"elsewhere/runs/input.json", false},
      {"elsewhere/backups/daily-2026-01-01.sqlite", false},
      {"state/app/other.log", false},
      {"state/startup-error.log", false},
  };
  TempDir home;
  const OwnFiles own{home / "data", home.path() / "state/app/startup-error.log"};
  for (bool made : {false, true}) {
    if (made) {
      for (const char* directory :
           {"data/runs", "data/backups", "data/webview", "data/temporary-files", "elsewhere", "state/app"})
        fs::create_directories(home / directory);
    }
    for (const Case& c : cases)
      EXPECT_EQ(is_own_file(own, home / c.path), c.own) << c.path << (made ? "" : " (none made)");
  }
}

// Another path to the same place is the same place: through "..", a link to the data
// directory, a link inside it to its runs, and a relative path.
TEST(OwnFiles, OtherPathsToTheSameDirectory) {
  TempDir home;
  fs::create_directories(home / "data/runs/run-1");
  fs::create_directories(home / "elsewhere");
  fs::create_directory_symlink(home / "data", home / "elsewhere/data-link");
  fs::create_directory_symlink("../data/runs", home / "elsewhere/runs-link");
  const OwnFiles own{home / "data", std::nullopt};
  const fs::path own_paths[] = {
      home / "data/runs/../trevamorix.lock",
      home / "data/missing/../trevamorix.lock",
      home / "elsewhere/data-link/trevamorix.sqlite-journal",
      home / "elsewhere/runs-link/run-1/result.json",
      home / "elsewhere/../data/./backups/daily-2026-01-01.sqlite",
  };
  for (const fs::path& path : own_paths) EXPECT_TRUE(is_own_file(own, path)) << path;
  EXPECT_FALSE(is_own_file(own, home / "elsewhere/data-link/notes.json"));

  const fs::path before = fs::current_path();
  fs::current_path(home / "data/runs");
  EXPECT_TRUE(is_own_file(own, "../trevamorix.lock"));
  EXPECT_TRUE(is_own_file(own, "run-1/input.json"));
  EXPECT_FALSE(is_own_file(own, "../../notes.json"));
  fs::current_path(before);
}

}  // namespace
}  // namespace trv::app::testing
