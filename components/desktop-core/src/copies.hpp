#pragma once
// Whole-database copies made with SQLite's online backup.
#include <filesystem>

#include "trv/common/error.hpp"
#include "trv/core/sqlite.hpp"

namespace trv::core {

// Opens `target` (created when missing), copies the whole of `source` into it,
// leaves it in rollback-journal mode and closes it.
Result<void> copy_database_into(sql::Connection& source, const std::filesystem::path& target);

// Opens a connection with the core's busy timeout.
Result<sql::Connection> open_connection(const std::filesystem::path& file, int flags);

}  // namespace trv::core
