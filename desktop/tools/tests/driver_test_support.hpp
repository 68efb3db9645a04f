#pragma once
// What the command driver's tests share: the program's folder name under the data home, a
// request every started core answers, a member of an answer, a file's bytes, a folder's
// names, and SQL run on a database file with a connection of the test's own.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

#include "driver_client.hpp"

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

inline void exec_file(const client::fs::path& file, const std::string& sql) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(raw);
}

}  // namespace trv::driver::testing
