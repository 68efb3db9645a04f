#pragma once
// Whole-database copies made with SQLite's online backup.
#include <filesystem>

#include "trv/common/error.hpp"
#include "trv/core/sqlite.hpp"

namespace trv::core {

// Whether a copy must be on the disk once made, or is a scratch file that is deleted
// after its one use (and may go unsynced).
enum class CopyDurability { Synced, Scratch };

// Opens `target` (created when missing), copies the whole of `source` into it,
// leaves it in rollback-journal mode and closes it.
Result<void> copy_database_into(sql::Connection& source, const std::filesystem::path& target,
                                CopyDurability durability = CopyDurability::Synced, const char* vfs = nullptr);

// Opens a connection with the core's busy timeout, through the named VFS (the
// default one when null).
Result<sql::Connection> open_connection(const std::filesystem::path& file, int flags, const char* vfs = nullptr);

}  // namespace trv::core
