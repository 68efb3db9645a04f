#pragma once
// What the command driver's tests share: the program's folder name under the data home, a
// request every started core answers, a member of an answer, a file's bytes, a folder's
// names, launchers that run the driver in another setting, and SQL run on a database
// file with a connection of the test's own.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "driver_client.hpp"
#include "trv/common/process.hpp"

namespace trv::driver::testing {

inline constexpr const char* kAppDir = "com.halvorstane.trevamorix.desktop";
inline constexpr const char* kDashboard = R"({"type":"dashboard"})";

// A member of an ok answer: a string's text, any other value as JSON, "" when absent.
inline std::string member(const client::Answer& answer, std::string_view key) {
  auto parsed = json::parse(answer.ok.value_or("null"));
  const json::Value* value = parsed ? parsed->get(key) : nullptr;
  if (value == nullptr) return "";
  return value->is_string() ? *value->as_string() : json::write(*value);
}

inline std::string file_text(const client::fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::set<std::string> names_in(const client::fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : client::fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

// Launchers (see DriverProcess) that run the driver where the system differs from
// this test's: in a mount namespace of its own without /proc, as some containers and
// sandboxes are; and as root without the capabilities that pass over permission bits,
// so a folder without write permission refuses it as it refuses any other user.
inline const std::vector<std::string> kWithoutProc = {
    "/usr/bin/unshare", "--mount", "--propagation", "private", "--", "/bin/sh", "-c", "umount -l /proc && exec \"$@\"",
    "sh"};
inline const std::vector<std::string> kWithoutPermissionOverride = {
    "/usr/bin/setpriv", "--bounding-set", "-dac_override,-dac_read_search", "--"};

// Why `launcher` cannot be used here, or nothing when it can: it must run the check
// `probe` (a program and its arguments) to a successful end.
inline std::optional<std::string> launcher_unavailable(const std::vector<std::string>& launcher,
                                                       const std::vector<std::string>& probe) {
  std::vector<std::string> args(launcher.begin() + 1, launcher.end());
  args.insert(args.end(), probe.begin(), probe.end());
  auto child = process::Child::spawn({launcher.front(), args});
  if (!child) return launcher.front() + " cannot be started: " + child.error().message;
  auto status = child->wait();
  if (!status || !status->success())
    return launcher.front() + " is not permitted here or does not do what the test needs (exit status " +
           (status && status->code ? std::to_string(*status->code) : std::string("unknown")) + ")";
  return std::nullopt;
}

inline void exec_file(const client::fs::path& file, const std::string& sql) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(raw);
}

}  // namespace trv::driver::testing
