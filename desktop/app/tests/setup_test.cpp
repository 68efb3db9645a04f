// Setup: the data directory, the run-files directory in its odd states, the first
// daily backup's failure, and the backup thread that keeps retrying.
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "test_support.hpp"
#include "trv/common/clock.hpp"

namespace trv::app::testing {
namespace {

constexpr const char* kAppDir = "com.halvorstane.trevamorix.desktop";

// Only XDG_DATA_HOME is set, so HOME is absent. The 60-second default keeps the backup thread from
// retrying during most tests; the retry test passes 20 ms.
SetupOptions options_for(const fs::path& data_home, std::chrono::milliseconds interval = std::chrono::seconds(60)) {
  SetupOptions options;
  options.env = fixed_env({{"XDG_DATA_HOME", data_home.string()}});
  options.backup_interval = interval;
  return options;
}

// Holds the backup_error lock just for this expression and returns a copy of the remembered text.
std::optional<std::string> remembered_backup_error(AppState& state) { return **state.backup_error.lock(); }

// Waits (briefly) until `done` holds; the backup thread runs on its own schedule.
template <class Done>
bool eventually(Done done) {
  // Polls 200 times at 10 ms, about two seconds, then checks once more so a condition that turns
  // true at the deadline still counts.
  for (int i = 0; i < 200; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

TEST(DataDirectory, FollowsTheDataHomeRules) {
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<std::string> expected;
  };
  // An absolute XDG_DATA_HOME is used as given; a relative, empty or absent one falls back to
  // HOME/.local/share.
  const std::vector<Case> cases = {
      {{{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/u"}}, "/data/com.halvorstane.trevamorix.desktop"},
      {{{"XDG_DATA_HOME", "data"}, {"HOME", "/home/u"}}, "/home/u/.local/share/com.halvorstane.trevamorix.desktop"},
      {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.local/share/com.halvorstane.trevamorix.desktop"},
      {{{"HOME", "/home/u"}}, "/home/u/.local/share/com.halvorstane.trevamorix.desktop"},
  };
  for (const auto& c : cases) {
    auto directory = data_directory(fixed_env(c.env));
    ASSERT_TRUE(directory.has_value());
    EXPECT_EQ(directory->string(), *c.expected);
  }
}

TEST(Setup, FirstStartMakesDatabaseBackupAndEmptyRuns) {
  TempDir home;
  auto state = setup(options_for(home / "data"));
  ASSERT_TRUE(state) << state.error().message;
  const fs::path dir = home / "data" / kAppDir;
  EXPECT_EQ((*state)->database_path, dir / "trevamorix.sqlite");
  EXPECT_EQ((*state)->runs_root, dir / "runs");
  EXPECT_TRUE(fs::is_regular_file(dir / "backups" / ("daily-" + local_date() + ".sqlite")));
  EXPECT_TRUE(fs::is_directory(dir / "runs") && fs::is_empty(dir / "runs"));
  // A first backup that succeeded leaves no remembered error.
  EXPECT_EQ(remembered_backup_error(**state), std::nullopt);
  EXPECT_FALSE((**(*state)->active_run.lock()).has_value());
}

TEST(Setup, RunsDirectoryIsEmptiedWhateverIsThere) {
  TempDir home;
  const fs::path dir = home / "data" / kAppDir;
  const fs::path target = home / "elsewhere";
  fs::create_directories(target);
  write_text(target / "keep.txt", "kept");

  // The four things setup may find at the runs path.
  enum class Left { Directory, LinkToDirectory, DanglingLink, File };
  for (Left left : {Left::Directory, Left::LinkToDirectory, Left::DanglingLink, Left::File}) {
    const fs::path runs = dir / "runs";
    std::error_code ignored;
    // Each round starts with nothing at the runs path; remove_all deletes a link itself, not what
    // it points to, so keep.txt survives every round.
    fs::remove_all(runs, ignored);
    fs::create_directories(dir);
    switch (left) {
      case Left::Directory:
        fs::create_directories(runs / "run-1");
        write_text(runs / "run-1" / "input.json", "{}");
        // A link inside runs checks that emptying removes the link without emptying its target.
        fs::create_directory_symlink(target, runs / "link-inside");
        break;
      case Left::LinkToDirectory: fs::create_directory_symlink(target, runs); break;
      case Left::DanglingLink: fs::create_symlink(home / "missing", runs); break;
      case Left::File: write_text(runs, "stray"); break;
    }
    auto state = setup(options_for(home / "data"));
    ASSERT_TRUE(state) << static_cast<int>(left) << ": " << state.error().message;
    EXPECT_FALSE(fs::is_symlink(runs)) << static_cast<int>(left);
    EXPECT_TRUE(fs::is_directory(runs) && fs::is_empty(runs)) << static_cast<int>(left);
    EXPECT_EQ(file_text(target / "keep.txt"), "kept") << static_cast<int>(left);
  }
}

TEST(Setup, FailuresStopSetupWithTheirTexts) {
  TempDir home;
  const fs::path dir = home / "data" / kAppDir;
  fs::create_directories(dir);
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "trevamorix.sqlite").c_str(), &raw), SQLITE_OK);
  // A user_version above what setup accepts, which makes it refuse the database as newer.
  ASSERT_EQ(sqlite3_exec(raw, "PRAGMA user_version=5", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
  auto newer = setup(options_for(home / "data"));
  ASSERT_FALSE(newer);
  EXPECT_EQ(newer.error().message, "This database was created by a newer Trevamorix version.");
  // Setup stops before it touches the runs directory.
  EXPECT_FALSE(fs::exists(dir / "runs"));
}

TEST(Setup, ASecondCoreOnTheDataDirectoryIsRefusedAndChangesNothing) {
  TempDir home;
  const fs::path dir = home / "data" / kAppDir;
  auto first = setup(options_for(home / "data"));
  ASSERT_TRUE(first) << first.error().message;
  // The first core's live run, with its files in the run directory.
  std::string run_id;
  {
    // The database guard lives only inside this block, so it is released before the second setup
    // starts.
    auto database = (*first)->database.lock();
    core::Database& db = **database;
    // Job, then task, then run: the run stays "running", which the refused setup must not change.
    auto job = db.save_entity(core::Entity{"", "job", "J", {}, {}, json::Value(json::Object()), ""});
    auto task = db.create_task(job->id, "T", "1d", json::Value(json::Object()));
    auto run = db.start_run(task->id, 0, *json::parse(R"({"unit":"mm","material":"steel","options":{"timeLimitMs":500},)"
                                                        R"("cuts":[{"id":"A","label":"A","length":1000,"quantity":1}],)"
                                                        R"("stock":[{"id":"S","label":"Bar","length":6000}]})"));
    ASSERT_TRUE(run) << run.error().message;
    run_id = run->id;
  }
  fs::create_directories(dir / "runs" / run_id);
  write_text(dir / "runs" / run_id / "input.json", "{}");

  // While the first state lives, the second setup must neither mark the run interrupted nor clear
  // its files.
  auto second = setup(options_for(home / "data"));
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message, "Trevamorix is already running with the data directory " + dir.string() +
                                        ". Close it before starting it again.");
  EXPECT_EQ((*(*first)->database.lock())->run(run_id)->status, "running");
  EXPECT_EQ(file_text(dir / "runs" / run_id / "input.json"), "{}");

  // The claim ends with the first core's state.
  first->reset();
  // Once the first state is released, the next setup takes the directory and marks the leftover
  // running run "interrupted".
  auto next = setup(options_for(home / "data"));
  ASSERT_TRUE(next) << next.error().message;
  EXPECT_EQ((*(*next)->database.lock())->run(run_id)->status, "interrupted");
}

TEST(BackupThread, RemembersTheLatestOutcomeAndSkipsAPoisonedDatabase) {
  TempDir home;
  const fs::path dir = home / "data" / kAppDir;
  fs::create_directories(dir);
  // A file where the backups directory belongs makes every daily backup fail.
  write_text(dir / "backups", "in the way");
  // A 20 ms interval makes the thread retry quickly enough for the polling below.
  auto made = setup(options_for(home / "data", std::chrono::milliseconds(20)));
  ASSERT_TRUE(made) << made.error().message;
  AppState& state = **made;
  auto first = remembered_backup_error(state);
  ASSERT_TRUE(first.has_value());
  // The error text carries the system error in the form "(os error N)".
  EXPECT_NE(first->find("(os error"), std::string::npos) << *first;
  // The info reply carries the same text under backupError; the plain concatenation assumes the
  // text needs no JSON escaping.
  EXPECT_NE(answer(state, R"({"type":"info"})").find("\"backupError\":\"" + *first + "\""), std::string::npos);

  // Once the obstacle is gone a later attempt succeeds and clears the message.
  fs::remove(dir / "backups");
  EXPECT_TRUE(eventually([&] { return !remembered_backup_error(state).has_value(); }));
  EXPECT_TRUE(fs::is_regular_file(dir / "backups" / ("daily-" + local_date() + ".sqlite")));
  EXPECT_NE(answer(state, R"({"type":"info"})").find("\"backupError\":null"), std::string::npos);

  // With the database lock poisoned the thread skips its attempts and leaves the
  // remembered outcome alone.
  state.database.poison_for_test();
  // Waiting lets any attempt that already passed the lock finish before the obstacle returns.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // an attempt under way ends
  fs::remove_all(dir / "backups");
  write_text(dir / "backups", "in the way again");
  // About seven 20 ms intervals pass; each attempt would have failed, so a still-empty error shows
  // the attempts were skipped.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(remembered_backup_error(state), std::nullopt);
}

}  // namespace
}  // namespace trv::app::testing
