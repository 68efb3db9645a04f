#include "startup.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "trv/common/panic.hpp"

namespace trv::shell::startup {
namespace {

namespace fs = std::filesystem;

EnvLookup table(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

std::string read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class StartupLog : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("trv-startup-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST(StartupLogEntry, UsesTheSystemTimeDebugForm) {
  EXPECT_EQ(log_entry(1700000000, 5, "boom"), "SystemTime { tv_sec: 1700000000, tv_nsec: 5 }: boom\n\n");
  EXPECT_EQ(log_entry(0, 999999999, "a\nb"), "SystemTime { tv_sec: 0, tv_nsec: 999999999 }: a\nb\n\n");
  auto when = std::chrono::system_clock::time_point(std::chrono::seconds(12) + std::chrono::nanoseconds(340));
  EXPECT_EQ(log_entry(when, "x"), "SystemTime { tv_sec: 12, tv_nsec: 340 }: x\n\n");
}

TEST(StartupLogDirectory, PrefersLocalAppDataAndCountsEmptyValues) {
  EXPECT_EQ(log_directory(table({})), std::nullopt);
  EXPECT_EQ(log_directory(table({{"XDG_STATE_HOME", "/s"}})), fs::path("/s/com.halvorstane.trevamorix.desktop"));
  EXPECT_EQ(log_directory(table({{"XDG_STATE_HOME", "/s"}, {"LOCALAPPDATA", "/l"}})),
            fs::path("/l/com.halvorstane.trevamorix.desktop"));
  EXPECT_EQ(log_directory(table({{"LOCALAPPDATA", ""}, {"XDG_STATE_HOME", "/s"}})),
            fs::path("com.halvorstane.trevamorix.desktop"));
}

TEST_F(StartupLog, AppendsEntriesAndNamesTheLogForTheUser) {
  auto env = table({{"XDG_STATE_HOME", (root_ / "state").string()}});
  fs::path file = root_ / "state" / "com.halvorstane.trevamorix.desktop" / "startup-error.log";
  auto first = std::chrono::system_clock::time_point(std::chrono::seconds(100));
  auto second = std::chrono::system_clock::time_point(std::chrono::seconds(200) + std::chrono::nanoseconds(7));

  std::string text = record_startup_failure("panicked at a.cpp:1:2:\nFailed", env, first);
  EXPECT_EQ(text, "Trevamorix could not start.\n\npanicked at a.cpp:1:2:\nFailed\n\nError log: " + file.string());
  record_startup_failure("again", env, second);
  EXPECT_EQ(read(file),
            "SystemTime { tv_sec: 100, tv_nsec: 0 }: panicked at a.cpp:1:2:\nFailed\n\n"
            "SystemTime { tv_sec: 200, tv_nsec: 7 }: again\n\n");
}

TEST_F(StartupLog, WithoutABaseDirectoryOrAWritableOneOnlyTheHeadingAndMessageRemain) {
  auto now = std::chrono::system_clock::now();
  EXPECT_EQ(record_startup_failure("m", table({}), now), "Trevamorix could not start.\n\nm");

  std::ofstream(root_ / "plain") << "x";  // a file where the directory should go
  EXPECT_EQ(record_startup_failure("m", table({{"LOCALAPPDATA", (root_ / "plain").string()}}), now),
            "Trevamorix could not start.\n\nm");
}

TEST_F(StartupLog, TheHookLogsPanicsOnlyWhileStartingAndAlwaysForwards) {
  ::setenv("LOCALAPPDATA", root_.c_str(), 1);
  install_error_reporting();
  fs::path file = root_ / "com.halvorstane.trevamorix.desktop" / "startup-error.log";

  STARTING.store(true);
  run_panic_hook(PanicError("Failed to setup app: error encountered during setup hook: no", std::string("x.cpp:1:1")));
  std::string logged = read(file);
  EXPECT_NE(logged.find("}: panicked at x.cpp:1:1:\nFailed to setup app: error encountered during setup hook: no\n\n"),
            std::string::npos);

  STARTING.store(false);
  run_panic_hook(PanicError("after start-up", std::string("x.cpp:2:2")));
  EXPECT_EQ(read(file), logged);
  STARTING.store(true);
  ::unsetenv("LOCALAPPDATA");
}

}  // namespace
}  // namespace trv::shell::startup
