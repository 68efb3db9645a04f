#pragma once
// The desktop program's database: one SQLite connection to trevamorix.sqlite and
// every operation on its records. No method locks anything: the application keeps
// the Database behind one mutex and callers hold it for a whole operation.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "trv/common/error.hpp"
#include "trv/common/json.hpp"
#include "trv/core/model.hpp"
#include "trv/core/sqlite.hpp"

namespace trv::core {

// The JSON text of a column back to a value; text that does not parse reads as null.
using json::json_value;

// Busy timeout of every connection the desktop program opens.
inline constexpr int kBusyTimeoutMs = 5000;

inline constexpr std::string_view kInterruptedRunError = "The app closed before this run finished.";

class Database {
 public:
  // Opens or creates the file, checks it is ours, migrates an older schema after a
  // safety copy, switches to the write-ahead journal and marks runs left running
  // by an earlier session as interrupted.
  static Result<Database> open(const std::filesystem::path& path);

  sql::Connection conn;
  std::filesystem::path path;

  // ---- settings and attachments ----
  Result<json::Value> settings();
  Result<void> set_setting(std::string_view key, const json::Value& value);
  Result<std::string> add_attachment(std::string_view task_id, std::string_view name,
                                     std::span<const std::uint8_t> content, const json::Value& report);

  // ---- backups and restore ----
  Result<void> backup(const std::filesystem::path& destination);
  Result<void> daily_backup();
  Result<void> restore(const std::filesystem::path& backup_file);

};

}  // namespace trv::core
