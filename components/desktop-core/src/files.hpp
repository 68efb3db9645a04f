#pragma once
// File-system helpers of the database core: the names of copies made beside a
// file, directory creation, and I/O failures as AppError texts.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "trv/common/error.hpp"
#include "trv/common/unique_fd.hpp"

namespace trv::core::files {

// The files SQLite may keep beside a database file, by the suffix added to its name.
inline constexpr std::string_view kSqliteSidecarSuffixes[] = {"-journal", "-wal", "-shm"};

AppError io_error(const std::error_code& error);

// Refuses, with the system's text for the reason, a path that SQLite could only answer
// with "unable to open database file" or, for a directory, "disk I/O error": one the
// system cannot resolve (a name too long, a link loop), a directory, or one longer
// than SQLite takes. A path that names nothing yet passes.
Result<void> check_database_path(const std::filesystem::path& file);

// openat(2) of the entry `name` of the folder held by `folder`, never through a link in
// its place and closed on exec, repeated on EINTR; the descriptor, or -1 with errno set.
int open_entry(int folder, const std::string& name, int flags, mode_t mode);

// Makes the empty file `name` in the folder held by `folder` (any handle of it),
// where nothing may stand yet, with the permission bits SQLite gives a new database;
// a failure answers the system's text.
Result<void> create_new_file(int folder, std::string_view name);

// Opens a folder as a handle for the *at calls (O_PATH); an empty path is the
// working directory.
Result<UniqueFd> open_folder(const std::filesystem::path& directory);

// Creates the directory and every missing one above it; an empty path is a no-op.
Result<void> create_dir_all(const std::filesystem::path& directory);

// `path` with the text after the last dot of its file name replaced by
// `extension` (a dot and `extension` appended when the name has none; a name whose
// only dot leads it, such as ".db", has none).
std::filesystem::path with_extension(const std::filesystem::path& path, std::string_view extension);

// The text after the last dot of the file name, under the same rule; empty when none.
std::string file_extension(const std::filesystem::path& path);

// Equal component by component ("a//b" equals "a/b", "./" components are skipped).
bool same_components(const std::filesystem::path& a, const std::filesystem::path& b);

// Removes a database file that this core made, with the journal files SQLite may
// have left beside it; failures are ignored.
void remove_database_file(const std::filesystem::path& file);
void remove_database_file(int folder, std::string_view name);

}  // namespace trv::core::files
