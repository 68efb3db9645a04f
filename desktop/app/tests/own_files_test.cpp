#include "trv/app/own_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "test_support.hpp"
#include "trv/app/file_destination.hpp"
#include "trv/common/unique_fd.hpp"

namespace trv::app::testing {
namespace {

const std::string kId = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr std::string_view kRefused = "refused";

UniqueFd folder_at(const fs::path& path) { return UniqueFd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)); }

class OwnFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* directory : {"data/runs/" "0f8fad5b-d9cb-469f-a165-70867728950e", "data/backups", "data/webview",
                                  "data/temporary-files", "elsewhere", "state/app"})
      fs::create_directories(home_ / directory);
  }
  OwnPlaces own() const { return OwnPlaces(OwnFiles{home_ / "data", home_.path() / "state/app/startup-error.log"}); }
  // "ok" or the refusal's text.
  std::string outcome(const fs::path& destination, MissingFolders missing = MissingFolders::Fail) const {
    auto place = open_write_place(destination, own(), missing, kRefused);
    return place ? "ok" : place.error().message;
  }
  std::set<std::string> tree() const {
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(home_.path())) paths.insert(entry.path().string());
    return paths;
  }

  TempDir home_;
};

// Which names in the data directory and its backups directory are the program's, in
// any case of letters, and which stay the user's.
TEST_F(OwnFilesTest, NamesThatAreTheProgramsAndNamesThatAreNot) {
  struct Case {
    std::string path;  // below the temporary directory; "data" is the data directory
    bool own;
  };
  const Case cases[] = {
      {"data/trevamorix.sqlite", true},
      {"data/trevamorix.sqlite-journal", true},
      {"data/trevamorix.lock", true},
      {"data/runs", true},
      {"data/runs/" + kId + "/input.json", true},
      {"data/webview/recovery.json", true},
      {"data/backups", true},
      {"data/temporary-files", true},
      {"data/temporary-files/" + kId, true},
      {"data/before-restore-1767225600000.sqlite", true},
      {"data/before-migration-v2-1767225600000.sqlite-wal", true},
      {"data/restore-stage-" + kId + ".sqlite", true},
      {"data/plan." + kId + ".tmp", true},
      {"data/plan." + kId + ".partial-journal", true},
      {"data/backups/daily-2026-01-01.sqlite", true},
      {"data/backups/daily-2026-01-01.sqlite-journal", true},
      {"data/backups/manual." + kId + ".partial", true},
      {"state/app/startup-error.log", true},
      // A disk that ignores case takes these for the same files.
      {"data/TREVAMORIX.LOCK", true},
      {"data/Trevamorix.sqlite", true},
      {"data/trevamorix.SQLITE-WAL", true},
      {"data/Runs", true},
      {"data/BEFORE-MIGRATION-V1-1767225600000.SQLITE", true},
      {"data/PLAN.0F8FAD5B-D9CB-469F-A165-70867728950E.TMP", true},
      {"data/backups/DAILY-2026-01-01.SQLITE", true},
      {"state/app/Startup-Error.LOG", true},
      {"data/notes.json", false},
      {"data/trevamorix.sqlite.bak", false},
      {"data/trevamorix.lock.txt", false},
      {"data/TREVAMORIX.LOCK.TXT", false},
      {"data/plan.tmp", false},
      {"data/backups/manual.sqlite", false},
      {"data/backups/daily-notes.txt", false},
      {"data/daily-2026-01-01.sqlite", false},
      {"data/before-restore-1767225600000.sqlite.txt", false},
      {"data/runs.json", false},
      {"elsewhere/trevamorix.lock", false},
      {"elsewhere/backups", false},
      {"state/app/other.log", false},
      {"state/startup-error.log", false},
  };
  const OwnPlaces places = own();
  for (const Case& c : cases) {
    const fs::path path = home_ / c.path;
    const UniqueFd folder = folder_at(path.parent_path());
    ASSERT_TRUE(folder) << c.path;
    EXPECT_EQ(places.is_own_entry(folder.get(), path.filename().native()), c.own) << c.path;
  }
}

// Another path to the same place is the same place: through "..", a link to the data
// directory, a link inside it to its runs, and a relative path; what follows a
// missing folder is read as its text says.
TEST_F(OwnFilesTest, OtherPathsToTheSameDirectory) {
  fs::create_directory_symlink(home_ / "data", home_ / "elsewhere/data-link");
  fs::create_directory_symlink("../data/runs", home_ / "elsewhere/runs-link");
  const fs::path own_paths[] = {
      home_ / "data/runs/../trevamorix.lock",
      home_ / "data/missing/../trevamorix.lock",
      home_ / "elsewhere/data-link/trevamorix.sqlite-journal",
      home_ / "elsewhere/runs-link" / kId / "result.json",
      home_ / "elsewhere/../data/./backups/daily-2026-01-01.sqlite",
      home_ / "elsewhere//..//data/TREVAMORIX.LOCK",
  };
  for (const fs::path& path : own_paths) {
    for (MissingFolders missing : {MissingFolders::Fail, MissingFolders::Make})
      EXPECT_EQ(outcome(path, missing), kRefused) << path;
  }
  EXPECT_EQ(outcome(home_ / "elsewhere/data-link/notes.json"), "ok");

  const fs::path before = fs::current_path();
  fs::current_path(home_ / "data/runs");
  EXPECT_EQ(outcome("../trevamorix.lock"), kRefused);
  EXPECT_EQ(outcome(kId + "/input.json"), kRefused);
  EXPECT_EQ(outcome("../../notes.json"), "ok");
  fs::current_path(before);
}

// Missing folders fail with the system's text, or are made one by one, none under
// one of the program's own names and none that the path's text leads back out of.
TEST_F(OwnFilesTest, MissingFoldersAreMadeOnlyUnderTheUsersNames) {
  const std::string no_such_file = "No such file or directory (os error 2)";
  EXPECT_EQ(outcome(home_ / "elsewhere/new/copy.sqlite"), no_such_file);
  EXPECT_EQ(outcome(home_ / "elsewhere/new/../copy.sqlite"), no_such_file);

  const fs::path refused[] = {
      home_ / "data/trevamorix.sqlite-journal/mine.sqlite",
      home_ / "data/backups/daily-1999-01-01.sqlite/mine.sqlite",
      home_ / "data/TREVAMORIX.SQLITE-WAL/mine.sqlite",
      home_ / "data/runs/new/mine.sqlite",
      home_ / "data/webview/new/mine.sqlite",
      home_ / "data/made/../trevamorix.sqlite-journal/mine.sqlite",
      home_ / "state/app/startup-error.log/mine.sqlite",
  };
  const auto before = tree();
  for (const fs::path& path : refused) EXPECT_EQ(outcome(path, MissingFolders::Make), kRefused) << path;
  EXPECT_EQ(tree(), before);

  EXPECT_EQ(outcome(home_ / "elsewhere/a/../b/c/copy.sqlite", MissingFolders::Make), "ok");
  EXPECT_TRUE(fs::is_directory(home_ / "elsewhere/b/c"));
  EXPECT_FALSE(fs::exists(home_ / "elsewhere/a"));
  EXPECT_EQ(outcome(home_ / "data/mine/copy.sqlite", MissingFolders::Make), "ok");
  EXPECT_TRUE(fs::is_directory(home_ / "data/mine"));
}

// A path may not go through a folder that stands under one of the program's own
// names. Within the data directory, and the data directory itself, folders count by
// their names in any case of letters as well as by what they are: a disk that ignores
// case but gives each spelling a folder of its own (exFAT through FUSE) shows "BACKUPS"
// as another folder than "backups" with the same content, as the distinct folders
// made here do. Nothing is made for a refused path; the user's own names stay theirs.
TEST_F(OwnFilesTest, FoldersOnTheWayCountByTheirNamesInAnyCase) {
  for (const char* directory : {"data/trevamorix.sqlite-journal", "data/BACKUPS/keep", "data/Runs/r1", "data/mine",
                                "DATA/Backups", "elsewhere/BACKUPS"})
    fs::create_directories(home_ / directory);
  std::ofstream(home_ / "data/BACKUPS/daily-2026-01-01.sqlite") << "copy";
  fs::create_symlink("../BACKUPS/daily-2026-01-01.sqlite", home_ / "data/mine/report.json");

  const fs::path refused[] = {
      home_ / "data/trevamorix.sqlite-journal/mine.sqlite",
      home_ / "data/BACKUPS/daily-2026-01-01.sqlite",
      home_ / "data/BACKUPS/keep/../daily-2026-01-01.sqlite-journal",
      home_ / "data/Runs/r1/input.json",
      home_ / "data/mine/report.json",
      home_ / "DATA/trevamorix.lock",
      home_ / "DATA/Backups/daily-2026-01-01.sqlite",
      home_ / "DATA/TREVAMORIX.SQLITE-JOURNAL/mine.sqlite",
      home_ / "DATA/new/../Backups/DAILY-2026-01-01.SQLITE",
  };
  const auto before = tree();
  for (const fs::path& path : refused) {
    for (MissingFolders missing : {MissingFolders::Fail, MissingFolders::Make})
      EXPECT_EQ(outcome(path, missing), kRefused) << path;
  }
  EXPECT_EQ(tree(), before);

  for (const fs::path& path : {home_ / "data/BACKUPS/mine.sqlite", home_ / "DATA/notes.json",
                               home_ / "elsewhere/BACKUPS/daily-2026-01-01.sqlite"})
    EXPECT_EQ(outcome(path), "ok") << path;
}

}  // namespace
}  // namespace trv::app::testing
